// A weapon change: the next weapon, and sometimes the weapons panel to equip one by name.

#include "app/autopilot/Goal.h"
#include "app/autopilot/Pilot.h"

namespace {

class WeaponsGoal final : public Goal {
 public:
  std::string_view Name() const override { return "weapon change"; }
  double Budget(const Pilot&) const override { return 10; }

  // Step 0 repeats until NextWeapon can be pressed; the later steps wait on stepAt so that each
  // press has time to show.
  void Pursue(Pilot& p, PlayerCharacter&) override {
    GoalProgress& g = p.progress;
    switch (g.step) {
      case 0:
        if (p.Press("NextWeapon")) g.step = 1, g.stepAt = p.now;
        p.Doing("switching weapons");
        return;
      case 1:
        if (p.now - g.stepAt < 1) return;
        // Rolled once per change, since both outcomes leave this step: a failed roll or press ends
        // the goal.
        if (p.rng.Chance(0.3) && p.Press("Weapons")) {
          g.step = 2, g.stepAt = p.now;
          return;
        }
        return p.EndGoal();
      case 2:
        if (p.now - g.stepAt < 0.5) return;
        // The step advances even if this press fails, so the panel still gets its second Weapons
        // press in the last step.
        p.Press(p.rng.Chance(0.5) ? "EquipPistol" : "EquipRifle");
        g.step = 3, g.stepAt = p.now;
        return;
      default:
        if (p.now - g.stepAt < 0.5) return;
        p.Press("Weapons");
        return p.EndGoal();
    }
  }
};

}  // namespace

std::unique_ptr<Goal> MakeWeaponsGoal() { return std::make_unique<WeaponsGoal>(); }
