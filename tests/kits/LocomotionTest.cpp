// The pedestrians' walking component: speed from the vector's length (at most 1), the
// multiplier and crouching; turning toward the movement; the "Die" trigger stopping it.

#include <cmath>

#include "platform/character/CharacterLocomotion.h"
#include "tests/kits/CharacterFixture.h"

namespace {

/// Feeds the locomotion every frame, as the pedestrian AI does.
class Walker : public Component {
  COMPONENT(Walker)
 public:
  Vec3 vector;
  bool crouch = false;
  // The vector and crouch flag are read anew each frame, so a test may change them between frames.
  // The locomotion must be on the same object, as the lookup is used unchecked.
  void Update() override { gameObject().GetComponent<CharacterLocomotion>()->Move(vector, crouch, false); }
};

class LocomotionTest : public CharacterFixture {
 protected:
  /// A pedestrian at the origin facing +z; with a dynamic body standing on a floor when asked.
  GameObject* Pedestrian(bool withBody) {
    GameObject* p = At(withBody ? "BodyWalker" : "Walker", {});
    if (withBody) {
      Floor();
      // Without this, physics could tip the capsule over, and the walk would no longer be that of
      // an upright body.
      Body(p, false)->freezeRotation = true;
      auto* capsule = p->AddComponent<CapsuleCollider>();
      capsule->radius = 0.3f;
      capsule->height = 1.8f;
      // Half of the 1.8 height below a centre at 0.9 puts the capsule's bottom at 0, level with
      // the object's origin, so the body starts out standing on its feet.
      capsule->center = {0, 0.9f, 0};
    }
    p->AddComponent<Animator>();
    p->AddComponent<CharacterLocomotion>();
    p->AddComponent<Walker>();
    t.Frames(1);
    return p;
  }
};

struct WalkCase {
  const char* what;
  Vec3 vector;
  float multiplier;
  bool crouch;
  bool movesObject;
  // The length capped at 1, times the multiplier, halved when crouching: the crouch case gives 1 *
  // 0.8 * 0.5 = 0.4, and length 2 with 1.3 gives 1.3, not 2.6. It is 0 when the component does not
  // move the object.
  float speedFactor;  // of walkSpeed
};

std::ostream& operator<<(std::ostream& o, const WalkCase& c) { return o << c.what; }

class LocomotionWalkTest : public LocomotionTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(LocomotionWalkTest, WalksAlongTheVectorAtItsClampedLengthAndTurnsToIt) {
  const WalkCase& c = GetParam();
  GameObject* p = Pedestrian(false);
  auto* loco = p->GetComponent<CharacterLocomotion>();
  loco->moveSpeedMultiplier = c.multiplier;
  loco->movesObject = c.movesObject;
  auto* walker = p->GetComponent<Walker>();
  walker->vector = c.vector;
  walker->crouch = c.crouch;
  t.Frames(60);

  const Vec3 moved = p->transform().GetPosition();
  // Only the direction counts here: {-3, 0, 4} becomes {-0.6, 0, 0.8}.
  const Vec3 dir = Vec3(c.vector.x, 0, c.vector.z).Normalized();
  const float expected = c.speedFactor * loco->walkSpeed;  // one second
  EXPECT_NEAR(moved.Magnitude(), expected, 0.02f * loco->walkSpeed);
  // An object that stays at the origin has no direction of travel to compare. The facing check
  // below still runs, since turning is expected even then.
  if (expected > 0) {
    EXPECT_NEAR(Vec3::Dot(moved.Normalized(), dir), 1, 1e-3f);
  }
  EXPECT_NEAR(Vec3::Dot(p->transform().Forward(), dir), 1, 1e-3f) << "faces where it goes";
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, LocomotionWalkTest,
    ::testing::Values(WalkCase{"half length walks at half speed", {0, 0, 0.5f}, 1, false, true, 0.5f},
                      WalkCase{"unit length", {0, 0, 1}, 1, false, true, 1},
                      WalkCase{"length 5 counts as 1", {-3, 0, 4}, 1, false, true, 1},
                      WalkCase{"length 2 with the chase multiplier", {2, 0, 0}, 1.3f, false, true, 1.3f},
                      WalkCase{"crouching halves it", {0, 0, -1}, 0.8f, true, true, 0.4f},
                      WalkCase{"an agent moves the object: turn only", {1, 0, 0}, 1, false, false, 0}));

TEST_F(LocomotionTest, DieTriggerStopsTheWalkForGood) {
  for (bool withBody : {false, true}) {
    SCOPED_TRACE(withBody ? "rigid body" : "transform");
    GameObject* p = Pedestrian(withBody);
    auto* animator = p->GetComponent<Animator>();
    p->GetComponent<Walker>()->vector = {0, 0, 1};
    t.Frames(30);
    // Without this check, a pedestrian that never walked at all would pass the stop checks below.
    ASSERT_GT(p->transform().GetPosition().z, 0.5f) << "walking before";

    animator->SetTrigger("Die");
    t.Frames(2);
    EXPECT_TRUE(p->GetComponent<CharacterLocomotion>()->IsStopped());
    animator->ResetTrigger("Die");  // whatever consumes the trigger, the walk stays stopped
    const Vec3 at = p->transform().GetPosition();
    t.Frames(30);
    EXPECT_LT(Vec3::Distance(p->transform().GetPosition(), at), 0.02f);
    if (withBody) {
      const Vec3 v = p->GetComponent<Rigidbody>()->GetVelocity();
      // Vertical speed is left out, since gravity and the floor contact act on it whether or not
      // the walk has stopped.
      EXPECT_LT(Vec3(v.x, 0, v.z).Magnitude(), 0.01f);
    }
    // The first pedestrian is removed before the one with a body is created at the same origin.
    Destroy(p);
    t.Frames(1);
  }
}

}  // namespace
