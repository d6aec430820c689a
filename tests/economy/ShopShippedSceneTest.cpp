// The shop's confirmation in the shipped scenes: while the question is open the buttons behind
// it do not reach the shop, and a yes buys exactly what the question names, whatever buy
// button was pressed before (one that stopped early included).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/SaveKeys.h"
#include "economy/ShopPanel.h"
#include "platform/ui/UiText.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

struct PurchaseCase {
  const char* what;
  int scene;
  int money;
  int healthLevel;  // saved before the scene opens
  bool rifleOwned;
  bool byCode;                      // the shop's methods called directly, not its buttons
  std::vector<const char*> presses;  // buttons (or, by code, "Health", "Rifle", "Sniper"), then the yes
  const char* question;              // the dialog's question before the yes
  int moneyAfter;
  int healthLevelAfter;
  std::vector<const char*> ownedAfter;
  friend void PrintTo(const PurchaseCase& c, std::ostream* os) { *os << c.what; }
};

class ShopShippedSceneTest : public ShippedSceneFixture, public ::testing::WithParamInterface<PurchaseCase> {
 protected:
  /// Opens the scene's shop screen: the menu's main screen, or the game's shop entrance.
  void OpenShop(int scene) {
    Open(scene);
    if (scene == kMenu) {
      t.Seconds(0.5);  // a graphics level is saved: the main screen follows
      ASSERT_TRUE(Shown("Main Menu"));
      return;
    }
    t.Seconds(1.5);  // owned weapons are equipped 1.15 s after the shop starts
    CloseInterstitial();
    Touch(Player(), Named("Shop Entrance").transform().GetPosition(), true);
    ASSERT_TRUE(Named("ShopMenu").ActiveSelf()) << "the shop entrance opens the shop's buttons";
  }
  ShopPanel& Panel(int scene) {
    return *Named(scene == kMenu ? "Shop" : "InGameShop").GetComponent<ShopPanel>();
  }
  void CallShop(int scene, const std::string& what) {
    ShopPanel& p = Panel(scene);
    bool called = false;
    if (what == "Health") called = p.CallMethod("AddHealth");
    if (what == "Rifle") called = p.CallMethod("PurchaseItemClicked", std::string("Riffle"));
    if (what == "Sniper") called = p.CallMethod("PurchaseItemClicked", std::string("Sniper"));
    if (what == "Yes") called = p.CallMethod("AddValueYesClicked");
    EXPECT_TRUE(called) << what;
  }
};

TEST_P(ShopShippedSceneTest, AYesBuysWhatTheQuestionNames) {
  const PurchaseCase& c = GetParam();
  t.prefs().SetInt(SaveKeys::Graphics, 0);
  t.prefs().SetInt(SaveKeys::Money, c.money);
  t.prefs().SetInt(SaveKeys::HealthLevel, c.healthLevel);
  t.prefs().SetInt(SaveKeys::Riffle, c.rifleOwned ? 1 : 0);
  OpenShop(c.scene);
  const auto rifles = [&] {
    if (c.scene == kMenu) return 0L;
    const std::vector<int>& list = Manager().weaponsList;
    return static_cast<long>(std::count(list.begin(), list.end(), 1));
  };
  const long riflesBefore = rifles();

  for (size_t i = 0; i + 1 < c.presses.size(); ++i) {
    if (c.byCode)
      CallShop(c.scene, c.presses[i]);
    else
      Press(c.presses[i]);
  }
  EXPECT_TRUE(Shown("ConfirmPurchase"));
  EXPECT_EQ(Named("ConfirmPurchase").transform().Find("Question")->gameObject().GetComponent<UiText>()->text,
            c.question);
  if (c.byCode)
    CallShop(c.scene, c.presses.back());
  else
    Press(c.presses.back());

  EXPECT_FALSE(Shown("ConfirmPurchase"));
  EXPECT_FALSE(Shown("NotEnoughCash"));
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::Money, -1), c.moneyAfter);
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::HealthLevel, -1), c.healthLevelAfter);
  for (std::string_view key : {SaveKeys::Riffle, SaveKeys::Sniper}) {
    const bool owned = std::find_if(c.ownedAfter.begin(), c.ownedAfter.end(),
                                    [&](const char* k) { return k == key; }) != c.ownedAfter.end();
    EXPECT_EQ(t.prefs().GetInt(key, 0), owned ? 1 : 0) << key;
  }
  // A rifle owned before is not equipped and listed a second time.
  if (c.rifleOwned) {
    EXPECT_EQ(rifles(), riflesBefore);
  }
}

// Shipped prices: health 400 for level 1, rifle 1500, sniper 2500.
const PurchaseCase kPurchases[] = {
    {"game: health, then the owned rifle behind the question", 1, 1000, 0, true, false,
     {"BuyHealth", "BuyRifle", "ConfirmYes"}, "Purchase extra health for 400$", 600, 1, {"Riffle"}},
    {"game: the rifle, then health behind the question", 1, 2000, 0, false, false,
     {"BuyRifle", "BuyHealth", "ConfirmYes"}, "Purchase assault riffle for 1500$?", 500, 0, {"Riffle"}},
    {"menu: health, then the owned rifle behind the question", 0, 1000, 0, true, false,
     {"BuyHealth", "BuyRifle", "ConfirmYes"}, "Purchase extra health for 400$", 600, 1, {"Riffle"}},
    {"menu: the rifle, then health behind the question", 0, 2000, 0, false, false,
     {"BuyRifle", "BuyHealth", "ConfirmYes"}, "Purchase assault riffle for 1500$?", 500, 0, {"Riffle"}},
    // Called from code the shop itself keeps the pending purchase of the open question.
    {"game code: health, then the owned rifle", 1, 1000, 0, true, true, {"Health", "Rifle", "Yes"},
     "Purchase extra health for 400$", 600, 1, {"Riffle"}},
    {"game code: the sniper, then full health", 1, 3000, 3, false, true, {"Sniper", "Health", "Yes"},
     "Purchase sniper riffle for 2500$?", 500, 3, {"Sniper"}},
    {"menu code: the sniper, then full health", 0, 3000, 3, false, true, {"Sniper", "Health", "Yes"},
     "Purchase sniper riffle for 2500$?", 500, 3, {"Sniper"}},
};

INSTANTIATE_TEST_SUITE_P(Orders, ShopShippedSceneTest, ::testing::ValuesIn(kPurchases));

}  // namespace
