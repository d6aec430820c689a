// The shop screen in the game and in the menu: stat levels bought to the top, money and the
// confirmation flow, owned weapons, the questions, the saved levels and the weapons equipped
// 1.15 s after the in-game shop starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/SaveKeys.h"
#include "tests/economy/EconomyFixture.h"

namespace {

// Drives the shop screen in scenes built from JSON text and checks the labels, bars, money, saved
// values and sounds that result. A test writes its saved values first and then loads the in-game
// or the menu shop, since the screen shows those values as soon as it has started. Purchases go
// through the panel's registered methods in two steps, a buy button that opens the question and
// then the yes. The parameterised suites share this fixture, and the last one registers both shops
// as scenes, so that a purchase can be followed from the menu into the game through the saved
// values.
class ShopPanelTest : public EconomyFixture {
 protected:
  /// The in-game shop with the game scene around it, started.
  void LoadInGame(const std::string& stats = "") {
    // The game scene is loaded before the shop, so the manager and inventory objects exist when
    // the shop starts in the frame below.
    t.LoadJson(EconomyScene::kGame, "game.json");
    t.LoadJson(EconomyScene::Shop("InGame", stats), "shop.json");
    t.Frames(1);
  }
  /// The menu shop alone (the menu scene has no game manager and no sound manager), started.
  void LoadMenu() {
    t.LoadJson(EconomyScene::Shop("InMenu"), "menu.json");
    t.Frames(1);
  }
  // A scene must be loaded before this is called, because the component found is dereferenced at
  // once.
  ShopPanel& Panel() { return *Named("Panel").GetComponent<ShopPanel>(); }
  ValueBar& Bar(const std::string& name) { return *Named(name).GetComponent<ValueBar>(); }
  // The default of -1 tells money that was never saved from a saved balance of 0.
  int StoredMoney() { return t.prefs().GetInt(SaveKeys::Money, -1); }
  /// Presses a buy button (by its registered name) and then the dialog's yes.
  void Buy(const std::string& button, const std::string& item = "") {
    // An empty item selects the call without an argument, as the stat buttons need; weapon buttons
    // pass the weapon's name. A failed ASSERT leaves only this helper, so the calling test goes on
    // to its own checks.
    if (item.empty())
      ASSERT_TRUE(Panel().CallMethod(button));
    else
      ASSERT_TRUE(Panel().CallMethod(button, item));
    ASSERT_TRUE(Panel().CallMethod("AddValueYesClicked"));
  }
};

// One stat with its expected course. The three vectors run in parallel: entry i belongs to
// purchase i + 1, so for health the first purchase costs 500 and leaves the label at 800$, the
// price of the next level.
struct StatCase {
  const char* name;
  const char* button;
  std::string_view key;
  const char* priceLabel;
  const char* valueLabel;
  const char* bar;
  std::vector<int> prices;             // of the levels bought, in turn
  std::vector<std::string> labels;     // price label after each purchase
  std::vector<std::string> values;     // value label after each purchase
};

class ShopStatTest : public ShopPanelTest, public ::testing::WithParamInterface<StatCase> {};

TEST_P(ShopStatTest, AStatIsBoughtLevelByLevelUntilItReadsFull) {
  const StatCase& c = GetParam();
  // Enough for each whole row, so money never stops a purchase: health costs 500 + 800 + 1200 =
  // 2500 and leaves 7500.
  t.prefs().SetInt(SaveKeys::Money, 10000);
  LoadInGame();
  int money = 10000;
  for (size_t i = 0; i < c.prices.size(); ++i) {
    SCOPED_TRACE(i);
    Buy(c.button);
    money -= c.prices[i];
    // The balance is compared in the running manager and in the saved values, because a purchase
    // must update both.
    EXPECT_EQ(Manager().money, money);
    EXPECT_EQ(StoredMoney(), money);
    // The saved level equals the number of purchases made, as the stat starts at level 0 with
    // nothing saved.
    EXPECT_EQ(t.prefs().GetInt(c.key, -1), static_cast<int>(i) + 1);
    EXPECT_EQ(Text(c.priceLabel).text, c.labels[i]);
    EXPECT_EQ(Text(c.valueLabel).text, c.values[i]);
    // The bar stands at 10 for level 0 and grows by 12 a level, which gives 22, 34 and 46 for the
    // three health purchases.
    EXPECT_EQ(Bar(c.bar).GetCurrentValue(), 10.0f + 12.0f * static_cast<float>(i + 1));
    EXPECT_FALSE(Shown("ConfirmPurchase"));
    // The count runs over the whole test, so one more sound is expected for each purchase.
    EXPECT_EQ(Plays("cash"), static_cast<int>(i) + 1);
  }
  // Full: the button shows nothing, and a yes on the stale dialog buys nothing.
  Panel().confirmationText->text = "before";
  // The marker text set above would be overwritten if the button of a full stat still wrote a
  // question. Buy also sends the yes, which must leave money and level as they were.
  Buy(c.button);
  EXPECT_FALSE(Shown("ConfirmPurchase"));
  EXPECT_EQ(Panel().confirmationText->text, "before");
  EXPECT_EQ(Manager().money, money);
  EXPECT_EQ(t.prefs().GetInt(c.key, -1), static_cast<int>(c.prices.size()));
  EXPECT_EQ(Text(c.priceLabel).text, "FULL");
}

// The last label of each row has to be FULL, as the loop buys up to the top level. The lambda
// takes the test's name from the row, so names must be unique and made of characters that gtest
// accepts.
INSTANTIATE_TEST_SUITE_P(
    Stats, ShopStatTest,
    ::testing::Values(
        StatCase{"Health", "AddHealth", SaveKeys::HealthLevel, "HealthPrice", "MaxHealth", "HealthBar",
                 {500, 800, 1200}, {"800$", "1200$", "FULL"}, {"Health: 120", "Health: 150", "Health: 200"}},
        StatCase{"Armor", "AddArmor", SaveKeys::ArmorLevel, "ArmorPrice", "Armor", "ArmorBar",
                 {250, 450}, {"450$", "FULL"}, {"Armor: 5", "Armor: 10"}},
        StatCase{"Strenght", "AddStrenght", SaveKeys::StrenghtLevel, "StrenghtPrice", "Strenght", "StrenghtBar",
                 {700}, {"FULL"}, {"Strenght: 15"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopPanelTest, TheScreenOpensWithValuesPricesAndLabels) {
  // Only this weapon is saved as owned, so the other three labels must still show their prices.
  t.prefs().SetInt(SaveKeys::Riffle, 1);
  LoadInGame();
  EXPECT_EQ(Text("MaxHealth").text, "Health: 100");
  EXPECT_EQ(Text("Armor").text, "Armor: 0");
  EXPECT_EQ(Text("Strenght").text, "Strenght: 10");
  EXPECT_EQ(Text("HealthPrice").text, "500$");
  EXPECT_EQ(Text("ArmorPrice").text, "250$");
  EXPECT_EQ(Text("StrenghtPrice").text, "700$");
  EXPECT_EQ(Text("RifflePrice").text, "Owned");
  EXPECT_EQ(Text("SniperPrice").text, "600$");
  EXPECT_EQ(Text("ShotgunPrice").text, "300$");
  EXPECT_EQ(Text("PistolPrice").text, "150$");
  // The label reads Owned, yet the price field keeps the number loaded with the scene.
  EXPECT_EQ(Panel().rifflePrice, 400);
  for (const char* bar : {"HealthBar", "ArmorBar", "StrenghtBar"}) EXPECT_EQ(Bar(bar).GetCurrentValue(), 10.0f) << bar;
}

// Prices follow the records' positions (0 health, 1 armor, 2 strength); values follow statType.
TEST_F(ShopPanelTest, PricesGoByPositionAndValuesByStatType) {
  // Strength and armor have swapped places here. Position 1 now holds 700, so the armor price
  // label reads 700$, while the armor value is looked up by type and gives 3 from the last record.
  LoadInGame(R"(
      {"statType": "Health", "statLevel": [{"price": 0, "value": 100}, {"price": 500, "value": 120}]},
      {"statType": "Strenght", "statLevel": [{"price": 0, "value": 10}, {"price": 700, "value": 15}]},
      {"statType": "Armor", "statLevel": [{"price": 0, "value": 3}, {"price": 250, "value": 5}]})");
  EXPECT_EQ(Text("ArmorPrice").text, "700$");
  EXPECT_EQ(Text("StrenghtPrice").text, "250$");
  EXPECT_EQ(Text("Armor").text, "Armor: 3");
  EXPECT_EQ(Text("Strenght").text, "Strenght: 10");
  // The question must quote the same price by position that the label shows, not the 250 of the
  // armor record.
  Panel().AddArmor();
  EXPECT_EQ(Text("Question").text, "Purchase extra armor for 700$");
}

// An empty item marks a stat button, which is called without an argument.
struct QuestionCase {
  const char* button;
  const char* item;
  const char* question;
  int price;
};

TEST_F(ShopPanelTest, StatQuestionsEndInDollarAndWeaponQuestionsInDollarQuestionMark) {
  LoadInGame();
  const QuestionCase cases[] = {
      {"AddHealth", "", "Purchase extra health for 500$", 500},
      {"AddArmor", "", "Purchase extra armor for 250$", 250},
      {"AddStrenght", "", "Purchase extra strenght for 700$", 700},
      {"PurchaseItemClicked", "Riffle", "Purchase assault riffle for 400$?", 400},
      {"PurchaseItemClicked", "Sniper", "Purchase sniper riffle for 600$?", 600},
      {"PurchaseItemClicked", "Shotgun", "Purchase shotgun for 300$?", 300},
      {"PurchaseItemClicked", "Pistol", "Purchase pistol for 150$?", 150},
  };
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.question);
    // The dialog is closed before each case. Otherwise it would still be open from the case
    // before, and the check that it is shown would prove nothing.
    UiElements::Hide("ConfirmPurchase", "My UI");
    // The test on the first character is false for an empty string, which picks the call without
    // an argument.
    ASSERT_TRUE(*c.item ? Panel().CallMethod(c.button, std::string(c.item)) : Panel().CallMethod(c.button));
    EXPECT_TRUE(Shown("ConfirmPurchase"));
    EXPECT_EQ(Text("Question").text, c.question);
    // The price is already set when the question opens, before any yes.
    EXPECT_EQ(Panel().currentPrice, c.price);
  }
}

TEST_F(ShopPanelTest, AnUnknownWeaponNameWarnsAndShowsNoDialog) {
  LoadInGame();
  // Names are matched exactly: the accepted spelling is Riffle, so this one counts as unknown.
  Panel().PurchaseItemClicked("Rifle");
  EXPECT_TRUE(t.log().Contains(LogLevel::Warning, "Incorrect item name"));
  EXPECT_FALSE(Shown("ConfirmPurchase"));
  // The adding step checks the name by itself, so calling it directly must also leave the weapon
  // list and the sounds untouched.
  Panel().AddItem("rpg");
  EXPECT_TRUE(Manager().weaponsList.empty());
  EXPECT_EQ(Plays("weapon"), 0);
  const auto warnings = t.log().Messages(LogLevel::Warning);
  // Two warnings are expected, one from the button and one from the direct call.
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Incorrect item name"), 2);
}

TEST_F(ShopPanelTest, AnOwnedWeaponReadsOwnedAndItsButtonShowsNoDialog) {
  t.prefs().SetInt(SaveKeys::Sniper, 1);
  // Far more than the sniper's 600, so it is ownership and not a lack of money that keeps the
  // dialog closed.
  t.prefs().SetInt(SaveKeys::Money, 5000);
  LoadInGame();
  EXPECT_EQ(Text("SniperPrice").text, "Owned");
  Panel().PurchaseItemClicked("Sniper");
  EXPECT_FALSE(Shown("ConfirmPurchase"));
  EXPECT_EQ(Text("Question").text, "");
}

// The name serves three times: as the button's argument, as the key of the saved ownership and as
// the test's name. The index is the number expected both in the inventory and in the manager's
// list.
struct WeaponBuyCase {
  const char* name;
  int index;
  int price;
  const char* label;
};

class ShopWeaponTest : public ShopPanelTest, public ::testing::WithParamInterface<WeaponBuyCase> {};

TEST_P(ShopWeaponTest, BuyingInTheGameEquipsAtOnceAndAppendsTheIndex) {
  const WeaponBuyCase& c = GetParam();
  // Covers the dearest weapon, the sniper at 600, which leaves 400.
  t.prefs().SetInt(SaveKeys::Money, 1000);
  LoadInGame();
  Buy("PurchaseItemClicked", c.name);
  EXPECT_EQ(Manager().money, 1000 - c.price);
  EXPECT_EQ(StoredMoney(), 1000 - c.price);
  EXPECT_EQ(Plays("weapon"), 1);
  // An ASSERT is needed here because the next line dereferences the item.
  ASSERT_NE(Inventory().CurrentItem(0), nullptr);
  EXPECT_EQ(Inventory().CurrentItem(0)->index, c.index);
  EXPECT_EQ(Manager().weaponsList, std::vector<int>{c.index});
  // Ownership is saved as 1 under the weapon's own name.
  EXPECT_EQ(t.prefs().GetInt(c.name, 0), 1);
  EXPECT_EQ(Text(c.label).text, "Owned");
  EXPECT_FALSE(Shown("ConfirmPurchase"));
}

INSTANTIATE_TEST_SUITE_P(Weapons, ShopWeaponTest,
                         ::testing::Values(WeaponBuyCase{"Pistol", 0, 150, "PistolPrice"},
                                           WeaponBuyCase{"Riffle", 1, 400, "RifflePrice"},
                                           WeaponBuyCase{"Sniper", 2, 600, "SniperPrice"},
                                           WeaponBuyCase{"Shotgun", 3, 300, "ShotgunPrice"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MoneyCase {
  const char* name;
  bool inMenu;
  int money;
  bool bought;
};

class ShopMoneyTest : public ShopPanelTest, public ::testing::WithParamInterface<MoneyCase> {};

// The first health level costs 500, so 500 is the smallest balance that buys it, leaving 0, and
// 499 is the largest that does not.
TEST_P(ShopMoneyTest, MoneyEqualToThePriceSufficesAndLessShowsNotEnoughCash) {
  const MoneyCase& c = GetParam();
  t.prefs().SetInt(SaveKeys::Money, c.money);
  if (c.inMenu)
    LoadMenu();
  else
    LoadInGame();
  Panel().AddHealth();
  Panel().AddValueYesClicked();
  const int left = c.bought ? c.money - 500 : c.money;
  EXPECT_EQ(StoredMoney(), left);
  // The menu scene has no game manager to ask, so the balance is read from its money label
  // instead.
  if (c.inMenu) {
    EXPECT_EQ(Text("MenuMoney").text, std::to_string(left) + "$");
  } else {
    EXPECT_EQ(Manager().money, left);
  }
  EXPECT_EQ(Shown("NotEnoughCash"), !c.bought);
  // The question closes after a refused purchase too, leaving just the notice.
  EXPECT_FALSE(Shown("ConfirmPurchase"));
  // After a refusal the key must still be absent, hence -1 and not 0.
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::HealthLevel, -1), c.bought ? 1 : -1);
  EXPECT_EQ(Text("HealthPrice").text, c.bought ? "800$" : "500$");
}

INSTANTIATE_TEST_SUITE_P(Money, ShopMoneyTest,
                         ::testing::Values(MoneyCase{"InGameExact", false, 500, true},
                                           MoneyCase{"InGameShort", false, 499, false},
                                           MoneyCase{"InMenuExact", true, 500, true},
                                           MoneyCase{"InMenuShort", true, 499, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SavedLevelCase {
  const char* name;
  bool inMenu;
  int stored;
  const char* value;
  const char* price;
  float bar;
};

class ShopSavedLevelTest : public ShopPanelTest, public ::testing::WithParamInterface<SavedLevelCase> {};

// Both shops read the saved levels; one beyond the table is the last level, a negative one 0.
TEST_P(ShopSavedLevelTest, SavedLevelsAreShownAndKeptInsideTheTable) {
  const SavedLevelCase& c = GetParam();
  t.prefs().SetInt(SaveKeys::HealthLevel, c.stored);
  if (c.inMenu)
    LoadMenu();
  else
    LoadInGame();
  EXPECT_EQ(Text("MaxHealth").text, c.value);
  EXPECT_EQ(Text("HealthPrice").text, c.price);
  EXPECT_EQ(Bar("HealthBar").GetCurrentValue(), c.bar);
}

// The bar shows which level was used, at 10 + 12 per level: a saved 2 gives 34, 7 and 9 are held
// at level 3 and give 46, and -2 is raised to 0 and gives 10. The price shown is that of the next
// level, 1200$ at level 2.
INSTANTIATE_TEST_SUITE_P(Levels, ShopSavedLevelTest,
                         ::testing::Values(SavedLevelCase{"InGameTwo", false, 2, "Health: 150", "1200$", 34},
                                           SavedLevelCase{"InMenuTwo", true, 2, "Health: 150", "1200$", 34},
                                           SavedLevelCase{"BeyondTheTable", false, 7, "Health: 200", "FULL", 46},
                                           SavedLevelCase{"InMenuBeyond", true, 9, "Health: 200", "FULL", 46},
                                           SavedLevelCase{"Negative", false, -2, "Health: 100", "500$", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopPanelTest, AMenuPurchaseRaisesTheSavedLevelAndNeverLowersIt) {
  // Starting from level 2 the purchase must save 3 and cost 1200, leaving 300 of 1500. A menu shop
  // that counted from 0 would save 1 and lower the level.
  t.prefs().SetInt(SaveKeys::HealthLevel, 2);
  t.prefs().SetInt(SaveKeys::Money, 1500);
  LoadMenu();
  Buy("AddHealth");
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::HealthLevel, -1), 3);
  EXPECT_EQ(StoredMoney(), 300);
  EXPECT_EQ(Text("HealthPrice").text, "FULL");
  EXPECT_EQ(Bar("HealthBar").GetCurrentValue(), 46.0f);
}

// Registers the menu shop as scene 0 and the game with its shop as scene 1. The world is replaced
// between them, so what the game knows of a menu purchase comes from the saved values.
class ShopAcrossScenesTest : public ShopPanelTest {
 protected:
  ShopAcrossScenesTest() {
    t.world().RegisterScene(0, [](World& w) { w.LoadObjectsFromText(EconomyScene::Shop("InMenu"), "menu.json"); });
    t.world().RegisterScene(1, [](World& w) {
      w.LoadObjectsFromText(EconomyScene::kGame, "game.json");
      w.LoadObjectsFromText(EconomyScene::Shop("InGame"), "shop.json");
    });
  }
  // The frame after the load lets the new scene start, so the wait before equipping is already
  // running when this returns.
  void EnterGame() {
    t.world().LoadScene(1);
    t.Frames(1);
  }
};

TEST_F(ShopAcrossScenesTest, AMenuPurchaseOnlyMarksOwnedAndTheGameEquipsItAfterOnePointOneFiveSeconds) {
  t.prefs().SetInt(SaveKeys::Money, 500);
  t.world().LoadSceneNow(0);
  t.Frames(1);
  EXPECT_EQ(Text("MenuMoney").text, "500$");
  Buy("PurchaseItemClicked", "Shotgun");
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::Shotgun, 0), 1);
  EXPECT_EQ(StoredMoney(), 200);
  EXPECT_EQ(Text("MenuMoney").text, "200$");
  EXPECT_EQ(Text("ShotgunPrice").text, "Owned");
  // Buying in the menu makes no sound, as that scene has no sound manager.
  EXPECT_TRUE(t.audio().Plays().empty());

  EnterGame();
  // With the frame run on entering, about 1.12 s have passed, still short of 1.15 s. The further
  // 0.1 s below brings it to about 1.22 s.
  t.Seconds(1.1);
  EXPECT_TRUE(Manager().weaponsList.empty());
  EXPECT_EQ(Inventory().CurrentItem(0), nullptr);
  t.Seconds(0.1);
  EXPECT_EQ(Manager().weaponsList, std::vector<int>{3});
  ASSERT_NE(Inventory().CurrentItem(0), nullptr);
  EXPECT_EQ(Inventory().CurrentItem(0)->index, 3);
  EXPECT_EQ(Plays("weapon"), 1);
  // The game opens with the balance the menu left, 500 - 300 = 200; equipping an owned weapon
  // costs nothing.
  EXPECT_EQ(Manager().money, 200);
}

TEST_F(ShopAcrossScenesTest, AllFourOwnedAreEquippedInTheOrderRiffleSniperShotgunPistol) {
  for (std::string_view key : {SaveKeys::Riffle, SaveKeys::Sniper, SaveKeys::Shotgun, SaveKeys::Pistol})
    t.prefs().SetInt(key, 1);
  EnterGame();
  t.Seconds(1.1);
  EXPECT_EQ(Plays("weapon"), 0);
  t.Seconds(0.1);
  EXPECT_EQ(Plays("weapon"), 4);
  // The list keeps the order of equipping, by index, and not ascending order: the pistol, index 0,
  // comes last.
  EXPECT_EQ(Manager().weaponsList, (std::vector<int>{1, 2, 3, 0}));
  // Each weapon equipped takes the place of the one before it, so the slot ends up with the
  // pistol.
  EXPECT_EQ(Inventory().CurrentItem(0)->index, 0);
}

}  // namespace
