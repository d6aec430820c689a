// Fighting back: an enemy character after the player takes over from whatever else is under
// way (a goal that fights whoever comes aside), and ends when no one is after it.

#include "app/autopilot/Goal.h"
#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "platform/character/PlayerCharacter.h"

namespace {

class DefendGoal final : public Goal {
 public:
  std::string_view Name() const override { return "defence"; }
  double Budget(const Pilot&) const override { return 45; }

  void Watch(Pilot& p, PlayerCharacter& pc) override {
    Enemy* threat = Threat(p, pc.GetPosition());
    if (!threat) {
      if (p.IsCurrent(*this)) p.EndGoal();
      return;
    }
    if (!p.IsCurrent(*this)) {
      p.StartGoal(*this, Budget(p));
      p.Doing("fighting back");
    }
    p.body.Engage(p, threat->gameObject());
  }
  // Pursue: nothing; Watch steers at every look.
};

}  // namespace

std::unique_ptr<Goal> MakeDefendGoal() { return std::make_unique<DefendGoal>(); }
