// The side-mission hunt: kills what the side mission on the HUD asks for (police, swat, mafia,
// cars of a kind), else anyone near, roaming the streets when no one is about.

#include <fmt/format.h>

#include "app/autopilot/Goal.h"
#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "core/GameManager.h"
#include "missions/MissionCar.h"
#include "platform/character/PlayerCharacter.h"

namespace {

// Every look recounts the kills, works out which kinds of enemy count as wanted, and takes the
// first target found in a fixed order: a threat to the player, the nearest wanted enemy, then the
// nearest living character. The body engages that target, or roams if all three searches fail. No
// target is stored here, so the choice can change from look to look.
class HuntGoal final : public Goal {
 public:
  std::string_view Name() const override { return "hunt"; }
  double Budget(const Pilot&) const override { return 90; }
  int Wanted(Pilot& p) override { return p.rng.Range(2, 5); }
  bool FightsWhoeverComes(const Pilot&) const override { return true; }

  void Pursue(Pilot& p, PlayerCharacter& pc) override {
    GoalProgress& g = p.progress;
    // Recomputed rather than incremented, so two kills between looks both count: a total of 15
    // against 12 at the start gives 3.
    g.done = Kills() - g.killsAtStart;
    if (g.done >= g.wanted) return p.EndGoal();
    const Vec3 here = pc.GetPosition();
    // What the side mission on the HUD asks for first.
    bool wantPolice = true, wantSwat = true, wantMafia = true, anyCar = true, policeCar = false, ambulance = false;
    // With no manager or an index outside the list the defaults above stand: all three character
    // kinds and any vehicle.
    if (GameManager* gm = GameManager::instance.Get();
        gm && gm->currentMission >= 0 && gm->currentMission < static_cast<int>(gm->missions.size())) {
      const Mission& m = gm->missions[static_cast<size_t>(gm->currentMission)];
      wantPolice = m.policeToKilll > 0;
      wantSwat = m.swatToKill > 0;
      wantMafia = m.mafiaMembersTokill > 0;
      anyCar = m.carsToExplode > 0;
      policeCar = m.policeCarsToExplode > 0;
      ambulance = m.ambulanceToExplode > 0;
      // A mission with none of these counts above zero would leave nothing wanted, so police and
      // any vehicle stand in.
      if (!wantPolice && !wantSwat && !wantMafia && !anyCar && !policeCar && !ambulance) wantPolice = anyCar = true;
    }
    auto wanted = [&](const Enemy& e) {
      if (!Alive(e)) return false;
      if (!IsCharacter(e)) {
        if (e.gameObject().GetComponent<MissionCar>()) return false;  // the story's
        // The two vehicle kinds matter only while anyCar is false, as anyCar already accepts every
        // type.
        return anyCar || (policeCar && e.vehicleType == VehicleType::Police) ||
               (ambulance && e.vehicleType == VehicleType::Ambulance);
      }
      return (wantPolice && e.characterType == CharacterType::Police) ||
             (wantSwat && e.characterType == CharacterType::Swat) ||
             (wantMafia && e.characterType == CharacterType::Mafia);
    };
    Enemy* target = Threat(p, here);
    if (!target) target = Nearest<Enemy>(p, here, 110, wanted);
    // Shorter reach than the wanted search, and characters only, so an unwanted vehicle is not
    // picked here.
    if (!target) target = Nearest<Enemy>(p, here, 80, [](const Enemy& e) { return Alive(e) && IsCharacter(e); });
    if (!target) {
      p.Doing("looking for someone to fight");
      return p.body.Roam(p, here);
    }
    p.Doing(fmt::format("hunting ({} of {})", g.done, g.wanted));
    p.body.Engage(p, target->gameObject());
  }
};

}  // namespace

std::unique_ptr<Goal> MakeHuntGoal() { return std::make_unique<HuntGoal>(); }
