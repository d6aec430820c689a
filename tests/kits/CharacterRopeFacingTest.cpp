// What the rope and the knock-down volumes use: the ragdoll's fall and recovery, free climbing
// (start against a climbable wall, exit, disable) and the animator's right-hand bone.

#include <cmath>

#include "tests/kits/CharacterFixture.h"

namespace {

// Every test in this class begins with a player that has run five frames on a floor and faces 30
// degrees. The component pointers belong to the player object and are fetched once, so a test must
// not destroy the player.
class CharacterRopeFacingTest : public CharacterFixture {
 protected:
  void SetUp() override {
    Floor();
    At("Kit", {})->AddComponent<CharacterKitController>();
    player = Player();
    // A heading other than zero lets the recovery test tell a kept heading from one reset to none.
    player->transform().SetRotation(Quat::Euler(0, 30, 0));
    ragdoll = player->GetComponent<Ragdoll>();
    climb = player->GetComponent<FreeClimb>();
    animator = player->GetComponent<Animator>();
    t.Frames(5);
  }
  /// A wall 3 m high and 1 m deep whose near face is 1 m ahead of the player's heading.
  GameObject* WallAhead(const char* tag) {
    const Vec3 ahead = player->transform().Forward();
    // The box is 1 m deep, so a centre 1.5 m ahead puts the near face at 1.5 - 0.5 = 1 m, and a
    // centre 1.5 m up makes it reach from the floor to y = 3. Only the player's heading enters the
    // position, not where it stands, so tests that loop move the player back before the next wall.
    GameObject* wall = At("Wall", ahead * 1.5f + Vec3(0, 1.5f, 0));
    wall->transform().SetRotation(player->transform().GetRotation());
    wall->tag = tag;
    Box(wall, {4, 3, 1});
    t.Frames(1);
    return wall;
  }
  void HoldForward(int frames) {
    // The press begins on the next frame, and one frame more than its length is run so that the
    // release falls within this call.
    script.PressKey(NextFrame(), KeyCode::W, frames);
    t.Frames(frames + 1);
  }
  float Heading() const { return player->transform().GetEulerAngles().y; }

  GameObject* player = nullptr;
  Ragdoll* ragdoll = nullptr;
  FreeClimb* climb = nullptr;
  Animator* animator = nullptr;
};

TEST_F(CharacterRopeFacingTest, RagdollLiesDownForItsSecondsThenStandsWithItsHeading) {
  ragdoll->Activate();
  t.Frames(1);
  EXPECT_TRUE(ragdoll->IsActive());
  // Up().y is the cosine of the tilt: 1 is upright, 0 is flat, and below 0.1 is within about 6
  // degrees of flat.
  EXPECT_LT(std::fabs(player->transform().Up().y), 0.1f) << "lying";
  EXPECT_TRUE(animator->GetBool("Ragdoll"));

  // The two waits bracket the recovery time: about 0.1 s before its end the player is still down,
  // and about 0.1 s after it the player is up.
  t.Seconds(ragdoll->recoverSeconds - 0.1);
  EXPECT_TRUE(ragdoll->IsActive());
  t.Seconds(0.2);
  EXPECT_FALSE(ragdoll->IsActive());
  EXPECT_GT(player->transform().Up().y, 0.999f) << "upright again";
  EXPECT_NEAR(Heading(), 30, 0.5f);
  EXPECT_FALSE(animator->GetBool("Ragdoll"));
  // Exactly one trigger, so standing up is an event and not something repeated on each upright
  // frame.
  EXPECT_EQ(animator->TriggerCount("StandUp"), 1);
}

TEST_F(CharacterRopeFacingTest, AnotherKnockDownWhileDownStartsTheTimeAgain) {
  ragdoll->Activate();
  t.Seconds(2);
  ragdoll->Activate();
  // This is recoverSeconds + 1.5 after the first knock-down but only recoverSeconds - 0.5 after
  // the second. The 0.6 s below then ends 0.1 s past the second one's time.
  t.Seconds(ragdoll->recoverSeconds - 0.5);  // past the first knock-down's end
  EXPECT_TRUE(ragdoll->IsActive());
  t.Seconds(0.6);
  EXPECT_FALSE(ragdoll->IsActive());
  EXPECT_EQ(animator->TriggerCount("StandUp"), 1);
}

TEST_F(CharacterRopeFacingTest, TheDeadStayDown) {
  ragdoll->Activate();
  player->GetComponent<PlayerHealth>()->TakeDamage(1000);
  // A living player would have been up for a second by now.
  t.Seconds(ragdoll->recoverSeconds + 1);
  EXPECT_TRUE(ragdoll->IsActive());
  EXPECT_LT(std::fabs(player->transform().Up().y), 0.1f);
}

TEST_F(CharacterRopeFacingTest, WalkingIntoAClimbableWallClimbsOnlyWhenEnabled) {
  struct Case {
    const char* what;
    const char* tag;
    bool enabled;
    bool climbs;
  } cases[] = {{"climbable wall", "Climbable", true, true},
               {"plain wall", "Untagged", true, false},
               {"free climb disabled (the rope)", "Climbable", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one player, so each notes where it began and is undone at the end of the
    // loop.
    const Vec3 start = player->transform().GetPosition();
    GameObject* wall = WallAhead(c.tag);
    climb->SetEnabled(c.enabled);
    HoldForward(30);
    EXPECT_EQ(climb->IsClimbing(), c.climbs);
    EXPECT_EQ(animator->GetBool("Climbing"), c.climbs);
    EXPECT_EQ(player->GetComponent<Rigidbody>()->IsKinematic(), c.climbs);
    climb->ExitClimb();
    climb->SetEnabled(true);
    Destroy(wall);
    player->GetComponent<Rigidbody>()->MovePosition(start);
    t.Frames(30);
  }
}

TEST_F(CharacterRopeFacingTest, ClimbingOverTheTopLeavesThePlayerOnTheWall) {
  GameObject* wall = WallAhead("Climbable");
  // Forward into the wall and on up it, let go as soon as the climb ends.
  script.KeyDown(NextFrame(), KeyCode::W);
  bool climbed = false;
  // Runs on both before the climb has begun and during it, and stops at the first frame after it
  // has ended, or after 240 frames.
  for (int i = 0; i < 240 && !(climbed && !climb->IsClimbing()); ++i) {
    t.Frames(1);
    climbed |= climb->IsClimbing();
  }
  script.KeyUp(NextFrame(), KeyCode::W);
  ASSERT_TRUE(climbed);
  ASSERT_FALSE(climb->IsClimbing()) << "still on the wall after 4 s";
  t.Frames(30);
  const Vec3 p = player->transform().GetPosition();
  EXPECT_NEAR(p.y, 3.0f, 0.1f) << "standing on the top";
  // The wall is turned with the player, so depth is measured in its own space, where the 1 m box
  // reaches from z = -0.5 to 0.5.
  EXPECT_LT(std::fabs(wall->transform().InverseTransformPoint(p).z), 0.5f) << "above the wall, not beside it";
  EXPECT_FALSE(player->GetComponent<Rigidbody>()->IsKinematic());
}

TEST_F(CharacterRopeFacingTest, ExitOrDisableLetsGoOfTheWall) {
  for (bool byDisabling : {false, true}) {
    SCOPED_TRACE(byDisabling ? "disabled" : "exit");
    GameObject* wall = WallAhead("Climbable");
    HoldForward(45);
    ASSERT_TRUE(climb->IsClimbing());
    const float height = player->transform().GetPosition().y;
    // Without some height gained, the check for falling back to the floor would prove nothing.
    ASSERT_GT(height, 0.2f) << "climbed some way up";
    if (byDisabling)
      climb->SetEnabled(false);
    else
      climb->ExitClimb();
    EXPECT_FALSE(climb->IsClimbing());
    EXPECT_FALSE(player->GetComponent<Rigidbody>()->IsKinematic());
    t.Frames(60);
    EXPECT_NEAR(player->transform().GetPosition().y, 0, 0.05f) << "fell back to the floor";
    climb->SetEnabled(true);
    Destroy(wall);
    // WallAhead measures from the origin, so the player has to stand there again before the second
    // round.
    player->GetComponent<Rigidbody>()->MovePosition({});
    t.Frames(10);
  }
}

TEST_F(CharacterFixture, AnimatorFindsTheRightHandBoneBelowItsObject) {
  GameObject* player = Player();
  auto* animator = player->GetComponent<Animator>();
  Transform* hand = animator->GetBoneTransform(HumanBone::RightHand);
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand, player->transform().Find("Armature/RightHand"));
  EXPECT_EQ(animator->GetBoneTransform(HumanBone::LeftHand), nullptr);

  // A rig whose bone objects are named otherwise binds them by name.
  animator->bones.push_back({HumanBone::LeftHand, "Armature"});
  EXPECT_EQ(animator->GetBoneTransform(HumanBone::LeftHand), player->transform().Find("Armature"));
}

}  // namespace
