// Pause and back to the menu: a pause for a moment (resumed after a look), or, when the
// session's time in the game is up, the pause menu's way back to the menu. The screens of a
// stopped game are dealt with here too: the pause menu, and the panel after a mission won.

#include "app/autopilot/Goal.h"
#include "app/autopilot/Pilot.h"

namespace {

class PauseGoal final : public Goal {
 public:
  explicit PauseGoal(bool leave) : leave_(leave) {}

  std::string_view Name() const override { return leave_ ? "leaving for the menu" : "a pause"; }

  bool Urgent(Pilot& p) override { return leave_ && p.now > p.agenda.leaveAt; }
  double Budget(const Pilot&) const override { return leave_ ? 20 : 15; }

  void Pursue(Pilot& p, PlayerCharacter&) override {
    p.agenda.leaving = leave_;
    if (p.Press("Pause")) p.Doing(leave_ ? "leaving for the menu" : "pausing for a moment");
  }

  Screen OnScreen(Pilot& p, PlayerCharacter&) override {
    if (p.world.TimeScale() == 0) {
      if (p.Shown("PauseMenu")) {
        const double t = p.ScreenSince("pause");
        if (p.agenda.leaving) {
          if (t > 0.6 && p.Press("GoToMainMenu")) p.Doing("going back to the menu");
        } else if (t > 2.0 && p.Press("ResumeGame")) {
          p.Doing("resumed");
          if (p.IsCurrent(*this)) p.EndGoal();
        }
        return Screen::Covers;
      }
      const double t = p.ScreenSince("success");
      if (t > 1.5 && p.Press("SuccessContinue")) p.Doing("continue after the mission");
      return Screen::Covers;
    }
    if (p.Shown("PauseMenu")) {
      // Shown with the game running (a pause left over): close it.
      p.Press("ResumeGame");
      return Screen::Covers;
    }
    return Screen::NotMine;
  }

 private:
  bool leave_;
};

}  // namespace

std::unique_ptr<Goal> MakePauseGoal(bool leave) { return std::make_unique<PauseGoal>(leave); }
