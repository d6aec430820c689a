#include "app/autopilot/Planner.h"

#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "core/GameManager.h"
#include "platform/character/PlayerCharacter.h"

Planner::Planner() {
  // Each activity is a goal in its own file; a new one is made here and named in the lists
  // that should ask it.
  menu_ = &Own(MakeMenuGoal());
  Goal& death = Own(MakeDeathGoal());
  Goal& loading = Own(MakeLoadingGoal());
  Goal& houseAd = Own(MakeHouseAdGoal());
  Goal& defend = Own(MakeDefendGoal());
  Goal& arm = Own(MakeArmGoal());
  Goal& story = Own(MakeStoryGoal());
  Goal& hunt = Own(MakeHuntGoal());
  Goal& collect = Own(MakeCollectGoal());
  Goal& shop = Own(MakeShopGoal());
  Goal& map = Own(MakeMapGoal());
  Goal& weapons = Own(MakeWeaponsGoal());
  Goal& pause = Own(MakePauseGoal(false));
  Goal& leave = Own(MakePauseGoal(true));

  // Screens over the game, asked in this order at every look: the house ad first, as it is
  // drawn in front of every other screen and holds their controls until it is closed (the shop
  // stops time, so its screen comes before the stopped game's; the pause goal, not the leaving
  // one, answers for the pause menu).
  screens_ = {&houseAd, &death, &loading, &shop, &pause, &map};
  // Asked at every look, whatever is under way.
  guards_ = {&defend};
  // With nothing under way: the first of these that must come first ...
  urgent_ = {&arm, &leave, &story};
  // ... else a draw: the first whose bound it is under and that can start now.
  draws_ = {{&hunt, 0.40}, {&collect, 0.62}, {&shop, 0.78}, {&map, 0.86},
            {&weapons, 0.93}, {&pause, 0.97}, {&story, 1.0}};
  fallback_ = &pause;
}

Goal& Planner::Own(std::unique_ptr<Goal> goal) {
  goals_.push_back(std::move(goal));
  return *goals_.back();
}

void Planner::SceneEntered(Pilot& p) {
  covering_ = nullptr;
  p.scene = p.world.ActiveSceneIndex();
  p.manager = GameManager::instance;
  p.sceneAt = p.now;
  p.Survey();
  p.body.Reset(p.now);
  p.goal = nullptr;
  p.progress = {};
  p.modal.clear();
  p.modalSince = -1;
  p.agenda.leaving = false;
  p.avoid.clear();
  p.agenda.storyBlockedUntil = 0;
  p.grid = {};
  for (const auto& g : goals_) g->SceneEntered(p);
  if (p.scene == kGameScene) {
    p.agenda.leaveAt = p.now + p.rng.Between(200, 420);
    p.agenda.nextSideAt = p.now + p.rng.Between(20, 60);
    p.Doing("looking around");
  }
}

void Planner::Look(Pilot& p) {
  if (p.scene == kMenuScene) menu_->LookAtMenu(p);
  if (p.scene == kGameScene) LookAtGame(p);
}

void Planner::LookAtGame(Pilot& p) {
  covering_ = nullptr;
  PlayerCharacter* pc = Player();
  if (!pc) return;
  if (!p.grid.Built() && !p.grid.BuildFromWorld(p.world)) return;
  if (Screens(p, *pc)) {
    p.body.walking = false;
    p.body.fire = false;
    return;
  }
  if (p.goal && p.goal->GaveUp(p)) p.DropGoal("took too long");
  if (Driving() && !(p.goal && p.goal->NeedsTheCar(p))) {
    // Out of the car before doing anything on foot.
    p.body.walking = false;
    p.Press("ExitVehicle");
    return;
  }
  if (!Driving() && !(p.goal && p.goal->FightsWhoeverComes(p)))
    for (Goal* g : guards_) g->Watch(p, *pc);
  if (!p.goal) Choose(p);
  if (p.now > p.agenda.sideMissionCheckAt && p.Press("SideMission"))
    p.agenda.sideMissionCheckAt = p.now + p.rng.Between(12, 30);
  if (p.goal) p.goal->Pursue(p, *pc);
}

bool Planner::Screens(Pilot& p, PlayerCharacter& pc) {
  for (Goal* g : screens_) {
    switch (g->OnScreen(p, pc)) {
      case Screen::NotMine: continue;
      case Screen::Covers:
        covering_ = g;
        return true;
      case Screen::GoesOn: return false;
    }
  }
  p.modal.clear();
  return false;
}

void Planner::Choose(Pilot& p) {
  for (Goal* g : urgent_)
    if (g->Urgent(p)) return Start(p, *g);
  p.agenda.nextSideAt = p.now + p.rng.Between(60, 150);
  const double roll = p.rng.Value();
  for (const Draw& d : draws_)
    if (roll < d.under && d.goal->CanStart(p)) return Start(p, *d.goal);
  Start(p, *fallback_);
}

void Planner::Start(Pilot& p, Goal& g) {
  const double budget = g.Budget(p);
  const int wanted = g.Wanted(p);
  p.StartGoal(g, budget, wanted);
}

std::string_view Planner::CurrentGoal(const Pilot& p) const {
  if (p.scene == kMenuScene) return menu_->Name();
  if (covering_) return covering_->Name();
  return p.GoalName();
}
