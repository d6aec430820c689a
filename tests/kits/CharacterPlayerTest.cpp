// The player's controller, health and the kit objects: moving from keys and pointer, the
// states that stop movement, damage and death, and what survives a scene load.

#include <functional>
#include <string>
#include <vector>

#include "platform/character/KitObjectNames.h"
#include "tests/kits/CharacterFixture.h"

namespace {

// Drives a real player through scripted keys and pointer motion and checks where it goes, how its
// states block it, and what damage does to it. Input is scripted by frame number before the frames
// are run, so each test first queues keys and then steps the world. The kit controller and the
// floor exist before the player is made, and a few frames let it settle so that movement is
// measured from rest.
class CharacterPlayerTest : public CharacterFixture {
 protected:
  void SetUp() override {
    Floor();
    At("Kit", {})->AddComponent<CharacterKitController>();
    player = Player();
    controller = player->GetComponent<PlayerCharacter>();
    t.Frames(5);  // settle on the floor
  }
  Vec3 Position() const { return player->transform().GetPosition(); }
  // Leaves out height, so falling over or sinking a little does not count as walking.
  static float Planar(Vec3 d) { return Vec3(d.x, 0, d.z).Magnitude(); }

  GameObject* player = nullptr;
  PlayerCharacter* controller = nullptr;
};

struct MoveCase {
  const char* what;
  std::vector<int> keys;
  float turnPixels;  // pointer motion in the frame before the keys
  // May have any length; the test normalizes it before scaling by the speed.
  Vec3 direction;
  bool run;
};

std::ostream& operator<<(std::ostream& o, const MoveCase& c) { return o << c.what; }

class CharacterMoveTest : public CharacterPlayerTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(CharacterMoveTest, KeysMoveRelativeToTheHeadingAtWalkOrRunSpeed) {
  const MoveCase& c = GetParam();
  // The pointer moves in frame f and the keys go down in f + 1. Running one frame therefore
  // completes the turn before the start position is read, and no step is lost from the
  // measurement.
  const long long f = NextFrame();
  if (c.turnPixels != 0) script.MovePointer(f, {c.turnPixels, 0});
  for (int key : c.keys) script.PressKey(f + 1, key, 30);
  t.Frames(1);
  const Vec3 start = Position();
  // Covers the 30 frames the keys are held and leaves about ten for the player to stop.
  t.Frames(40);

  const Vec3 moved = Position() - start;
  const float speed = c.run ? controller->runSpeed : controller->walkSpeed;
  // 30 frames at 60 per second are 0.5 s. Normalizing makes W and D together cover the same
  // distance as W alone: at a speed of 4 that is 2 m in all, about 1.41 m along each axis.
  const Vec3 expected = c.direction.Normalized() * speed * 0.5f;  // 30 frames held
  // Allows 12 % of the full distance, also on the axis where no movement is expected, so drifting
  // sideways fails too.
  EXPECT_NEAR(moved.x, expected.x, 0.12f * speed * 0.5f) << moved.x << " " << moved.z;
  EXPECT_NEAR(moved.z, expected.z, 0.12f * speed * 0.5f) << moved.x << " " << moved.z;
  EXPECT_NEAR(moved.y, 0, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CharacterMoveTest,
    ::testing::Values(MoveCase{"W walks forward", {KeyCode::W}, 0, {0, 0, 1}, false},
                      MoveCase{"shift runs", {KeyCode::W, KeyCode::LeftShift}, 0, {0, 0, 1}, true},
                      MoveCase{"A strafes left", {KeyCode::A}, 0, {-1, 0, 0}, false},
                      MoveCase{"down arrow walks back", {KeyCode::DownArrow}, 0, {0, 0, -1}, false},
                      MoveCase{"diagonal is no faster", {KeyCode::W, KeyCode::D}, 0, {1, 0, 1}, false},
                      // 300 px at 0.1 axis units per pixel and 3 degrees per unit: a right angle.
                      MoveCase{"pointer turns the heading", {KeyCode::W}, 300, {1, 0, 0}, false}));

// The fire key is the controller's own (Left Control by default): F is the vehicles' get-in
// key and must not also attack.
TEST_F(CharacterPlayerTest, HoldingTheFireKeyAttacksAndFDoesNot) {
  Animator* animator = player->GetComponent<Animator>();
  MainCamera({0, 1.6f, -3});
  script.PressKey(NextFrame(), KeyCode::F, 90);
  // One frame more than the key is held, so F is released before the fire key is pressed.
  t.Frames(91);
  EXPECT_EQ(animator->TriggerCount("Punch"), 0);
  script.PressKey(NextFrame(), KeyCode::LeftControl, 90);  // 1.5 s: fists strike every 0.5 s or so
  t.Frames(91);
  // Strikes about 0.5 s apart would give around three in 1.5 s; asking for two leaves room for the
  // exact timing.
  EXPECT_GE(animator->TriggerCount("Punch"), 2);
}

TEST_F(CharacterPlayerTest, SpaceJumpsFromTheGroundAndLandsAgain) {
  script.PressKey(NextFrame(), KeyCode::Space);
  float top = 0;
  // The height is sampled after every frame because the peak lies somewhere inside the jump and
  // would be missed by looking only at the end.
  for (int i = 0; i < 40; ++i) {
    t.Frames(1);
    top = std::max(top, Position().y);
  }
  EXPECT_GT(top, 0.8f);
  t.Frames(60);
  EXPECT_NEAR(Position().y, 0, 0.05f);
  EXPECT_TRUE(controller->IsGrounded());
}

struct Blocker {
  const char* what;
  std::function<void(TestWorld&, GameObject&)> apply;
  /// Undoes it (nullptr: for good).
  std::function<void(TestWorld&, GameObject&)> undo;
  // Whether a direct call to Attack is refused in this state. With only the controller disabled it
  // still succeeds.
  bool blocksAttacks;
};

std::ostream& operator<<(std::ostream& o, const Blocker& b) { return o << b.what; }

class CharacterBlockedTest : public CharacterPlayerTest, public ::testing::WithParamInterface<Blocker> {};

TEST_P(CharacterBlockedTest, StopsTheWalkAndIgnoresInputUntilUndone) {
  const Blocker& b = GetParam();
  // Forward and sideways: lying on its back, the character's forward points up.
  for (int key : {KeyCode::W, KeyCode::D}) script.PressKey(NextFrame(), key, 600);  // held through every undo
  t.Frames(20);
  // Without this the test could pass with a player that never walked at all.
  ASSERT_GT(Planar(controller->Body()->GetVelocity()), 1.0f) << "walking before";
  b.apply(t, *player);
  // Gives the player a moment to come to rest, so that sliding on is not taken for walking.
  t.Frames(10);
  const Vec3 start = Position();
  t.Frames(30);
  EXPECT_LT(Planar(Position() - start), 0.1f) << "the keys are still held";
  // Calls the attack component itself, not the fire key, so the state must be respected there and
  // not just in the input handling.
  EXPECT_EQ(player->GetComponent<PlayerAttack>()->Attack(), !b.blocksAttacks);
  if (!b.undo) return;
  b.undo(t, *player);
  t.Frames(2);
  const Vec3 again = Position();
  t.Frames(30);
  // The keys were never released or pressed again, so the walk must resume from keys already held.
  EXPECT_GT(Planar(Position() - again), 0.8f) << "walks again once undone";
}

// The knocked down case undoes nothing by hand: it waits recoverSeconds and expects the player to
// get up alone. Death has no undo, so that case ends after the blocked checks.
INSTANTIATE_TEST_SUITE_P(
    States, CharacterBlockedTest,
    ::testing::Values(
        Blocker{"controller disabled (the rope)", [](auto&, GameObject& p) { p.GetComponent<PlayerCharacter>()->SetEnabled(false); },
                [](auto&, GameObject& p) { p.GetComponent<PlayerCharacter>()->SetEnabled(true); }, false},
        Blocker{"in a vehicle", [](auto&, GameObject& p) { p.GetComponent<PlayerCharacter>()->SetInVehicle(true); },
                [](auto&, GameObject& p) { p.GetComponent<PlayerCharacter>()->SetInVehicle(false); }, true},
        Blocker{"knocked down", [](auto&, GameObject& p) { p.GetComponent<Ragdoll>()->Activate(); },
                [](TestWorld& w, GameObject& p) { w.Seconds(p.GetComponent<Ragdoll>()->recoverSeconds); }, true},
        Blocker{"dead", [](auto&, GameObject& p) { p.GetComponent<PlayerHealth>()->TakeDamage(1000); }, nullptr, true}));

TEST_F(CharacterPlayerTest, InAVehicleThePlayersCollidersAndBodyStandAside) {
  auto* capsule = player->GetComponent<CapsuleCollider>();
  controller->SetInVehicle(true);
  EXPECT_TRUE(controller->IsInVehicle());
  EXPECT_TRUE(controller->Body()->IsKinematic());
  EXPECT_FALSE(capsule->enabled());
  // A frame passes before each ray so that the query sees the collider's new state.
  t.Frames(1);
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast({0, 1, -5}, Vec3::Forward(), hit, 10)) << "nothing to hit while driving";

  controller->SetInVehicle(false);
  EXPECT_FALSE(controller->Body()->IsKinematic());
  EXPECT_TRUE(capsule->enabled());
  t.Frames(1);
  ASSERT_TRUE(Physics::Raycast({0, 1, -5}, Vec3::Forward(), hit, 10));
  // The same ray now meets the player, which proves that the earlier miss came from the disabled
  // collider and not from bad aim.
  EXPECT_EQ(hit.transform, &player->transform());
}

TEST_F(CharacterPlayerTest, DamageLowersHealthUntilDeathAndNothingMoreAfter) {
  auto* health = player->GetComponent<PlayerHealth>();
  auto* animator = player->GetComponent<Animator>();
  ASSERT_EQ(health->currentHealth, health->maxHealth);
  DamageInfo damage;
  // The steps build on each other from a full 100: 30 leaves 70, zero and negative damage change
  // nothing, 69 leaves 1, and 5 ends at 0 rather than -4. The last hit lands on a dead player.
  struct Step {
    int value;
    int health;
    bool dead;
  } steps[] = {{30, 70, false}, {0, 70, false}, {-20, 70, false}, {69, 1, false}, {5, 0, true}, {10, 0, true}};
  for (const Step& s : steps) {
    damage.value = s.value;
    controller->TakeDamage(damage);
    EXPECT_EQ(health->currentHealth, s.health) << "after " << s.value;
    EXPECT_EQ(health->IsDead(), s.dead) << "after " << s.value;
    t.Seconds(2);
    EXPECT_EQ(health->currentHealth, s.health) << "health does not come back by itself";
  }
  EXPECT_EQ(animator->TriggerCount("Die"), 1) << "one death, however many hits after";
  // Only the hits of 30 and 69 count. The killing blow triggers Die instead, and damage of zero or
  // less triggers nothing.
  EXPECT_EQ(animator->TriggerCount("Hit"), 2);
  EXPECT_FALSE(controller->enabled()) << "a death stops the controller";
}

TEST_F(CharacterPlayerTest, InstanceIsTheLivePlayer) {
  EXPECT_EQ(PlayerCharacter::Instance(), controller);
  Destroy(player);
  // The destroyed player is gone from Instance once this frame has run; the check for null depends
  // on it.
  t.Frames(1);
  EXPECT_EQ(PlayerCharacter::Instance(), nullptr);
  GameObject* next = Player();
  EXPECT_EQ(PlayerCharacter::Instance(), next->GetComponent<PlayerCharacter>());
}

/// Stands in for the game's UI controller: listens from creation, as it registers then.
class UiStandIn : public Component {
  COMPONENT(UiStandIn)
 public:
  std::vector<GameObject*> screens;
  void Awake() override {
    // Registered in Awake, so the listener is in place for the inventory's start. Each announced
    // screen is added, so a second announcement would show up as a second entry.
    WeaponInventory::AddStartedListener(this, [this](WeaponInventory&, GameObject* s) { screens.push_back(s); });
  }
};

TEST_F(CharacterFixture, KitObjectsSurviveASceneLoadUnderTheirNames) {
  // The scene below names this type, so the world has to know it before the load.
  t.world().RegisterComponent<UiStandIn>();
  // The new scene creates nothing but Fresh, so any other object found after the load must have
  // been carried over.
  t.world().RegisterScene(1, [](World& w) { w.CreateObject("Fresh"); });
  t.LoadJson(R"({"objects": [
      {"name": "GameUI", "components": [{"type": "UiStandIn"}]},
      {"name": "Kit", "components": [{"type": "CharacterKitController"}]},
      {"name": "Hero", "components": [{"type": "PlayerCharacter"},
                                      {"type": "WeaponInventory", "inventoryScreen": "Canvas/InventoryPanel"}]},
      {"name": "Canvas", "children": [{"name": "InventoryPanel"}]},
      {"name": "Street"}]})");
  t.Frames(1);
  GameObject* panel = t.world().Find(KitObjectNames::Inventory);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->transform().Parent(), nullptr) << "kept as a root of its own";
  // Comparing the whole list checks two things: the listener was told exactly once, and it was
  // given the same object that is kept.
  EXPECT_EQ(t.world().Find("GameUI")->GetComponent<UiStandIn>()->screens, std::vector<GameObject*>{panel});

  t.world().LoadSceneNow(1);
  for (std::string_view name : {KitObjectNames::GameController, KitObjectNames::Player, KitObjectNames::Inventory})
    EXPECT_NE(t.world().Find(name), nullptr) << name;
  // Finding the name is not enough: the surviving object must still carry its component.
  EXPECT_NE(t.world().Find(KitObjectNames::Player)->GetComponent<PlayerCharacter>(), nullptr);
  EXPECT_NE(t.world().Find(KitObjectNames::GameController)->GetComponent<CharacterKitController>(), nullptr);
  // Canvas goes although its former child stays, which works only because the panel was made a
  // root before the load.
  for (const char* name : {"Street", "Canvas", "GameUI"}) EXPECT_EQ(t.world().Find(name), nullptr) << name;
  // Shows that the load really took place; otherwise the survivors above would prove nothing.
  EXPECT_NE(t.world().Find("Fresh"), nullptr);
}

}  // namespace
