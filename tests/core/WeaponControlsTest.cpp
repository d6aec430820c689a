// The HUD weapon controls as on-screen buttons call them (equip by index, next weapon, unarm,
// remove weapons) and the HUD icon that follows the equipped item 0.3 s later once the scene
// has initialised.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/core/GameManagerFixture.h"

namespace game_test {
namespace {

class WeaponControlsTest : public GameSceneTest {
 protected:
  void SetUp() override {
    Open();
    RunUntil(0.6);
  }
  /// Names of the items in the slots of area 0 ("-" for none).
  std::string Slots() {
    std::string s;
    for (const EquipSlot& slot : Inventory().GetEquipArea(0)->validSlots) s += (slot.item ? slot.item->name : "-") + " ";
    return s;
  }
};

class AddItemTest : public WeaponControlsTest, public ::testing::WithParamInterface<int> {};

TEST_P(AddItemTest, EquipsItemIThroughSlotIOfEquipPointOnesArea) {
  const int i = GetParam();
  ASSERT_TRUE(gm().CallMethod("AddItem", i));

  EXPECT_TRUE(t.log().Contains(LogLevel::Info, "Equip Item " + std::to_string(i)));
  EquipArea& area = *Inventory().EquipPointArea(1);
  EXPECT_EQ(area.validSlots[static_cast<size_t>(i)].item, &ItemAt(i));
  EXPECT_EQ(area.selectedSlot, i);
  EXPECT_EQ(area.currentItem, &ItemAt(i));
  EXPECT_EQ(Inventory().HeldWeapon(), &ItemAt(i));
}

INSTANTIATE_TEST_SUITE_P(Indices, AddItemTest, ::testing::Values(Item::Pistol, Item::Rifle, Item::Sniper, Item::Shotgun));

struct NextCase {
  const char* name;
  std::vector<int> carried;
  /// Drawn in the left hand (area 1) before the first press, or -1.
  int leftHand;
  /// The item each press equips ("" for none).
  std::vector<std::string> presses;
  friend void PrintTo(const NextCase& c, std::ostream* os) { *os << c.name; }
};

class NextWeaponTest : public WeaponControlsTest, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextWeaponTest, EachPressEquipsTheNextCarriedWeaponThroughSlotOneOrNothing) {
  const NextCase c = GetParam();
  for (int i : c.carried) Inventory().AutoEquip(i, 0, true);
  if (c.leftHand >= 0) Inventory().Equip(1, c.leftHand, true);
  std::vector<Equip> equips;
  RecordEquips(equips);

  for (size_t press = 0; press < c.presses.size(); ++press) {
    SCOPED_TRACE("press " + std::to_string(press + 1));
    equips.clear();
    InventoryItem* before = Drawn();
    ASSERT_TRUE(gm().CallMethod("NextWeapon"));
    if (c.presses[press].empty()) {
      EXPECT_TRUE(equips.empty());
      EXPECT_EQ(Drawn(), before);
    } else {
      ASSERT_EQ(equips.size(), 1u);
      EXPECT_EQ(equips[0].item, c.presses[press]);
      EXPECT_EQ(Drawn()->name, c.presses[press]);
      EXPECT_EQ(Inventory().EquipPointArea(1)->validSlots[1].item, Drawn());
    }
    EXPECT_EQ(Inventory().CurrentItem(1), nullptr) << "the left hand is emptied";
  }
  if (c.leftHand >= 0) {
    EXPECT_FALSE(ItemAt(c.leftHand).inEquipArea);
  }
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 0u);
}

// The cursor counts carried weapons but indexes the whole list, and each equip writes slot 1,
// dropping what was there.
INSTANTIATE_TEST_SUITE_P(
    Carried, NextWeaponTest,
    ::testing::Values(NextCase{"PistolAndRifle", {Item::Pistol, Item::Rifle}, -1, {"Rifle", "Pistol", "Pistol"}},
                      NextCase{"SkipsOneNotCarried", {Item::Pistol, Item::Sniper, Item::Shotgun}, -1, {"Sniper", "Pistol", "Pistol"}},
                      NextCase{"LeftHandEmptied", {Item::Rifle}, Item::Pistol, {"Rifle"}},
                      NextCase{"OneNotAmongTheFirst", {Item::Shotgun}, -1, {"", ""}},
                      NextCase{"TwoNotAmongTheFirst", {Item::Sniper, Item::Shotgun}, -1, {""}},
                      NextCase{"NothingCarried", {}, -1, {""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeaponControlsTest, UnarmPutsEveryAreasItemAwayAndRemoveWeaponsEmptiesTheRightHandsSlots) {
  Inventory().AutoEquip(Item::Rifle, 0, true);
  Inventory().AutoEquip(Item::Sniper, 0, true);
  Inventory().Equip(2, Item::Shotgun, true);
  RunUntil(1.5);
  ASSERT_EQ(Icon(), SpriteNamed("shotgunIcon"));

  ASSERT_TRUE(gm().CallMethod("Unarm"));
  for (int area = 0; area < 4; ++area) EXPECT_EQ(Inventory().CurrentItem(area), nullptr) << area;
  EXPECT_EQ(Slots(), "Rifle Sniper - - ") << "put away, still carried";
  EXPECT_TRUE(ItemAt(Item::Shotgun).inEquipArea);
  EXPECT_EQ(Icon(), SpriteNamed("unarmed"));

  ASSERT_TRUE(gm().CallMethod("RemoveWeapons"));
  EXPECT_EQ(Slots(), "- - - - ");
  EXPECT_TRUE(ItemAt(Item::Shotgun).inEquipArea) << "only area 0 is emptied";
}

// Which changes play the weapon swap (not immediate) and which put a weapon away at once:
// unarming is immediate; removing, the menu's reward and the kept weapons are not.
TEST_F(WeaponControlsTest, UnarmIsImmediateWhileRemovingRewardingAndKeptWeaponsPlayTheSwap) {
  struct Case {
    const char* what;
    double at;  // seconds after the start when the change has just happened
    bool swapping;
  };
  // The buttons, in the scene the fixture opened (nothing is stored for its start-up steps).
  const Case buttons[] = {{"Unarm", 0, false}, {"RemoveWeapons", 0, true}};
  double now = 0.6;
  for (const Case& c : buttons) {
    Inventory().AutoEquip(Item::Rifle, 0, true);  // drawn, no swap
    RunUntil(now += 1);
    ASSERT_FALSE(Inventory().IsSwapping());
    ASSERT_TRUE(gm().CallMethod(c.what));
    EXPECT_EQ(Inventory().IsSwapping(), c.swapping) << c.what;
  }

  // The reward (1 s) and the kept list (1.1 s) come from the store, each in a scene of its own.
  const Case stored[] = {{"the menu's reward", 1.02, true}, {"the kept weapons", 1.12, true}};
  for (const Case& c : stored) {
    const bool reward = c.at < 1.1;
    if (reward)
      store.Set(SaveKeys::Reward, Item::Sniper);
    else
      gm().SaveWeapons({Item::Shotgun}, SaveKeys::Weapons);
    Open();
    RunUntil(c.at);
    EXPECT_TRUE(ItemAt(reward ? Item::Sniper : Item::Shotgun).inEquipArea) << c.what;
    EXPECT_EQ(Inventory().IsSwapping(), c.swapping) << c.what;
  }
}

struct IconCase {
  const char* name;
  double equipAt;
  double unequipAfter;  // seconds after the equip; negative: kept
  bool changes;
  friend void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }
};

class WeaponIconTest : public GameSceneTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(WeaponIconTest, TheIconFollowsAnEquipAfterThreeTenthsOfASecondOnceInitialised) {
  const IconCase c = GetParam();
  Open();
  const Sprite* before = Icon();
  RunUntil(c.equipAt);
  Inventory().AutoEquip(Item::Shotgun, 0, false);
  const double equippedAt = SinceStart();
  if (c.unequipAfter >= 0) {
    RunUntil(equippedAt + c.unequipAfter);
    Inventory().UnequipCurrent(0, false);
  }
  RunUntil(equippedAt + 0.27);
  EXPECT_EQ(Icon(), before);
  RunUntil(equippedAt + 0.33);
  EXPECT_EQ(Icon(), c.changes ? SpriteNamed("shotgunIcon") : before);
  RunUntil(equippedAt + 1.0);
  EXPECT_EQ(Icon(), c.changes ? SpriteNamed("shotgunIcon") : before) << "a later check changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Equips, WeaponIconTest,
                         ::testing::Values(IconCase{"BeforeInitialised", 0.2, -1, false}, IconCase{"AfterInitialised", 2.0, -1, true},
                                           IconCase{"UnequippedInBetween", 2.0, 0.1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameSceneTest, OnlyTheSecondEquipBeforeInitialisingLogsThePistolIcon) {
  Open();
  for (int i : {Item::Pistol, Item::Rifle, Item::Sniper}) Inventory().AutoEquip(i, 0, true);
  EXPECT_EQ(t.log().Messages(LogLevel::Info), std::vector<std::string>{"Set Pistol Icon"});
  EXPECT_EQ(gm().weaponEquipCounter, 3);
}

}  // namespace
}  // namespace game_test
