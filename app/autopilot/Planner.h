#pragma once
// The autopilot's planner: at each look it lets the screens over the game have their say,
// drops a goal that has given up, lets fighting back take over, and when nothing is under way
// picks the next goal: the urgent ones first, then by a draw.

#include <memory>
#include <string_view>
#include <vector>

#include "app/autopilot/Goal.h"

class Pilot;
class PlayerCharacter;

class Planner {
 public:
  /// Frames between two looks at the world (a person's reaction time).
  static constexpr int kLookEvery = 6;

  Planner();

  /// A new scene (or a new game manager): everything under way is forgotten.
  void SceneEntered(Pilot& p);
  /// One look: decides what the body and the hands do until the next.
  void Look(Pilot& p);
  /// The name of the goal pursued now: the one whose screen covered the game at the last look
  /// ("death", "shopping"), else the current goal ("the menu" in the menu scene, "nothing"
  /// between goals).
  std::string_view CurrentGoal(const Pilot& p) const;

 private:
  struct Draw {
    Goal* goal;
    double under;  // taken when the draw is under this (and the goal can start)
  };

  Goal& Own(std::unique_ptr<Goal> goal);
  void LookAtGame(Pilot& p);
  /// True while a screen covers the game.
  bool Screens(Pilot& p, PlayerCharacter& pc);
  void Choose(Pilot& p);
  void Start(Pilot& p, Goal& g);

  std::vector<std::unique_ptr<Goal>> goals_;
  Goal* menu_ = nullptr;
  std::vector<Goal*> screens_, guards_, urgent_;
  std::vector<Draw> draws_;
  Goal* fallback_ = nullptr;
  Goal* covering_ = nullptr;  // whose screen covered the game at the last look
};
