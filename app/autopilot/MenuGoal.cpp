// The menu: on a first launch it picks a graphics level (the option, or a drawn one), now and
// then buys in the menu shop or asks for the free weapon and watches its video, and presses play.

#include <fmt/format.h>

#include "app/autopilot/Goal.h"
#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "platform/ui/UiText.h"

namespace {

class MenuGoal final : public Goal {
 public:
  std::string_view Name() const override { return "the menu"; }

  void SceneEntered(Pilot& p) override {
    if (p.scene != kMenuScene) return;
    levelChosen_ = false;
    purchases_ = 0;
    shopDone_ = !p.rng.Chance(0.35);
    wantReward_ = p.rng.Chance(0.4);
    rewardPressedAt_ = -1;
    nextAt_ = p.now + p.rng.Between(0.6, 1.6);
    p.Doing("looking at the menu");
  }

  void LookAtMenu(Pilot& p) override {
    if (p.now < nextAt_) return;
    nextAt_ = p.now + p.rng.Between(0.4, 1.0);
    if (p.Shown("LoadingMainMenu")) return p.Doing("waiting for the game to load");
    if (p.Shown("Graphics Selection") && !levelChosen_) {
      const int level = p.options.graphics >= 0 && p.options.graphics <= 3 ? p.options.graphics : p.rng.Range(0, 4);
      static constexpr const char* kLevels[] = {"LowGraphics", "MediumGraphics", "HighGraphics", "UltraGraphics"};
      if (p.Press(kLevels[level])) {
        levelChosen_ = true;
        p.Doing(fmt::format("chose graphics level {}", level));
      }
      return;
    }
    if (p.Shown("NotEnoughCash")) {
      p.Press("CashOk");
      return;
    }
    if (p.Shown("ConfirmPurchase")) {
      p.Press("ConfirmYes");
      return;
    }
    if (p.Shown("Rewarded Weapon")) {
      if (rewardPressedAt_ < 0) {
        if (p.Press("WatchVideo")) rewardPressedAt_ = p.now;
        p.Doing("watching the reward video");
      } else if (p.now - rewardPressedAt_ > 22) {
        // No video came (or it was skipped): play without the reward.
        p.Press("PlayWithoutReward");
        p.Doing("playing without the reward");
      }
      return;
    }
    if (p.Shown("Main Menu")) {
      if (!shopDone_ && Shopping(p)) return;
      if (wantReward_) {
        p.Press("FreeWeapon");
        p.Doing("asking for the free weapon");
      } else if (p.Press("Play")) {
        p.Doing("pressed play");
      }
    }
  }

 private:
  /// One purchase in the menu shop; false once it is done shopping.
  bool Shopping(Pilot& p) {
    if (purchases_ >= 2) {
      shopDone_ = true;
      return false;
    }
    UiText* money = p.Text("Canvas/Main Menu/Shop/Money");
    bool ok = false;
    const int cash = money ? ParseLeadingInt(money->text, ok) : 0;
    if (!ok || !p.BuyOne("Canvas/Main Menu/Shop", cash)) {
      shopDone_ = true;
      return false;
    }
    ++purchases_;
    return true;
  }

  bool levelChosen_ = false;
  int purchases_ = 0;
  bool shopDone_ = false;
  double rewardPressedAt_ = -1;
  double nextAt_ = 0;
  bool wantReward_ = false;
};

}  // namespace

std::unique_ptr<Goal> MakeMenuGoal() { return std::make_unique<MenuGoal>(); }
