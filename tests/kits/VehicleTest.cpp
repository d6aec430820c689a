// Traffic vehicles on the physics engine: the drive model, the AI driver on its lanes, collisions
// that report the vehicle's real velocity, the wreck's wheels, and getting in and out.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kits/input/InputSystem.h"
#include "platform/character/CharacterTypes.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/city/CityGenerator.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/traffic/TrafficKit.h"
#include "runtime/physics/PhysicsSystem.h"
#include "tests/support/TestWorld.h"

namespace {

/// Remembers the collisions its object receives, with the other body's speed at that moment.
class HitRecorder : public Component {
  COMPONENT(HitRecorder)
 public:
  struct Hit {
    std::string tag;
    Vec3 relativeVelocity;
    // Stays 0 when the other side of the contact has no rigidbody, as with the ground.
    float bodySpeed = 0;
  };
  // Kept in order of arrival. Find returns a pointer into this vector, so a later hit can move the
  // storage and leave that pointer dangling; read the result before stepping the world again.
  std::vector<Hit> hits;
  /// The first hit by an object with this tag, or nullptr.
  const Hit* Find(const std::string& tag) const {
    for (const Hit& h : hits)
      if (h.tag == tag) return &h;
    return nullptr;
  }
  // Copies the values during the callback, because the other body's speed changes as the contact
  // is resolved. The braces fill Hit in member order, so reordering its fields means reordering
  // these values.
  void OnCollisionEnter(const Collision& c) override {
    hits.push_back({c.gameObject->tag, c.relativeVelocity, c.rigidbody ? c.rigidbody->GetVelocity().Magnitude() : 0});
  }
};

std::string V(Vec3 v) { return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]"; }

/// A car whose body's bottom sits at its origin; `driver` is an extra component entry or "".
std::string CarJson(const std::string& name, Vec3 at, const std::string& driver, float maxSpeed = 30) {
  // Each wheel is written twice: as a path in the drive control's list and as a child object that
  // carries the collider. Both take the name from ids, so a path such as Car/BL leads to the child
  // BL.
  std::string wheels, wheelObjects;
  const char* ids[4] = {"BL", "BR", "FL", "FR"};
  // Hub positions in the car's own space, in the same order as ids: negative x is left, positive z
  // is the front.
  const Vec3 hubs[4] = {{-0.8f, 0.35f, -1.4f}, {0.8f, 0.35f, -1.4f}, {-0.8f, 0.35f, 1.4f}, {0.8f, 0.35f, 1.4f}};
  for (int i = 0; i < 4; ++i) {
    std::string path = name + "/" + ids[i];
    wheels += std::string(i ? ", " : "") + R"({"wheelCollider": ")" + path + R"("})";
    // Each entry ends in a comma because the Door object follows the wheels in the children array;
    // the wheels list above is closed straight after its last entry, so it puts commas only
    // between entries.
    wheelObjects += R"({"name": ")" + std::string(ids[i]) + R"(", "position": )" + V(hubs[i]) +
                    R"(, "components": [{"type": "WheelCollider"}]}, )";
  }
  // An empty driver also drops its comma, which keeps the array valid. The door trigger is 1.4
  // wide around x = -1.6, so it covers -2.3 to -0.9: from the body's left side at -0.9 outwards,
  // where a person would stand.
  return R"({"name": ")" + name + R"(", "tag": "Vehicle", "position": )" + V(at) + R"(, "components": [
      {"type": "Rigidbody", "mass": 1200},
      {"type": "BoxCollider", "size": [1.8, 1.2, 4.2], "center": [0, 0.6, 0]},
      {"type": "VehicleDriveControl", "maxSpeed": )" + std::to_string(maxSpeed) + R"(, "wheels": [)" + wheels +
         R"(], "backLeft": ")" + name + R"(/BL", "backRight": ")" + name + R"(/BR", "frontLeft": ")" + name +
         R"(/FL", "frontRight": ")" + name + R"(/FR"},)" + (driver.empty() ? "" : driver + ",") + R"(
      {"type": "VehicleFittings", "entryTrigger": ")" + name + R"(/Door"}],
    "children": [)" + wheelObjects + R"(
      {"name": "Door", "position": [-1.6, 0.9, 0],
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [1.4, 1.8, 2.5]}]}]})";
}

std::string Driver(float forwardSpeed) {
  return R"({"type": "TrafficDriver", "forwardSpeed": )" + std::to_string(forwardSpeed) + "}";
}

// Gives each test its own world with physics, scripted keys and a flat ground. Roads and Car add
// objects from JSON and return pointers into the world, which owns them.
class VehicleTest : public ::testing::Test {
 protected:
  // The component types are registered before any JSON that names them is loaded. The ground box
  // is 1 m thick and centred at y = -0.5, so its top lies at y = 0, where the cars' undersides
  // start.
  void SetUp() override {
    RegisterPhysicsTypes(t.world());
    RegisterTrafficTypes(t.world());
    RegisterCharacterTypes(t.world());
    t.LoadJson(R"({"objects": [{"name": "Ground", "position": [0, -0.5, 0],
                   "components": [{"type": "BoxCollider", "size": [1000, 1, 1000]}]}]})");
  }
  /// Loads a road network of lanes given as JSON array text.
  RoadNetwork* Roads(const std::string& lanes) {
    t.LoadJson(R"({"objects": [{"name": "Roads", "components": [{"type": "RoadNetwork", "lanes": )" + lanes + "}]}]}");
    return t.world().Find("Roads")->GetComponent<RoadNetwork>();
  }
  // With no driver given, the car moves only on input set by the test or the player. The name is
  // both the lookup key and the start of the wheel and door paths, so it should be unique among
  // the cars in the world.
  GameObject* Car(const std::string& name, Vec3 at, const std::string& driver = "", float maxSpeed = 30) {
    t.LoadJson(R"({"objects": [)" + CarJson(name, at, driver, maxSpeed) + "]}");
    return t.world().Find(name);
  }
  // Schedules the key from the current frame count; nothing happens until the test steps the
  // world.
  void Press(int key, int frames = 1) { input.PressKey(t.world().FrameCount(), key, frames); }

  // Declaration order matters: the systems are built on the world, and the input system takes the
  // address of the scripted input, so both must exist first and be destroyed last.
  TestWorld t;
  PhysicsSystem physics{t.world()};
  ScriptedInput input;
  InputSystem inputSystem{t.world(), &input};
};

// Starts behind z = 0 so that a car placed there is already on the lane. The limit of 20 is above
// the speeds the tests give their drivers, so the driver's own forwardSpeed decides.
constexpr const char* kStraightRoad = R"([{"points": [[0, 0, -20], [0, 0, 1000]], "speedLimit": 20}])";

TEST_F(VehicleTest, CollisionsWithAPedestrianReportTheVehiclesRealVelocity) {
  // The pedestrians' side tests the relative velocity against 10 m/s.
  for (float maxSpeed : {6.0f, 30.0f}) {
    // The two top speeds lie on either side of the 10 m/s threshold.
    SCOPED_TRACE(maxSpeed);
    GameObject* car = Car("Car" + std::to_string(int(maxSpeed)), {0, 0, 0}, "", maxSpeed);
    GameObject* walker = t.Object("Walker");
    walker->tag = "Human";
    walker->transform().SetPosition({0, 0, 40});
    // Keeps the capsule upright until the car arrives.
    walker->AddComponent<Rigidbody>()->freezeRotation = true;
    auto* capsule = walker->AddComponent<CapsuleCollider>();
    capsule->radius = 0.3f;
    capsule->height = 1.8f;
    capsule->center = {0, 0.9f, 0};
    auto* recorder = walker->AddComponent<HitRecorder>();
    auto* drive = car->GetComponent<VehicleDriveControl>();
    drive->SetInput(1, 0, false);
    float speedBeforeHit = 0;
    // The speed is stored before each step, since the step that brings the hit may already have
    // slowed the car. The frame limit ends the loop if the car never arrives.
    for (int frame = 0; frame < 600 && !recorder->Find("Vehicle"); ++frame) {
      speedBeforeHit = drive->currentSpeed;
      t.Frames(1);
    }
    ASSERT_TRUE(recorder->Find("Vehicle"));
    const HitRecorder::Hit& hit = *recorder->Find("Vehicle");
    EXPECT_NEAR(hit.relativeVelocity.Magnitude(), speedBeforeHit, 1.0f);
    EXPECT_NEAR(hit.bodySpeed, speedBeforeHit, 1.0f);
    // Compares two truths: at a top speed of 6 the hit must not exceed 10, and at 30 it must.
    EXPECT_EQ(hit.relativeVelocity.Magnitude() > 10, maxSpeed > 10);
    // Both passes use the same places, so this pair has to be gone before the next car is loaded
    // at the origin.
    t.world().Destroy(car);
    t.world().Destroy(walker);
    t.Frames(1);
  }
}

TEST_F(VehicleTest, ForwardSpeedZeroKeepsTheDriverStoppedUntilSetAgain) {
  Roads(kStraightRoad);
  GameObject* car = Car("Car", {0, 0, 0}, Driver(10));
  auto* driver = car->GetComponent<TrafficDriver>();
  auto* drive = car->GetComponent<VehicleDriveControl>();
  t.Seconds(4);
  EXPECT_NEAR(drive->currentSpeed, 10, 0.5f);

  driver->forwardSpeed = 0;
  t.Seconds(3);
  EXPECT_NEAR(drive->currentSpeed, 0, 0.05f);
  const Vec3 stoppedAt = car->transform().GetPosition();
  // A long wait catches slow creeping, and the check on forwardSpeed shows that the driver does
  // not put back a speed of its own.
  t.Seconds(20);
  EXPECT_LT(Vec3::Distance(car->transform().GetPosition(), stoppedAt), 0.05f);
  EXPECT_EQ(driver->forwardSpeed, 0);

  driver->forwardSpeed = 8;
  t.Seconds(3);
  // Three seconds at 8 m/s would be 24 m, so 8 m leaves room for pulling away.
  EXPECT_GT(Vec3::Distance(car->transform().GetPosition(), stoppedAt), 8);
}

TEST_F(VehicleTest, DriverFollowsTheLanesRoundTheBlock) {
  // A clockwise block of four 80 m lanes, each linked to the next at the corner.
  RoadNetwork* net = Roads(R"([
    {"points": [[0, 0, 0], [0, 0, 80]], "next": [1]},
    {"points": [[0, 0, 80], [80, 0, 80]], "next": [2]},
    {"points": [[80, 0, 80], [80, 0, 0]], "next": [3]},
    {"points": [[80, 0, 0], [0, 0, 0]], "next": [0]}])");
  GameObject* car = Car("Car", {0, 0, 10}, Driver(12));
  auto* driver = car->GetComponent<TrafficDriver>();
  std::vector<int> lanes;
  float worst = 0;
  // Five lane entries take four corners, 70 + 80 + 80 + 80 = 310 m from the start at z = 10. At 12
  // m/s, 45 seconds allow up to 540 m, which leaves time for slower corners.
  for (int frame = 0; frame < 60 * 45; ++frame) {
    t.Frames(1);
    LanePoint p;
    ASSERT_TRUE(net->NearestLanePoint(car->transform().GetPosition(), p));
    worst = std::max(worst, p.distance);
    // A lane is noted only when it differs from the last one, so the list holds the route and not
    // one entry per frame.
    if (driver->Place().Valid() && (lanes.empty() || lanes.back() != driver->Place().lane)) lanes.push_back(driver->Place().lane);
  }
  EXPECT_LT(worst, 3.0f);
  ASSERT_GE(lanes.size(), 5u);
  EXPECT_EQ(std::vector<int>(lanes.begin(), lanes.begin() + 5), (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_GT(car->transform().Up().y, 0.99f);  // never tipped
}

TEST_F(VehicleTest, OnTheCitysStreetsEveryLaneChangeFollowsALink) {
  // Street lanes, turn connectors of several segments, and a choice of way at each end.
  RegisterCityTypes(t.world());
  t.LoadJson(R"({"objects": [{"name": "City", "components": [
    {"type": "CityGenerator", "blocksPerSide": 2, "blockSize": 30, "parkChance": 0}]}]})");
  const RoadNetwork& net = *t.world().Find("City")->GetComponent<CityGenerator>()->Network();
  const LanePoint start = net.At(0, 0, 2);
  GameObject* car = Car("Car", start.position, Driver(10));
  // The car is loaded facing +z, so it is turned to the lane's direction before the driver takes
  // over.
  car->transform().SetRotation(Quat::LookRotation(start.direction));
  auto* driver = car->GetComponent<TrafficDriver>();
  std::vector<int> lanes;
  float worst = 0;
  for (int frame = 0; frame < 60 * 40; ++frame) {
    t.Frames(1);
    const LanePoint& p = driver->Place();
    ASSERT_TRUE(p.Valid()) << "frame " << frame;
    // Measured to the driver's own place on its lane, not to the nearest lane, so a car straying
    // onto another street would show.
    worst = std::max(worst, Vec3::Distance(car->transform().GetPosition(), p.position));
    if (lanes.empty() || lanes.back() != p.lane) lanes.push_back(p.lane);
  }
  // Without enough lane changes the link check below would pass with little or nothing to compare.
  ASSERT_GE(lanes.size(), 10u);
  EXPECT_EQ(lanes.front(), 0);
  for (size_t i = 1; i < lanes.size(); ++i) {
    const std::vector<int>& next = net.lanes[static_cast<size_t>(lanes[i - 1])].next;
    EXPECT_NE(std::find(next.begin(), next.end(), lanes[i]), next.end()) << lanes[i - 1] << " -> " << lanes[i];
  }
  EXPECT_LT(worst, 3.0f);
}

TEST_F(VehicleTest, APushedOffDriverFindsTheNearestLaneRunningItsWay) {
  // Northbound lanes at x = 0 and x = 30; a southbound one at x = 27.5, nearer the shove.
  Roads(R"([{"points": [[0, 0, -20], [0, 0, 1000]]}, {"points": [[30, 0, -20], [30, 0, 1000]]},
            {"points": [[27.5, 0, 1000], [27.5, 0, -20]]}])");
  GameObject* car = Car("Car", {0, 0, 0}, Driver(10));
  auto* driver = car->GetComponent<TrafficDriver>();
  t.Seconds(2);
  ASSERT_EQ(driver->Place().lane, 0);
  const Vec3 at = car->transform().GetPosition();
  // At x = 28.5 the southbound lane is 1 m away and the northbound one 1.5 m, so choosing by
  // distance alone would pick lane 2. Height and z are kept, which makes this a purely sideways
  // shove.
  car->transform().SetPosition({28.5f, at.y, at.z});
  t.Seconds(4);
  EXPECT_EQ(driver->Place().lane, 1);
  EXPECT_NEAR(car->transform().GetPosition().x, 30, 1.0f);
  EXPECT_GT(car->transform().GetPosition().z, at.z + 20);  // and on north
}

TEST_F(VehicleTest, DriverStopsShortOfAStoppedCarAhead) {
  Roads(kStraightRoad);
  GameObject* ahead = Car("Ahead", {0, 0, 60}, Driver(0));
  GameObject* behind = Car("Behind", {0, 0, 0}, Driver(14));
  auto* recorder = ahead->AddComponent<HitRecorder>();
  t.Seconds(15);
  float gap = ahead->transform().GetPosition().z - behind->transform().GetPosition().z;
  EXPECT_NEAR(ahead->transform().GetPosition().z, 60, 0.1f);
  EXPECT_NEAR(behind->GetComponent<VehicleDriveControl>()->currentSpeed, 0, 0.05f);
  // followDistance 6 from the follower's centre to the other's rear, plus half a car.
  EXPECT_GT(gap, 7.0f);
  // Half of the 4.2 m car is 2.1, so the expected distance between centres is about 8.1 m, inside
  // the 7 to 10 allowed.
  EXPECT_LT(gap, 10.0f);
  EXPECT_EQ(recorder->Find("Vehicle"), nullptr);
}

TEST_F(VehicleTest, WreckSequenceSwitchesOffEveryWheelColliderAndTheCarNoLongerDrives) {
  // The game's wreck: wheel references cleared, wheels switched off, then DisableWheelColliders.
  GameObject* car = Car("Car", {0, 0, 0});
  auto* drive = car->GetComponent<VehicleDriveControl>();
  t.Frames(5);
  ASSERT_TRUE(drive->IsGrounded());
  // Clears the entries but keeps the list's length, so DisableWheelColliders cannot reach the
  // wheels through it. One wheel object is also inactive by then, and it must be switched off all
  // the same.
  for (VehicleWheel& w : drive->wheels) w.wheelCollider.Reset();
  drive->frontLeft->gameObject().SetActive(false);
  drive->DisableWheelColliders();
  std::vector<WheelCollider*> all;
  // The true includes inactive objects; without it the front left wheel would be missed and the
  // count would fall short of four.
  car->GetComponentsInChildren(all, true);
  ASSERT_EQ(all.size(), 4u);
  for (WheelCollider* w : all) EXPECT_FALSE(w->enabled());

  // Even with the references back, switched-off wheels have no grip.
  for (size_t i = 0; i < all.size(); ++i) drive->wheels[i].wheelCollider = all[i];
  drive->SetInput(1, 0, false);
  t.Seconds(2);
  EXPECT_LT(Vec3::Distance(car->transform().GetPosition(), {0, 0, 0}), 0.05f);
}

// Adds a player standing in the door trigger of a car whose driver is held at speed 0, and one
// camera each for walking and driving.
class VehicleEntryTest : public VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    Roads(kStraightRoad);
    car = Car("Car", {0, 0, 0}, Driver(0));
    t.LoadJson(R"({"objects": [
      {"name": "Hero", "tag": "Player", "position": [-1.8, 0, 0],
       "components": [{"type": "PlayerCharacter"}, {"type": "VehicleEntryControl"}]},
      {"name": "PlayerCam", "components": [{"type": "Camera"}, {"type": "PlayerCamera"}]},
      {"name": "CarCam", "components": [{"type": "Camera", "farClipPlane": 50}, {"type": "VehicleCamera", "enabled": false}]}]})");
    hero = PlayerCharacter::Instance();
    entry = hero->gameObject().GetComponent<VehicleEntryControl>();
    onFoot = t.world().Find("PlayerCam")->GetComponent<PlayerCamera>();
    inCar = t.world().Find("CarCam")->GetComponent<VehicleCamera>();
    // Differs from the car camera's 50, so a test can tell that getting in carries the view
    // distance over.
    onFoot->GetCamera()->farClipPlane = 360;
    t.Frames(3);
  }
  /// Whether the player is driving, seen from every side at once.
  void ExpectDriving(bool driving) {
    EXPECT_EQ(entry->IsDriving(), driving);
    EXPECT_EQ(hero->IsInVehicle(), driving);
    EXPECT_EQ(inCar->enabled(), driving);
    EXPECT_EQ(inCar->GetCamera()->enabled(), driving);
    EXPECT_EQ(onFoot->enabled(), !driving);
    EXPECT_EQ(onFoot->GetCamera()->enabled(), !driving);
    EXPECT_EQ(car->GetComponent<VehicleDriveControl>()->playerControlled, driving);
  }

  GameObject* car = nullptr;
  PlayerCharacter* hero = nullptr;
  VehicleEntryControl* entry = nullptr;
  PlayerCamera* onFoot = nullptr;
  VehicleCamera* inCar = nullptr;
};

TEST_F(VehicleEntryTest, GettingInAndOutSwapsTheCamerasAndTheInVehicleFlag) {
  ASSERT_EQ(entry->NearbyVehicle(), car->GetComponent<VehicleFittings>());
  ExpectDriving(false);
  Press(VehicleKeys::EnterExit);
  t.Frames(1);
  ExpectDriving(true);
  EXPECT_FALSE(car->GetComponent<TrafficDriver>()->enabled());
  EXPECT_EQ(inCar->target.Get(), &car->transform());
  // The car camera was loaded with 50; 360 is the walking camera's value.
  EXPECT_EQ(inCar->GetCamera()->farClipPlane, 360);

  // Held for exactly the frames stepped next, so the throttle is released by the time the player
  // gets out of the moving car.
  Press(VehicleKeys::Throttle, 120);
  t.Frames(120);
  EXPECT_GT(car->transform().GetPosition().z, 10);
  EXPECT_LT(Vec3::Distance(hero->GetPosition(), car->transform().GetPosition()), 0.5f);  // carried along

  Press(VehicleKeys::EnterExit);
  t.Frames(1);
  ExpectDriving(false);
  EXPECT_EQ(onFoot->target.Get(), &hero->transform());  // found by its tag
  t.Seconds(2);
  EXPECT_NEAR(car->GetComponent<VehicleDriveControl>()->currentSpeed, 0, 0.05f);  // parked, not driven off
  EXPECT_FALSE(car->GetComponent<TrafficDriver>()->enabled());
}

TEST_F(VehicleEntryTest, TheKeyDoesNothingAwayFromAnEnterableEntryTrigger) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"too far", [&] { hero->transform().SetPosition({-12, 0, 0}); }},
      {"entry switched off by an explosion", [&] { car->GetComponent<VehicleFittings>()->entryTrigger->SetActive(false); }},
      {"fittings disabled", [&] { car->GetComponent<VehicleFittings>()->SetEnabled(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Proves that the key would work here, so each case fails to enter only because of what it
    // arranges.
    ASSERT_EQ(entry->NearbyVehicle(), car->GetComponent<VehicleFittings>());  // standing at the door
    c.arrange();
    t.Frames(2);
    Press(VehicleKeys::EnterExit);
    t.Frames(1);
    ExpectDriving(false);
    // Undoes all three arrangements whichever case ran, then gives the trigger two frames to find
    // the player again for the next case.
    hero->transform().SetPosition({-1.8f, 0, 0});
    car->GetComponent<VehicleFittings>()->entryTrigger->SetActive(true);
    car->GetComponent<VehicleFittings>()->SetEnabled(true);
    t.Frames(2);
  }
}

TEST_F(VehicleEntryTest, AWreckedCarPutsThePlayerOut) {
  Press(VehicleKeys::EnterExit);
  t.Frames(1);
  ASSERT_TRUE(entry->IsDriving());
  auto* drive = car->GetComponent<VehicleDriveControl>();
  drive->SetEnabled(false);
  t.world().Destroy(drive);
  t.Frames(2);
  // Checked one by one because ExpectDriving reads the car's drive control, which has just been
  // destroyed.
  EXPECT_FALSE(entry->IsDriving());
  EXPECT_FALSE(hero->IsInVehicle());
  EXPECT_FALSE(inCar->enabled());
  EXPECT_TRUE(onFoot->enabled());
}

}  // namespace
