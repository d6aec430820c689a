// Breakable props: every collision logs the other object's tag; a vehicle's touch makes the
// prop loose and removes it 10 s after the first such touch.

#include "combat/BreakableObject.h"
#include "tests/combat/PropFixture.h"

namespace props_test {
namespace {

class BreakableProp : public PropWorld {
 protected:
  BreakableProp() { Floor(); }

  /// A fixed lamp post standing on the floor at z.
  GameObject* Lamp(const std::string& name, float z) {
    GameObject* lamp = At(name, {0, 1, z});
    Body(lamp, true, true, 50);
    Box(lamp, {0.4f, 2, 0.4f});
    lamp->AddComponent<BreakableObject>();
    return lamp;
  }
  /// A body tagged `tag` whose collider sits on an untagged child, floating without gravity.
  Rigidbody* Mover(const std::string& tag, Vec3 at) {
    GameObject* root = At(tag + "Body", at);
    root->tag = tag;
    Rigidbody* rb = Body(root, false, false, 1000);
    rb->freezeRotation = true;
    Box(At("Bumper", {}, &root->transform()), {2, 1.2f, 1});
    return rb;
  }
  size_t Logged(const std::string& line) {
    size_t n = 0;
    for (const std::string& m : t.log().Messages(LogLevel::Info)) n += m == line;
    return n;
  }
  /// Runs frames until `line` has been logged `count` times; the game time then, or -1.
  double RunUntilLogged(const std::string& line, size_t count, int maxFrames = 300) {
    for (int i = 0; i < maxFrames; ++i) {
      t.Frames(1);
      if (Logged(line) >= count) return Time::GameTime();
    }
    return -1;
  }
};

TEST_F(BreakableProp, AVehicleLoosensItAndItGoesTenSecondsAfterTheFirstTouch) {
  Ref<GameObject> lamp(Lamp("Lamp", 10));
  Rigidbody* car = Mover("Vehicle", {0, 1, 6});
  t.Frames(1);
  car->SetVelocity({0, 0, 4});

  const double first = RunUntilLogged("Tag: Vehicle", 1);
  ASSERT_GT(first, 0);
  EXPECT_FALSE(lamp->GetComponent<Rigidbody>()->IsKinematic());

  // Back off and ram it again.
  car->SetVelocity({});
  car->MovePosition({0, 1, lamp->transform().GetPosition().z - 4});
  t.Seconds(0.5);
  car->SetVelocity({0, 0, 4});
  const double second = RunUntilLogged("Tag: Vehicle", 2);
  ASSERT_GT(second, first + 0.5);
  car->SetVelocity({});
  car->MovePosition({0, 1, -20});

  t.Seconds(first + 9.9 - Time::GameTime());
  EXPECT_TRUE(lamp);
  t.Seconds(0.2);
  EXPECT_FALSE(lamp);
  EXPECT_EQ(Logged("Tag: Vehicle"), 2u);
}

TEST_F(BreakableProp, AnythingElseIsOnlyLogged) {
  Ref<GameObject> lamp(Lamp("Lamp", 10));
  Rigidbody* walker = Mover("Human", {0, 1, 8});
  t.Frames(1);
  walker->SetVelocity({0, 0, 2});
  ASSERT_GT(RunUntilLogged("Tag: Human", 1), 0);
  t.Seconds(11);
  ASSERT_TRUE(lamp);
  EXPECT_TRUE(lamp->GetComponent<Rigidbody>()->IsKinematic());
  EXPECT_EQ(Logged("Tag: Vehicle"), 0u);
}

}  // namespace
}  // namespace props_test
