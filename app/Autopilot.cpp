#include "app/Autopilot.h"

#include "app/autopilot/Pilot.h"
#include "app/autopilot/Planner.h"
#include "core/GameManager.h"

struct Autopilot::Mind {
  Mind(World& w, AutopilotOptions o) : pilot(w, o) {}
  Pilot pilot;
  Planner planner;
};

Autopilot::Autopilot(World& world, AutopilotOptions options) : mind_(std::make_unique<Mind>(world, options)) {}
Autopilot::~Autopilot() = default;

void Autopilot::Poll(long long frame, std::vector<InputEvent>& out) {
  Pilot& p = mind_->pilot;
  p.frame = frame;
  p.now = p.world.RealtimeSinceStartup();
  if (p.world.ActiveSceneIndex() != p.scene || (p.scene == kGameScene && !(p.manager == GameManager::instance)))
    mind_->planner.SceneEntered(p);
  if (frame % Planner::kLookEvery == 0) mind_->planner.Look(p);
  if (p.scene == kGameScene) p.body.Act(p);
  if (p.trace >= 2 && frame % 60 == 0) p.body.Trace(p);
  p.hands.Emit(out);
}

const std::string& Autopilot::Activity() const { return mind_->pilot.activity; }
int Autopilot::GoalsDropped() const { return mind_->pilot.goalsDropped; }
std::string_view Autopilot::CurrentGoal() const { return mind_->planner.CurrentGoal(mind_->pilot); }
