// Distance culling of the listed traffic vehicles around the player.

#include <gtest/gtest.h>

#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/traffic/TrafficKit.h"
#include "presentation/AIContoller.h"
#include "presentation/MobileOptimization.h"
#include "runtime/physics/PhysicsSystem.h"
#include "tests/support/TestWorld.h"

namespace {

// Builds a small world from JSON in which the culling component measures from Hero and works on
// the vehicles in AIContoller's activeVehicles. SetUp registers the component types before loading
// the scene that names them, then keeps Hero's transform and the owner of the list. The tests
// place vehicles, run frames and read ActiveSelf; the scene sets no distance, so the 50 they
// expect is the component's own.
class MobileOptimizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPhysicsTypes(t.world());
    RegisterTrafficTypes(t.world());
    t.world().RegisterComponent<AIContoller>();
    t.world().RegisterComponent<MobileOptimization>();
    t.LoadJson(R"({"objects": [
      {"name": "Hero"},
      {"name": "Rig", "components": [{"type": "Camera"}, {"type": "PlayerCamera", "target": "Hero"}]},
      {"name": "Population", "components": [{"type": "AIContoller", "player": "Rig", "playerCamera": "Rig"}]},
      {"name": "Culling", "components": [{"type": "MobileOptimization", "playerTransform": "Hero"}]}]})");
    hero = &t.world().Find("Hero")->transform();
    ai = AIContoller::manager.Get();
  }
  // Being in activeVehicles is what puts a vehicle under culling, so this both places it and lists
  // it.
  GameObject* Listed(const std::string& name, Vec3 at) {
    GameObject* v = t.Object(name);
    v->transform().SetPosition(at);
    ai->activeVehicles.push_back(v);
    return v;
  }
  TestWorld t;
  Transform* hero = nullptr;
  AIContoller* ai = nullptr;
};

TEST_F(MobileOptimizationTest, VehiclesAtTheDistanceOrFartherAreOffNearerOnesOn) {
  hero->SetPosition({10, 0, 10});
  struct Case {
    Vec3 offset;
    bool on;
  };
  // Offsets are from the hero at (10, 0, 10), not from the origin: {0, 0, -50} lands 41.2 from the
  // origin and must still go off. Height counts too, as {30, 40, 0} is exactly 50 away.
  const Case cases[] = {
      {{50, 0, 0}, false}, {{49.9f, 0, 0}, true}, {{0, 0, -50}, false}, {{30, 40, 0}, false},
      {{0, 0, 0}, true},   {{200, 0, 0}, false},  {{0, 49.9f, 0}, true},
  };
  std::vector<GameObject*> vehicles;
  for (const Case& c : cases) vehicles.push_back(Listed("Car", hero->GetPosition() + c.offset));
  vehicles[1]->SetActive(false);  // switched back on as well as off
  t.Frames(1);
  for (size_t i = 0; i < vehicles.size(); ++i)
    EXPECT_EQ(vehicles[i]->ActiveSelf(), cases[i].on) << cases[i].offset.x << "," << cases[i].offset.y << "," << cases[i].offset.z;
}

TEST_F(MobileOptimizationTest, AVehicleSwitchedOffFarAwayComesBackOnWhereItWas) {
  PhysicsSystem physics(t.world());
  GameObject* car = Listed("Car", {0, 0, 10});
  auto* body = car->AddComponent<Rigidbody>();
  // Without gravity the car keeps its height, so z alone decides the distance.
  body->useGravity = false;
  car->AddComponent<BoxCollider>();
  t.Frames(1);
  body->SetVelocity({0, 0, 12});
  // From z = 10 at 12 a second the car needs about 3.3 s to reach 50; the cap ends the loop if it
  // is never switched off.
  int frames = 0;
  while (car->ActiveSelf() && frames++ < 600) t.Frames(1);
  ASSERT_FALSE(car->ActiveSelf());
  const Vec3 leftAt = car->transform().GetPosition();
  EXPECT_GE(leftAt.z, 50);
  EXPECT_LT(leftAt.z, 50.5f);  // switched off the frame it reached the distance
  // At 12 a second a body still moving would be 60 farther on by now.
  t.Seconds(5);
  EXPECT_EQ(car->transform().GetPosition(), leftAt);
  EXPECT_FALSE(car->ActiveSelf());

  hero->SetPosition(leftAt - Vec3(0, 0, 20));
  t.Frames(1);
  EXPECT_TRUE(car->ActiveSelf());
  EXPECT_EQ(car->transform().GetPosition(), leftAt);
}

TEST_F(MobileOptimizationTest, AnEmptyListLeavesEveryVehicleAlone) {
  // Neither the tag nor a distance of 500 matters for a vehicle outside the list.
  GameObject* unlisted = t.Object("Parked");
  unlisted->tag = "Vehicle";
  unlisted->transform().SetPosition({500, 0, 0});
  t.Frames(3);
  EXPECT_TRUE(unlisted->ActiveSelf());
  EXPECT_TRUE(ai->activeVehicles.empty());
}

TEST_F(MobileOptimizationTest, OnlyTheFirstLiveInstanceRegisters) {
  MobileOptimization* first = MobileOptimization::instance.Get();
  ASSERT_NE(first, nullptr);
  auto* second = t.Object("Second")->AddComponent<MobileOptimization>();
  second->playerTransform = hero;
  EXPECT_EQ(MobileOptimization::instance.Get(), first);
  t.world().Destroy(&first->gameObject());
  t.Frames(1);
  auto* third = t.Object("Third")->AddComponent<MobileOptimization>();
  third->playerTransform = hero;
  // The second instance is still alive but does not inherit the freed slot; the next one added
  // takes it.
  EXPECT_EQ(MobileOptimization::instance.Get(), third);
  EXPECT_NE(second, third);
}

}  // namespace
