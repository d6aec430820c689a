// The question panels of both shipped scenes are modal: while one is shown, a control behind
// it does not fire (the press is dropped with a debug line naming the panel), and the panel's
// own answers still do.

#include <gtest/gtest.h>

#include <string>

#include "core/SaveKeys.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

class ModalPanelsShippedSceneTest : public ShippedSceneFixture {};

TEST_F(ModalPanelsShippedSceneTest, AShownQuestionDropsThePressesOfTheControlsBehindIt) {
  struct Case {
    int scene;
    const char* panel;
    const char* behind;  // a control outside the panel, shown while it is
    const char* answer;  // a control of the panel
  } cases[] = {
      {kGame, "Rewarded Weapon", "Pause", "NoThanks"},
      {kGame, "ConfirmPurchase", "Pause", "ConfirmNo"},
      {kGame, "NotEnoughCash", "Pause", "CashOk"},
      {kMenu, "Rewarded Weapon", "BuyHealth", "PlayWithoutReward"},
      {kMenu, "ConfirmPurchase", "BuyHealth", "ConfirmNo"},
      {kMenu, "NotEnoughCash", "BuyHealth", "CashOk"},
  };
  t.prefs().SetInt(SaveKeys::Graphics, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene == kGame ? "game: " : "menu: ") + c.panel);
    Open(c.scene);
    t.Seconds(1.5);
    CloseInterstitial();
    if (c.scene == kMenu) UiElements::Show("Main Menu", "My UI");
    UiElements::Show(c.panel, "My UI");
    t.log().Clear();
    Press(c.behind);
    EXPECT_TRUE(t.log().Contains(LogLevel::Debug, std::string("On-screen control '") + c.behind +
                                                      "' is behind the modal panel '" + c.panel + "': press dropped"));
    EXPECT_FALSE(Shown("PauseMenu"));
    EXPECT_FALSE(Shown("ConfirmPurchase") && std::string(c.panel) != "ConfirmPurchase") << "the buy button fired";
    Press(c.answer);
    EXPECT_FALSE(t.log().Contains(LogLevel::Debug, std::string("On-screen control '") + c.answer +
                                                       "' is behind the modal panel '" + c.panel + "': press dropped"));
    if (std::string(c.answer) == "PlayWithoutReward")
      EXPECT_TRUE(Shown("LoadingMainMenu")) << "its answer starts the game";
    else
      EXPECT_FALSE(Named(c.panel).ActiveSelf()) << "its answer closes it";
  }
}

}  // namespace
