// Arming: with only fists, it fetches the nearest weapon lying in the city.

#include "app/autopilot/Goal.h"
#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "economy/PickableItem.h"
#include "platform/character/PlayerCharacter.h"

namespace {

// Urgent and Pursue search with this same reach; with a shorter one in Pursue, the goal could end
// the moment it began.
constexpr float kReach = 250;

class ArmGoal final : public Goal {
 public:
  std::string_view Name() const override { return "arming"; }
  double Budget(const Pilot&) const override { return 90; }

  bool Urgent(Pilot& p) override {
    PlayerCharacter* pc = Player();
    return pc && Unarmed() && WeaponPickup(p, pc->GetPosition(), kReach);
  }

  void Pursue(Pilot& p, PlayerCharacter& pc) override {
    // Searched again on each call, because the weapon may be gone or the player armed by now; in
    // both cases the goal ends itself.
    PickableItem* w = Unarmed() ? WeaponPickup(p, pc.GetPosition(), kReach) : nullptr;
    if (!w) return p.EndGoal();
    p.Doing("fetching a weapon");
    p.body.WalkTo(p, w->transform().GetPosition());
  }
};

}  // namespace

std::unique_ptr<Goal> MakeArmGoal() { return std::make_unique<ArmGoal>(); }
