// The house ad: closed after a look at it; one whose close button never comes stops covering
// the game after a while.

#include "app/autopilot/Goal.h"
#include "app/autopilot/Pilot.h"

namespace {

class HouseAdGoal final : public Goal {
 public:
  std::string_view Name() const override { return "the house ad"; }

  Screen OnScreen(Pilot& p, PlayerCharacter&) override {
    GameObject* ad = p.screen.houseAd.Get();
    if (!ad || !ad->ActiveInHierarchy()) return Screen::NotMine;
    if (p.ScreenSince("house ad") > 2.0 && p.Press("HouseAdClose")) p.Doing("closed the house ad");
    // A missing close button must not stop the game.
    return p.ScreenSince("house ad") < 12 ? Screen::Covers : Screen::GoesOn;
  }
};

}  // namespace

std::unique_ptr<Goal> MakeHouseAdGoal() { return std::make_unique<HouseAdGoal>(); }
