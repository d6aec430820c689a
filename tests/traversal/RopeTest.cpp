// The grappling rope: shooting (reach, layers, the character's own body in the way), the tip's
// flight and the haul with their strict arrival distances, release upright with the arrival
// heading, pausing, climbing, and re-aiming while a rope is out.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/character/Animator.h"
#include "platform/character/FreeClimb.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/Ragdoll.h"
#include "platform/input/Input.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/LineRenderer.h"
#include "tests/support/GameTestWorld.h"
#include "traversal/Rope.h"
#include "traversal/TraversalTypes.h"

namespace {

class RopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTraversalTypes(t.world());
    GameObject* floor = t.Object("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->size = {400, 1, 400};

    // The follow camera sits behind the character at hand height: its centre ray passes
    // through the character's own capsule on the way to whatever lies ahead.
    camera = t.Object("Main Camera");
    camera->tag = "MainCamera";
    camera->transform().SetPosition({0, 1.5f, -4});
    camera->AddComponent<Camera>();

    line = t.Object("RopeLine")->AddComponent<LineRenderer>();
    line->useWorldSpace = false;
    line->gameObject().SetActive(false);

    player = t.LoadJson(R"({"objects": [{"name": "Hero", "tag": "Player", "layer": 8, "components": [
        {"type": "Rigidbody", "mass": 70, "freezeRotation": true},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
        {"type": "Animator"}, {"type": "PlayerCharacter"}, {"type": "Ragdoll"}, {"type": "FreeClimb"},
        {"type": "Rope"}],
      "children": [{"name": "Armature", "children": [{"name": "RightHand", "position": [0.3, 1.3, 0.2]}]}]}]})")
                 .at(0);
    rope = player->GetComponent<Rope>();
    rope->line = line;
    controller = player->GetComponent<PlayerCharacter>();
    climb = player->GetComponent<FreeClimb>();
    animator = player->GetComponent<Animator>();
    body = player->GetComponent<Rigidbody>();
    hand = player->transform().Find("Armature/RightHand");
    t.Frames(2);
  }

  /// A static box whose near face (towards -z) is at z = nearFace.
  GameObject* Wall(float nearFace, int layer = 0, Vec3 size = {40, 40, 1}) {
    GameObject* wall = t.Object("Wall");
    wall->SetLayer(layer);
    wall->transform().SetPosition({0, 1.5f, nearFace + size.z / 2});
    wall->AddComponent<BoxCollider>()->size = size;
    return wall;
  }

  void Shoot() {
    t.PressKey(KeyCode::T);
    t.Frames(1);
  }

  bool Attached() const { return !rope->executeOnce; }

  /// Steps frames until done() holds, at most 10 s' worth; false when it never did.
  template <class F>
  bool StepUntil(F done) {
    for (int i = 0; i < 600 && !done(); ++i) t.Frames(1);
    return done();
  }

  /// Steps until the character is released (or maxFrames pass); the frames it took.
  int UntilReleased(int maxFrames = 600) {
    for (int i = 1; i <= maxFrames; ++i) {
      t.Frames(1);
      if (!Attached()) return i;
    }
    return -1;
  }

  void ExpectIdle() const {
    EXPECT_FALSE(rope->launched);
    EXPECT_FALSE(rope->moveCharacter);
    EXPECT_TRUE(rope->executeOnce);
    EXPECT_FALSE(line->gameObject().ActiveSelf()) << "line hidden";
    EXPECT_TRUE(controller->enabled());
    EXPECT_TRUE(climb->enabled());
    EXPECT_FALSE(body->IsKinematic());
    EXPECT_FALSE(animator->GetBool("IsSwinging"));
  }
  void ExpectAttached() const {
    EXPECT_FALSE(rope->executeOnce);
    EXPECT_TRUE(line->gameObject().ActiveSelf()) << "line shown";
    EXPECT_FALSE(controller->enabled());
    EXPECT_TRUE(body->IsKinematic());
    EXPECT_TRUE(animator->GetBool("IsSwinging"));
  }

  GameTestWorld t;
  GameObject* camera = nullptr;
  LineRenderer* line = nullptr;
  GameObject* player = nullptr;
  Rope* rope = nullptr;
  PlayerCharacter* controller = nullptr;
  FreeClimb* climb = nullptr;
  Animator* animator = nullptr;
  Rigidbody* body = nullptr;
  Transform* hand = nullptr;
};

TEST_F(RopeTest, StartUpFindsTheCharacterPartsAndDrawsInWorldSpace) {
  EXPECT_EQ(rope->controller.Get(), controller);
  EXPECT_EQ(rope->freeClimb.Get(), climb);
  EXPECT_EQ(rope->animator.Get(), animator);
  EXPECT_EQ(rope->rb.Get(), body);
  EXPECT_EQ(rope->handPosition.Get(), hand);
  EXPECT_EQ(rope->cam.Get(), camera->GetComponent<Camera>());
  EXPECT_TRUE(line->useWorldSpace);
  ExpectIdle();
}

TEST_F(RopeTest, AShotFastensBeyondTheCharactersOwnBodyWithinTwoHundredMetres) {
  struct Case {
    const char* what;
    float nearFace;  // z of the wall's face; the ray starts on the camera's near plane at z = -3.7
    int layer;
    bool hits;
  } cases[] = {
      {"wall 30 m ahead", 26.3f, 0, true},
      {"wall just inside the reach", -3.7f + 199.5f, 0, true},
      {"wall just beyond the reach", -3.7f + 200.5f, 0, false},
      {"wall on the ignore-ray-cast layer", 26.3f, 2, false},
      {"nothing at all", 0, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* wall = c.layer >= 0 ? Wall(c.nearFace, c.layer) : nullptr;
    t.Frames(1);
    const Vec3 before = player->transform().GetPosition();
    const Vec3 target = rope->targetPosition;

    Shoot();
    if (!c.hits) {
      ExpectIdle();
      EXPECT_EQ(rope->targetPosition, target) << "a miss changes nothing";
      EXPECT_NEAR(Vec3::Distance(player->transform().GetPosition(), before), 0, 1e-3f);
    } else {
      ExpectAttached();
      EXPECT_NEAR(rope->targetPosition.z, c.nearFace, 1e-3f) << "on the wall, not on the character";
      EXPECT_NEAR(rope->targetPosition.y, 1.5f, 1e-3f);
      EXPECT_TRUE(rope->launched);
      // The line's object went to the hand; the near end follows the hand, the far end the tip.
      EXPECT_NEAR(Vec3::Distance(line->transform().GetPosition(), hand->GetPosition()), 0, 1e-4f);
      EXPECT_NEAR(Vec3::Distance(line->GetPosition(0), hand->GetPosition()), 0, 1e-4f);
      EXPECT_EQ(line->GetPosition(1), rope->ropePosition);
      EXPECT_NEAR(Vec3::Distance(rope->ropePosition, hand->GetPosition()), rope->ropeSpeed / 60, 1e-3f)
          << "the tip flies from the hand in the shot's own frame";
      ASSERT_GT(UntilReleased(), 0);
      ExpectIdle();
      EXPECT_LT(Vec3::Distance(player->transform().GetPosition(), rope->targetPosition), 1.0f);
      player->transform().SetPosition(before);
      body->SetVelocity({});
    }
    if (wall) Destroy(wall);
    t.Frames(30);
  }
}

// While the character is hauled its hand moves with it: the rope's near end goes along every
// frame, and the far end stays on the target.
TEST_F(RopeTest, TheNearEndFollowsTheHandWhileHauling) {
  Wall(26.3f);
  Shoot();
  for (int i = 0; i < 600 && !rope->moveCharacter; ++i) t.Frames(1);
  ASSERT_TRUE(rope->moveCharacter);
  const Vec3 handAtStart = hand->GetPosition();
  int hauled = 0;
  for (; hauled < 20 && rope->moveCharacter; ++hauled) {
    t.Frames(1);
    if (!rope->moveCharacter) break;
    EXPECT_NEAR(Vec3::Distance(line->GetPosition(0), hand->GetPosition()), 0, 1e-4f) << "frame " << hauled;
    EXPECT_EQ(line->GetPosition(1), rope->ropePosition);
  }
  EXPECT_GT(hauled, 5);
  EXPECT_GT(Vec3::Distance(hand->GetPosition(), handAtStart), 1.0f) << "the hand did move";
}

TEST_F(RopeTest, TipAndCharacterArriveOnlyStrictlyBelowTheirDistances) {
  Wall(26.3f);
  Shoot();
  ASSERT_TRUE(rope->launched);
  // Hold both still and put them at exact distances (exact in floats) from the target.
  rope->ropeSpeed = 0;
  rope->speed = 0;
  struct Case {
    const char* what;
    bool tipFlying;
    float gap;  // of the tip while it flies, else of the character
    bool flying, hauling;
  } cases[] = {
      {"tip exactly 0.02 m away", true, 0.02f, true, false},
      {"tip just inside 0.02 m", true, 0.0199f, false, true},
      {"character exactly 1 m away", false, 1.0f, false, true},
      {"character just inside 1 m", false, 0.999f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rope->targetPosition = {0, 0, c.gap};
    rope->ropePosition = c.tipFlying ? Vec3() : rope->targetPosition;
    player->transform().SetPosition({0, 0, c.tipFlying ? -5.0f : 0.0f});
    rope->launched = c.tipFlying;
    rope->moveCharacter = !c.tipFlying;
    t.Frames(1);
    EXPECT_EQ(rope->launched, c.flying);
    EXPECT_EQ(rope->moveCharacter, c.hauling);
    EXPECT_EQ(Attached(), c.flying || c.hauling) << "released only strictly inside 1 m";
    if (!Attached()) return;  // the last case ends the rope
  }
}

TEST_F(RopeTest, ATargetWithinAMetreReleasesInTheFrameTheTipArrives) {
  // The ray hits a wall 0.7 m ahead at 0.5 m height: 0.86 m from the character's feet.
  camera->transform().SetPosition({0, 0.5f, -4});
  Wall(0.7f);
  rope->ropeSpeed = 10;  // a few frames of flight
  Shoot();
  ASSERT_TRUE(rope->launched);
  bool sawHauling = false;
  int frames = 0;
  while (rope->launched && frames++ < 60) {
    t.Frames(1);
    sawHauling |= rope->moveCharacter;
  }
  EXPECT_FALSE(rope->launched);
  EXPECT_GT(frames, 3) << "the tip flew for several frames";
  EXPECT_FALSE(sawHauling) << "no frame left hauling: released in the arrival frame";
  ExpectIdle();
}

TEST_F(RopeTest, TimeScaleZeroFreezesTheTipAndTheCharacter) {
  Wall(26.3f);
  Shoot();
  for (bool hauling : {false, true}) {
    SCOPED_TRACE(hauling ? "hauling" : "tip flying");
    if (hauling) {
      ASSERT_TRUE(StepUntil([&] { return rope->moveCharacter; }));
    }
    ASSERT_TRUE(Attached());
    const Vec3 tip = rope->ropePosition;
    const Vec3 at = player->transform().GetPosition();
    Time::SetTimeScale(0);
    t.Frames(30);
    EXPECT_EQ(rope->ropePosition, tip);
    EXPECT_EQ(player->transform().GetPosition(), at);
    Time::SetTimeScale(1);
    t.Frames(1);
    EXPECT_NE(hauling ? player->transform().GetPosition() : rope->ropePosition, hauling ? at : tip) << "moves again";
  }
}

TEST_F(RopeTest, ReleaseLeavesTheCharacterUprightWithItsArrivalHeading) {
  // A target up and to the right: hauling pitches the character towards it.
  camera->transform().SetRotation(Quat::Euler(-25, 40, 0));
  GameObject* block = t.Object("Block");
  block->transform().SetPosition({25, 20, 30});
  block->AddComponent<BoxCollider>()->size = {30, 30, 30};
  t.Frames(1);
  Shoot();
  ASSERT_TRUE(Attached());
  const Vec3 target = rope->targetPosition;
  const Vec3 start = player->transform().GetPosition();

  float minUp = 1;
  ASSERT_TRUE(StepUntil([&] {
    if (Attached()) minUp = std::min(minUp, player->transform().Up().y);
    return !Attached();
  }));
  EXPECT_LT(minUp, 0.95f) << "pitched while hauled";
  EXPECT_GT(player->transform().Up().y, 0.9999f) << "upright after release";
  const float heading = std::atan2(target.x - start.x, target.z - start.z) * Mathf::Rad2Deg;
  EXPECT_NEAR(Mathf::WrapAngle(player->transform().GetEulerAngles().y - heading), 0, 0.5f);
}

TEST_F(RopeTest, ClimbingIsLeftForTheRopeAndPossibleAgainAfterRelease) {
  Wall(26.3f);
  // A climbable wall at the character's left, clear of the camera's ray.
  GameObject* climbable = t.Object("ClimbWall");
  climbable->tag = "Climbable";
  climbable->transform().SetPosition({-1.1f, 1.5f, 0});
  climbable->AddComponent<BoxCollider>()->size = {1, 3, 4};
  for (bool wasClimbing : {false, true}) {
    SCOPED_TRACE(wasClimbing ? "climbing" : "on foot");
    player->transform().SetPosition({0, 0, 0});
    player->transform().SetRotation(Quat::Identity());
    if (wasClimbing) {
      ASSERT_TRUE(climb->StartClimb({1, 0, 0}));
      t.Frames(2);
      ASSERT_TRUE(climb->IsClimbing());
    }
    Shoot();
    ExpectAttached();
    EXPECT_FALSE(climb->IsClimbing());
    EXPECT_EQ(climb->enabled(), !wasClimbing) << "switched off only when it was climbing";
    EXPECT_FALSE(animator->GetBool("Climbing"));
    ASSERT_GT(UntilReleased(), 0);
    EXPECT_TRUE(climb->enabled());
    EXPECT_TRUE(climb->StartClimb({0, 0, -1})) << "climbing possible again";
    climb->ExitClimb();
    t.Frames(30);
  }
}

TEST_F(RopeTest, ReAimingWhileHauledKeepsTheRopeAttachedAndHaulsToTheNewTarget) {
  Wall(26.3f);
  Shoot();
  ASSERT_TRUE(StepUntil([&] { return rope->moveCharacter; }));
  t.Frames(3);
  ASSERT_TRUE(rope->moveCharacter);

  // Something to the right; the camera turns to it.
  GameObject* side = t.Object("Side");
  side->transform().SetPosition({40, 1.5f, 0});
  side->AddComponent<BoxCollider>()->size = {1, 40, 400};
  camera->transform().SetPosition(player->transform().GetPosition() + Vec3(-4, 1, 0));
  camera->transform().SetRotation(Quat::Euler(0, 90, 0));
  t.Frames(1);
  // Line and controller switched by hand show whether the re-aim runs the attach steps again.
  line->gameObject().SetActive(false);
  controller->SetEnabled(true);
  Shoot();
  EXPECT_TRUE(rope->launched);
  EXPECT_TRUE(rope->moveCharacter);
  EXPECT_NEAR(rope->targetPosition.x, 39.5f, 1e-3f);
  EXPECT_FALSE(line->gameObject().ActiveSelf()) << "the line was not shown again";
  EXPECT_TRUE(controller->enabled()) << "the controller was not touched";
  line->gameObject().SetActive(true);
  controller->SetEnabled(false);

  // The haul goes on towards the new target while the tip flies out to it.
  float gap = Vec3::Distance(player->transform().GetPosition(), rope->targetPosition);
  for (int i = 0; rope->launched && i < 600; ++i) {
    t.Frames(1);
    const float now = Vec3::Distance(player->transform().GetPosition(), rope->targetPosition);
    EXPECT_LT(now, gap);
    gap = now;
    ExpectAttached();
  }
  ASSERT_GT(UntilReleased(), 0);
  EXPECT_LT(Vec3::Distance(player->transform().GetPosition(), rope->targetPosition), 1.0f);
  ExpectIdle();
}

TEST_F(RopeTest, ArrivalSwitchesOnTheRagdollOnlyWhenAsked) {
  Wall(26.3f);
  auto* ragdoll = player->GetComponent<Ragdoll>();
  for (bool activate : {false, true}) {
    SCOPED_TRACE(activate);
    rope->activateRagdoll = activate;
    player->transform().SetPosition({0, 0, 0});
    Shoot();
    ASSERT_GT(UntilReleased(), 0);
    EXPECT_EQ(ragdoll->IsActive(), activate);
    t.Seconds(ragdoll->recoverSeconds + 0.5);
  }
}

}  // namespace
