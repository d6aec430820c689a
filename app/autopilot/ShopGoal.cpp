// The shop: walks to the shop's entrance, goes in, buys up to two things it can afford and
// leaves. Whatever opened the shop, its screen is dealt with here.

#include "app/autopilot/Goal.h"
#include "app/autopilot/Pilot.h"
#include "core/GameManager.h"
#include "economy/ShopTrigger.h"

namespace {

// Pursue only brings the player to the entrance and presses ShopPause once. The buying hangs on
// OnScreen, which answers whenever a shop is paused, even while another goal is current.
class ShopGoal final : public Goal {
 public:
  std::string_view Name() const override { return "shopping"; }
  double Budget(const Pilot&) const override { return 120; }

  bool CanStart(Pilot&) override {
    GameManager* gm = GameManager::instance.Get();
    return (gm ? gm->Money() : 0) >= 300;
  }

  void SceneEntered(Pilot&) override { buys_ = 0; }

  void Pursue(Pilot& p, PlayerCharacter&) override {
    GameObject* entrance = p.screen.shopEntrance.Get();
    if (!entrance) return p.EndGoal();
    // Step 1 is set when the shop was entered, so the first Pursue after its screen closes ends
    // the goal instead of walking in again.
    if (p.progress.step > 0) return p.EndGoal();  // shopped
    if (p.CanPress("ShopPause")) {
      if (p.Press("ShopPause")) {
        buys_ = 0;
        p.progress.step = 1;
        p.Doing("entering the shop");
      }
      p.body.walking = false;
      return;
    }
    p.Doing("walk to the shop");
    p.body.WalkTo(p, entrance->transform().GetPosition());
  }

  Screen OnScreen(Pilot& p, PlayerCharacter&) override {
    for (const Ref<ShopTrigger>& shop : p.screen.shops)
      if (shop && shop->paused) {
        Shopping(p, p.ScreenSince("shop"));
        return Screen::Covers;
      }
    return Screen::NotMine;
  }

 private:
  void Shopping(Pilot& p, double t) {
    p.body.walking = false;
    if (t < 0.8) return;
    // The two dialogs are answered before anything else is bought, one press per look.
    if (p.Shown("NotEnoughCash")) {
      p.Press("CashOk");
      return;
    }
    if (p.Shown("ConfirmPurchase")) {
      // Counts only confirmations whose press went through.
      if (p.Press("ConfirmYes")) ++buys_;
      return;
    }
    GameManager* gm = GameManager::instance.Get();
    // Two purchases, a time of 8 or nothing bought at this look all fall through to leaving.
    if (buys_ < 2 && t < 8 && gm && p.BuyOne("InGameShop", gm->Money())) return;
    if (p.Press("ShopPause")) {
      p.Doing("left the shop");
      // Another goal may have been under way when the shop opened; it is left running.
      if (p.IsCurrent(*this)) p.EndGoal();
    }
  }

  int buys_ = 0;
};

}  // namespace

std::unique_ptr<Goal> MakeShopGoal() { return std::make_unique<ShopGoal>(); }
