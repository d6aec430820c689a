// Death: while the player is dead nothing else happens; on the reward screen it sometimes
// keeps its weapons through the video, otherwise it says no thanks.

#include "app/autopilot/Goal.h"
#include "app/autopilot/Pilot.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"

namespace {

class DeathGoal final : public Goal {
 public:
  std::string_view Name() const override { return "death"; }

  void SceneEntered(Pilot&) override {
    decided_ = false;
    pressedAt_ = -1;
  }

  Screen OnScreen(Pilot& p, PlayerCharacter& pc) override {
    PlayerHealth* h = pc.gameObject().GetComponent<PlayerHealth>();
    if (!h || !h->IsDead()) {
      decided_ = false;
      pressedAt_ = -1;
      return Screen::NotMine;
    }
    const double t = p.ScreenSince("dead");
    p.Doing("dead");
    if (p.goal) p.EndGoal();
    if (p.Shown("Rewarded Weapon")) {
      if (!decided_) decided_ = true, keep_ = p.rng.Chance(0.5);
      if (keep_ && pressedAt_ < 0) {
        if (p.Press("KeepWeapons")) pressedAt_ = p.now;
        p.Doing("keeping the weapons (video)");
      } else if (!keep_ || p.now - pressedAt_ > 20) {
        if (t > 1) p.Press("NoThanks");
        p.Doing("not keeping the weapons");
      }
    }
    return Screen::Covers;
  }

 private:
  bool decided_ = false, keep_ = false;
  double pressedAt_ = -1;
};

}  // namespace

std::unique_ptr<Goal> MakeDeathGoal() { return std::make_unique<DeathGoal>(); }
