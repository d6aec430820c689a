// The big map: opens it, zooms in, drags it about, zooms out and closes it.

#include "app/autopilot/Goal.h"
#include "app/autopilot/Pilot.h"

namespace {

// Pursue presses the open button, and once the panel is active OnScreen runs Tour at each look
// instead. The member step_ carries the place in the tour between looks, with at most a few input
// events sent each time. Closing the map ends the goal.
class MapGoal final : public Goal {
 public:
  std::string_view Name() const override { return "the big map"; }
  double Budget(const Pilot&) const override { return 15; }

  void SceneEntered(Pilot&) override { step_ = 0; }

  void Pursue(Pilot& p, PlayerCharacter&) override {
    // Starts the tour from the top, even if an earlier one was cut short partway.
    if (p.Press("OpenMap")) step_ = 0;
  }

  Screen OnScreen(Pilot& p, PlayerCharacter&) override {
    if (GameObject* panel = p.screen.bigMapPanel.Get(); panel && panel->ActiveSelf()) {
      Tour(p, p.ScreenSince("map"));
      return Screen::Covers;
    }
    if (!p.IsCurrent(*this)) return Screen::NotMine;
    // Pressed open but not open yet; the game goes on meanwhile.
    if (p.ScreenSince("map wait") > 3) p.EndGoal();
    return Screen::GoesOn;
  }

 private:
  void Tour(Pilot& p, double t) {
    p.Doing("looking at the big map");
    if (step_ == 0 && t > 0.8 && p.Press("ZoomIn")) ++step_;
    // Not an else: a late zoom press can lead straight into the drag at the same look.
    if (step_ == 1 && t > 1.6) {
      p.hands.pointer.push_back(InputEvent::PointerDown({960, 540}));
      ++step_;
    } else if (step_ >= 2 && step_ < 12) {
      // Steps 2 to 11 send one move each, ten in all, before the pointer is let go at step 12.
      p.hands.pointer.push_back(InputEvent::PointerMove({p.rng.Chance(0.5) ? 6.0f : -6.0f, 4}));
      ++step_;
    } else if (step_ == 12) {
      p.hands.pointer.push_back(InputEvent::PointerUp());
      ++step_;
    } else if (step_ == 13 && p.Press("ZoomOut")) {
      ++step_;
    } else if (step_ == 14 && t > 5 && p.Press("CloseMap")) {
      step_ = 0;
      // The tour also runs on a map that is up while another goal is current, and that goal must
      // not be ended.
      if (p.IsCurrent(*this)) p.EndGoal();
    }
  }

  int step_ = 0;
};

}  // namespace

std::unique_ptr<Goal> MakeMapGoal() { return std::make_unique<MapGoal>(); }
