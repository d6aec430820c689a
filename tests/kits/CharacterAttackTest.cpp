// The player's attacks: which receiver a hit reaches, what it carries (damage from the weapons
// table, sender, attacker and its armed answer), the rate and range of each weapon, and blasts.

#include <string>

#include "platform/character/WeaponTable.h"
#include "tests/kits/CharacterFixture.h"

namespace {

// Sets up a player, a camera behind it and optionally a target in front, then calls Attack
// directly and reads what the recording receivers got. The return value tells whether an attack
// was made, while the receivers tell whether it landed. Expected damage, rates and ranges are read
// from the weapons table, so the tests follow changes to it. Blasts go through HitReceiver instead
// and need no player.
class CharacterAttackTest : public CharacterFixture {
 protected:
  void SetUp() override {
    Floor();
    player = Player();
    inventory = player->GetComponent<WeaponInventory>();
    attack = player->GetComponent<PlayerAttack>();
    animator = player->GetComponent<Animator>();
    // Straight behind the player at head height: the centre ray passes through the player.
    MainCamera({0, 1.6f, -3});
  }
  /// A body just in front of the player, its collider on a child, a receiver on each.
  void TargetInFront() {
    // The box spans heights 0.8 to 1.8 and starts 0.8 m in front of the player, so the camera's
    // ray at height 1.6 meets it after passing through the player.
    target = BodyWithChildCollider({0, 1.3f, 1.0f}, {0.6f, 1.0f, 0.4f});
    onPart = target.part->AddComponent<RecordingReceiver>();
    onRoot = target.root->AddComponent<RecordingReceiver>();
    // The frame lets the world take in the new components before a test attacks them.
    t.Frames(1);
  }

  GameObject* player = nullptr;
  WeaponInventory* inventory = nullptr;
  PlayerAttack* attack = nullptr;
  Animator* animator = nullptr;
  Target target{};
  RecordingReceiver* onPart = nullptr;
  RecordingReceiver* onRoot = nullptr;
};

struct ArmedCase {
  const char* what;
  int equip;       // item index auto-equipped into area 0, or -1
  bool putAway;    // then leave it (still carried, not in hand)
  bool armed;
  // Points at the table's own entry, so the expected damage cannot drift from the one the game
  // uses.
  const WeaponStats* stats;
  const char* trigger;
};

// Lets GoogleTest print the case by its description when it fails, instead of as raw bytes.
std::ostream& operator<<(std::ostream& o, const ArmedCase& c) { return o << c.what; }

class CharacterArmedAttackTest : public CharacterAttackTest, public ::testing::WithParamInterface<ArmedCase> {};

TEST_P(CharacterArmedAttackTest, HitReachesTheChildColliderReceiverWithTheWeaponsDamageAndArmedAnswer) {
  const ArmedCase& c = GetParam();
  TargetInFront();
  // The fists case has -1 and skips this, leaving the player with nothing equipped.
  if (c.equip >= 0) inventory->AutoEquip(c.equip, 0, true);
  if (c.putAway) inventory->LeaveCurrent(0, true);
  EXPECT_EQ(attack->IsArmed(), c.armed);

  ASSERT_TRUE(attack->Attack());
  // Checked with ASSERT because the next line reads the first hit, which must exist.
  ASSERT_EQ(onPart->hits.size(), 1u) << "the player must not shoot or punch itself";
  const ReceivedHit& hit = onPart->hits[0];
  EXPECT_EQ(hit.value, c.stats->damage);
  EXPECT_EQ(hit.sender, &player->transform());
  EXPECT_TRUE(hit.hasAttacker);
  EXPECT_EQ(hit.armed, c.armed);
  EXPECT_TRUE(onRoot->hits.empty()) << "the hit collider's own receiver wins over the body's";
  EXPECT_EQ(animator->TriggerCount(c.trigger), 1);
}

// The last two cases show that being armed depends on a weapon in hand: a pistol that is only
// carried, or a medkit that is held, still gives the fists' damage and the punch.
INSTANTIATE_TEST_SUITE_P(
    Weapons, CharacterArmedAttackTest,
    ::testing::Values(ArmedCase{"fists", -1, false, false, &WeaponTable::kFists, "Punch"},
                      ArmedCase{"melee weapon", FixtureItem::Bat, false, true, &WeaponTable::kMeleeItem, "Melee"},
                      ArmedCase{"pistol", FixtureItem::Pistol, false, true, &WeaponTable::Shooter(0), "Shoot"},
                      ArmedCase{"shotgun", FixtureItem::Shotgun, false, true, &WeaponTable::Shooter(3), "Shoot"},
                      ArmedCase{"pistol put away", FixtureItem::Pistol, true, false, &WeaponTable::kFists, "Punch"},
                      ArmedCase{"non-weapon in hand", FixtureItem::Medkit, false, false, &WeaponTable::kFists, "Punch"}));

TEST_F(CharacterAttackTest, ReceiverIsTheCollidersOwnElseTheBodysAndMayOverrideTheReaction) {
  struct Case {
    const char* what;
    bool onPart, onRoot, overrideOnPart;
    size_t partHits, rootHits;
    int reaction;
  } cases[] = {
      {"receiver on the hit child", true, true, false, 1, 0, 0},
      {"only the body's object has one", false, true, false, 0, 1, 0},
      {"nobody receives", false, false, false, 0, 0, 0},
      {"the receiver overrides the reaction", true, false, true, 1, 0, 7},
  };
  float z = 5;
  inventory->AutoEquip(FixtureItem::Pistol, 0, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own target on the shot line; the previous one is gone.
    Target tg = BodyWithChildCollider({0, 1.6f, z}, {1, 1, 1});
    // Left null when the case has no receiver there; the checks below then count zero hits for it.
    RecordingReceiver* part = c.onPart ? tg.part->AddComponent<RecordingReceiver>() : nullptr;
    RecordingReceiver* root = c.onRoot ? tg.root->AddComponent<RecordingReceiver>() : nullptr;
    if (part && c.overrideOnPart) {
      part->overrideReaction = true;
      // Differs from the 0 expected in the other cases, so a reaction of 7 can only come from the
      // override.
      part->reactionId = 7;
    }
    t.Frames(1);
    // Waits out the pistol's rate, or the shot of the case before would make this Attack return
    // false.
    t.Seconds(WeaponTable::Shooter(0).secondsBetweenAttacks);
    ASSERT_TRUE(attack->Attack());
    EXPECT_EQ(part ? part->hits.size() : 0u, c.partHits);
    EXPECT_EQ(root ? root->hits.size() : 0u, c.rootHits);
    if (part && !part->hits.empty()) {
      EXPECT_EQ(part->hits[0].reactionId, c.reaction);
    }
    // The old target has to be gone before the next case, since it stands nearer on the same line
    // and would stop the shot.
    Destroy(tg.root);
    t.Frames(1);
    z += 5;
  }
}

class CharacterWeaponRateTest : public CharacterAttackTest, public ::testing::WithParamInterface<int> {};

TEST_P(CharacterWeaponRateTest, TwoShotsWithinTheRateDeliverOneHit) {
  const int weapon = GetParam();
  const WeaponStats& stats = WeaponTable::Shooter(weapon);
  TargetInFront();
  inventory->AutoEquip(weapon, 0, true);
  // Frames at 60 per second. The cast cuts off the fraction, so adding 0.5 rounds to the nearest
  // frame: 0.11 s gives 6.6, then 7.1, then 7.
  const int rateFrames = static_cast<int>(stats.secondsBetweenAttacks * 60.0f + 0.5f);

  EXPECT_TRUE(attack->Attack());
  t.Frames(rateFrames - 1);
  EXPECT_FALSE(attack->Attack()) << "one frame before the weapon is ready again";
  EXPECT_EQ(onPart->hits.size(), 1u);
  // With a rate of 15 frames the refused attempt falls on frame 14 and this one on 16, a frame to
  // either side of the limit. It also shows that a refused attack does not start the wait over.
  t.Frames(2);
  EXPECT_TRUE(attack->Attack());
  ASSERT_EQ(onPart->hits.size(), 2u);
  for (const ReceivedHit& h : onPart->hits) EXPECT_EQ(h.value, stats.damage);
}

// These numbers serve both as item index and as row of the shooter table, which agree for the
// fixture's first four items.
INSTANTIATE_TEST_SUITE_P(ByInventoryIndex, CharacterWeaponRateTest, ::testing::Values(0, 1, 2, 3));

TEST_F(CharacterAttackTest, RangeLimitsAShot) {
  Target far = BodyWithChildCollider({0, 1.6f, 80}, {2, 2, 2});
  auto* receiver = far.part->AddComponent<RecordingReceiver>();
  t.Frames(1);
  // These two checks guard the setup: if the table's ranges change so that 80 m no longer
  // separates the weapons, the test fails here and not with a puzzling hit count.
  ASSERT_LT(WeaponTable::Shooter(FixtureItem::Pistol).range, 80);
  ASSERT_GT(WeaponTable::Shooter(FixtureItem::Sniper).range, 80);

  inventory->AutoEquip(FixtureItem::Pistol, 0, true);
  // True although nothing is hit: the shot was fired, it just fell short.
  ASSERT_TRUE(attack->Attack());
  EXPECT_TRUE(receiver->hits.empty()) << "80 m is beyond the pistol";
  inventory->AutoEquip(FixtureItem::Sniper, 0, true);
  t.Seconds(1);
  ASSERT_TRUE(attack->Attack());
  ASSERT_EQ(receiver->hits.size(), 1u);
  EXPECT_EQ(receiver->hits[0].value, WeaponTable::Shooter(FixtureItem::Sniper).damage);
}

TEST_F(CharacterAttackTest, ASwapThatIsNotImmediateHoldsTheAttack) {
  TargetInFront();
  // The last argument false makes the swap take swapSeconds; the other tests pass true to have the
  // weapon ready at once.
  inventory->AutoEquip(FixtureItem::Rifle, 0, false);
  EXPECT_FALSE(attack->Attack()) << "drawing the rifle";
  // The extra 0.02 s is a little over one frame at 60 per second, enough to land past the end of
  // the swap.
  t.Seconds(inventory->swapSeconds + 0.02);
  EXPECT_TRUE(attack->Attack());
  ASSERT_EQ(onPart->hits.size(), 1u);
  EXPECT_EQ(onPart->hits[0].value, WeaponTable::Shooter(FixtureItem::Rifle).damage);
}

TEST_F(CharacterFixture, BlastHitsEachReceiverInRangeOnceWithoutAttacker) {
  GameObject* sender = At("Barrel", {0, 0, 0});
  GameObject* near = At("Near", {2, 0, 0});
  Box(near, {1, 1, 1});
  auto* nearReceiver = near->AddComponent<RecordingReceiver>();
  // Two colliders of one body inside the blast: still one hit.
  Target twoParts = BodyWithChildCollider({0, 0, 2}, {1, 1, 1});
  // Reaches from x 0.55 to 1.05, just clear of the torso's edge at 0.5, so the body has two
  // separate colliders, both within the 3 m radius.
  GameObject* second = At("Arm", {0.8f, 0, 0}, &twoParts.root->transform());
  Box(second, {0.5f, 0.5f, 0.5f});
  auto* bodyReceiver = twoParts.root->AddComponent<RecordingReceiver>();
  GameObject* far = At("Far", {10, 0, 0});
  Box(far, {1, 1, 1});
  auto* farReceiver = far->AddComponent<RecordingReceiver>();
  Box(At("Wall", {-2, 0, 0}), {1, 1, 1});  // no receiver: ignored
  t.Frames(1);

  // The result counts receivers, not colliders: Near and the two-part body make 2. Far starts at
  // 9.5 m, well outside.
  EXPECT_EQ(HitReceiver::DeliverBlast({0, 0, 0}, 3.0f, 40, &sender->transform()), 2);
  for (RecordingReceiver* r : {nearReceiver, bodyReceiver}) {
    ASSERT_EQ(r->hits.size(), 1u) << r->gameObject().name;
    EXPECT_EQ(r->hits[0].value, 40);
    EXPECT_FALSE(r->hits[0].hasAttacker);
    EXPECT_EQ(r->hits[0].sender, &sender->transform());
  }
  EXPECT_TRUE(farReceiver->hits.empty());
}

}  // namespace
