// Loading: while the loading panel is up (on the way back to the menu) it waits.

#include "app/autopilot/Goal.h"
#include "app/autopilot/Pilot.h"

namespace {

class LoadingGoal final : public Goal {
 public:
  std::string_view Name() const override { return "loading"; }

  Screen OnScreen(Pilot& p, PlayerCharacter&) override {
    if (!p.Shown("PauseLoadingPanel")) return Screen::NotMine;
    p.ScreenSince("loading");
    return Screen::Covers;
  }
};

}  // namespace

std::unique_ptr<Goal> MakeLoadingGoal() { return std::make_unique<LoadingGoal>(); }
