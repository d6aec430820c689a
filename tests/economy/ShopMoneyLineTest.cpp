// The shops' money line in the shipped scenes: it shows the player's money when the shop opens
// and follows each purchase and each pickup while the shop is up.

#include <gtest/gtest.h>

#include <string>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "platform/ui/UiText.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

class ShopMoneyLineTest : public ShippedSceneFixture {
 protected:
  std::string MoneyLine(int scene) {
    GameObject& shop = Named(scene == kMenu ? "Shop" : "InGameShop");
    return shop.transform().Find("Money")->gameObject().GetComponent<UiText>()->text;
  }
};

TEST_F(ShopMoneyLineTest, TheMoneyLineShowsThePlayersMoneyAndFollowsPurchasesAndPickups) {
  struct Case {
    const char* what;
    int scene;
  } cases[] = {{"menu shop", kMenu}, {"in-game shop", kGame}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t.prefs().SetInt(SaveKeys::Graphics, 0);
    t.prefs().SetInt(SaveKeys::Money, 2000);
    t.prefs().SetInt(SaveKeys::HealthLevel, 0);
    Open(c.scene);
    if (c.scene == kGame) {
      t.Seconds(1.5);
      CloseInterstitial();
      Touch(Player(), Named("Shop Entrance").transform().GetPosition(), true);
      ASSERT_TRUE(Named("ShopMenu").ActiveSelf());
    } else {
      t.Seconds(0.5);
    }
    t.Frames(1);
    EXPECT_EQ(MoneyLine(c.scene), "2000$") << "when the shop opens";
    Press("BuyHealth");
    Press("ConfirmYes");
    t.Frames(1);
    EXPECT_EQ(MoneyLine(c.scene), "1600$") << "after buying health for 400$";
    if (c.scene == kGame) {
      GameManager::instance->AddMoney(50);  // a pickup while the shop is up
      t.Frames(1);
      EXPECT_EQ(MoneyLine(c.scene), "1650$") << "after a pickup";
    }
  }
}

}  // namespace
