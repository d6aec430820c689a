// Pickups from the shipped templates, collected through real physics: what each kind pays or
// equips, the tag test on the collider's own object, and the shop entrance's volume and pause
// toggle.

#include <gtest/gtest.h>

#include <cmath>

#include "core/SaveKeys.h"
#include "tests/economy/EconomyFixture.h"

namespace {

// Places pickups from the templates and lets a body touch them, then checks the manager, the
// preferences and the sounds played. A collected pickup is destroyed, so a test that checks its
// removal takes a Ref before the touch; the Ref then tests false.
class PickupTest : public EconomyFixture {
 protected:
  /// A copy of a pickup template at `at`.
  PickableItem& Spawn(const std::string& file, Vec3 at = kSpot) {
    GameObject* go = t.world().Instantiate(t.world().GetTemplate("templates/" + file), at, Quat::Identity());
    return *go->GetComponent<PickableItem>();
  }
  // Default place for a pickup. Tests with a second one put it at z = -6, 12 units away, so that
  // touching one does not collect the other.
  static constexpr Vec3 kSpot{0, 1, 6};
};

TEST_F(PickupTest, ACoinGivesOneCoinAndCountsForTheSideMission) {
  // Stored before the scene loads, so the total must build on it: 4 + 1 = 5, both in the manager
  // and in the preferences.
  t.prefs().SetInt(SaveKeys::Coins, 4);
  LoadGame();
  Ref<GameObject> coin(&Spawn("coin_pickup.json").gameObject());
  Touch(Player(), kSpot);
  EXPECT_FALSE(coin);
  EXPECT_EQ(Manager().coins, 5);
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::Coins, -1), 5);
  EXPECT_EQ(MissionProgress::instance->coinsCollected, 1);
  EXPECT_EQ(Manager().money, 0);
  EXPECT_EQ(Plays("coin"), 1);
}

TEST_F(PickupTest, CashGivesItsAmountTenUnlessTheSpawnerOverwroteIt) {
  LoadGame();
  Spawn("cash_pickup.json");
  // The amount is changed on this copy alone, before it is touched. The first pickup keeps the
  // template's 10, and the two add up to 10 + 37 = 47.
  Spawn("cash_pickup.json", {0, 1, -6}).cashAmount = 37;
  Touch(Player(), kSpot);
  EXPECT_EQ(Manager().money, 10);
  EXPECT_EQ(Text("Money").text, "Money: 10$");
  Touch(Player(), {0, 1, -6});
  EXPECT_EQ(Manager().money, 47);
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::Money, -1), 47);
  EXPECT_EQ(Plays("cash"), 2);
  EXPECT_EQ(Manager().coins, 0);
}

struct WeaponCase {
  const char* file;
  // Serves both as the expected index of the equipped item and as the number appended to
  // weaponsList.
  int index;
};

class WeaponPickupTest : public PickupTest, public ::testing::WithParamInterface<WeaponCase> {};

TEST_P(WeaponPickupTest, AWeaponIsEquippedAndItsIndexAppendedEachTime) {
  const WeaponCase& c = GetParam();
  LoadGame();
  Ref<GameObject> first(&Spawn(c.file).gameObject());
  Touch(Player(), kSpot);
  EXPECT_FALSE(first);
  // An assertion that ends the test, because the next line dereferences the item.
  ASSERT_NE(Inventory().CurrentItem(0), nullptr);
  EXPECT_EQ(Inventory().CurrentItem(0)->index, c.index);
  EXPECT_EQ(Manager().weaponsList, std::vector<int>{c.index});
  EXPECT_TRUE(Manager().weaponPicked);
  EXPECT_EQ(Plays("weapon"), 1);

  // The same weapon again: equipped and appended again.
  Spawn(c.file);
  Touch(Player(), kSpot);
  // Duplicates are kept: a second pistol, for example, turns {0} into {0, 0}.
  EXPECT_EQ(Manager().weaponsList, (std::vector<int>{c.index, c.index}));
  EXPECT_EQ(Plays("weapon"), 2);
}

// The rocket launcher drop of the game manager carries the shotgun: the inventory has no
// rocket launcher, and the shotgun is the one weapon without a drop template of its own.
INSTANTIATE_TEST_SUITE_P(Templates, WeaponPickupTest,
                         ::testing::Values(WeaponCase{"pistol_pickup.json", 0}, WeaponCase{"rifle_pickup.json", 1},
                                           WeaponCase{"sniper_pickup.json", 2}, WeaponCase{"shotgun_pickup.json", 3},
                                           WeaponCase{"rpg_pickup.json", 3}));

// One visitor and what it may collect. A coin needs only the "Player" tag on the collider's
// object, while a pistol also needs an inventory on the root.
struct OwnTagCase {
  const char* name;
  const char* rootTag;
  const char* partTag;
  bool rootInventory;
  bool coinTaken;
  bool pistolTaken;
};

class PickupTagTest : public PickupTest, public ::testing::WithParamInterface<OwnTagCase> {};

// Pickups look at the tag of the collider's own object; the inventory comes from its root.
TEST_P(PickupTagTest, OnlyACollidersOwnPlayerTagCollects) {
  const OwnTagCase& c = GetParam();
  LoadGame();
  GameObject* visitor = Visitor(c.rootTag, c.partTag, c.rootInventory);
  Ref<GameObject> coin(&Spawn("coin_pickup.json").gameObject());
  Ref<GameObject> pistol(&Spawn("pistol_pickup.json", {0, 1, -6}).gameObject());
  Touch(*visitor, kSpot);
  Touch(*visitor, {0, 1, -6});
  // A Ref to a destroyed object is false, so !coin means that the coin was taken.
  EXPECT_EQ(!coin, c.coinTaken);
  EXPECT_EQ(Manager().coins, c.coinTaken ? 1 : 0);
  // Without an inventory the pistol stays in the scene, with no list entry, no weaponPicked and no
  // sound, although the same visitor does take the coin.
  EXPECT_EQ(!pistol, c.pistolTaken);
  EXPECT_EQ(Manager().weaponsList.size(), c.pistolTaken ? 1u : 0u);
  EXPECT_EQ(Manager().weaponPicked, c.pistolTaken);
  EXPECT_EQ(Plays("weapon"), c.pistolTaken ? 1 : 0);
  // Read only when the pistol was taken, since the visitor may have no inventory to look at.
  if (c.pistolTaken) {
    EXPECT_EQ(visitor->GetComponent<WeaponInventory>()->CurrentItem(0)->index, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Visitors, PickupTagTest,
    ::testing::Values(OwnTagCase{"PlayerRootUntaggedCollider", "Player", "Untagged", true, false, false},
                      OwnTagCase{"PlayerColliderWithInventoryOnRoot", "Untagged", "Player", true, true, true},
                      OwnTagCase{"PlayerColliderWithoutInventory", "Untagged", "Player", false, true, false},
                      OwnTagCase{"Neither", "Enemy", "Enemy", true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PickupTest, AnUnknownKindIsRemovedWithoutAReward) {
  LoadGame();
  PickableItem& item = Spawn("coin_pickup.json");
  // Matches no reward, yet touching the pickup still removes it; coins, money, the weapon list and
  // the sounds stay untouched.
  item.itemType = static_cast<PickableItem::ItemType>(9);
  Ref<GameObject> object(&item.gameObject());
  Touch(Player(), kSpot);
  EXPECT_FALSE(object);
  EXPECT_EQ(Manager().coins, 0);
  EXPECT_EQ(Manager().money, 0);
  EXPECT_TRUE(Manager().weaponsList.empty());
  EXPECT_TRUE(t.audio().Plays().empty());
}

TEST_F(PickupTest, PickupsSpinAHundredDegreesASecondUnlessTold) {
  LoadGame();
  PickableItem& spinning = Spawn("coin_pickup.json", {20, 1, 20});
  PickableItem& still = Spawn("cash_pickup.json", {-20, 1, 20});
  still.rotate = false;
  t.Seconds(1);
  const Quat q = spinning.transform().GetRotation();
  // For a turn about the Y axis, q.y is sin(a/2) and q.w is cos(a/2), so twice their arctangent
  // gives the angle: 100 degrees after one second. The tolerance is one frame's turn at 60 frames
  // a second, about 1.67 degrees, plus 0.01 for rounding.
  EXPECT_NEAR(2.0f * std::atan2(q.y, q.w) * Mathf::Rad2Deg, 100.0f, 100.0f / 60.0f + 0.01f);
  // Zero x and z parts show that the spin is about the Y axis alone, which the angle formula above
  // relies on.
  EXPECT_NEAR(std::hypot(q.x, q.z), 0.0f, 1e-5f);
  EXPECT_EQ(still.transform().GetRotation(), Quat::Identity());
}

class ShopTriggerTest : public EconomyFixture {
 protected:
  // Adds a hidden button and a door to the game scene. The trigger box is 3 units wide around (0,
  // 1, 6), so it spans x from -1.5 to 1.5 and z from 4.5 to 7.5; the tests move the player to -200
  // to be well outside.
  void Load() {
    LoadGame();
    t.LoadJson(R"({"objects": [
      {"name": "EnterShop", "active": false},
      {"name": "ShopDoor", "position": [0, 1, 6], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [3, 3, 3]},
        {"type": "ShopTrigger", "enterShopButton": "EnterShop"}]}]})");
    t.Frames(1);
  }
  ShopTrigger& Trigger() { return *Named("ShopDoor").GetComponent<ShopTrigger>(); }
  static constexpr Vec3 kInside{0, 1, 6};
};

TEST_F(ShopTriggerTest, ThePlayersRootInTheVolumeShowsTheButtonAndLeavingHidesIt) {
  Load();
  GameObject& button = Named("EnterShop");
  // The player is kept inside, since leaving would hide the button before it could be checked.
  Touch(Player(), kInside, /*stay=*/true);
  EXPECT_TRUE(button.ActiveSelf());
  Player().transform().SetPosition({-200, 0, -200});
  t.Frames(3);
  EXPECT_FALSE(button.ActiveSelf());

  // A collider tagged "Player" whose root is not leaves the button as it is, either way.
  GameObject* stranger = Visitor("Untagged", "Player", false);
  Touch(*stranger, kInside);
  EXPECT_FALSE(button.ActiveSelf());
  // The button has to be showing before the stranger's second visit, or its leaving could not be
  // seen to hide it by mistake.
  Touch(Player(), kInside, /*stay=*/true);
  Touch(*stranger, kInside);
  EXPECT_TRUE(button.ActiveSelf());

  // The player's root with an untagged collider counts.
  Player().transform().SetPosition({-200, 0, -200});
  // The player's leaving hides the button first, so that its showing again below is due to the
  // limb alone.
  t.Frames(3);
  GameObject* limb = Visitor("Player", "Untagged", false);
  Touch(*limb, kInside, /*stay=*/true);
  EXPECT_TRUE(button.ActiveSelf());
}

TEST_F(ShopTriggerTest, PauseAndResumeTogglesItsOwnFlagWhateverTheGameManagerDid) {
  Load();
  // The flag starts as not paused, so the first call stops time and the calls then alternate.
  // After four of them it is back at its starting state.
  const float expected[] = {0, 1, 0, 1};
  for (float scale : expected) {
    Trigger().PauseAndResumeGame();
    EXPECT_EQ(t.world().TimeScale(), scale);
  }
  // The game manager's pause and resume leave the toggle where it was.
  Manager().Pause();
  Manager().ResumeGame();
  // With the flag still at not paused, this call stops time, as the first one did.
  EXPECT_TRUE(Trigger().CallMethod("PauseAndResumeGame"));
  EXPECT_EQ(t.world().TimeScale(), 0.0f);
  Manager().Pause();
  // The flag is at paused from the call above, so this call sets the scale back to 1 even though
  // the game manager has just paused too.
  Trigger().PauseAndResumeGame();
  EXPECT_EQ(t.world().TimeScale(), 1.0f);
}

}  // namespace
