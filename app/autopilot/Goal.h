#pragma once
// One thing the autopilot can be busy with. The planner asks every goal the same questions:
// is a screen of yours up, must you come first, can you be done now; the current goal is
// then asked what its hands do at this look and whether it has given up.

#include <memory>
#include <string_view>

class Pilot;
class PlayerCharacter;

/// What a goal's screen does to a look.
enum class Screen {
  NotMine,  ///< not this goal's screen: ask the next
  Covers,   ///< the screen covers the game: nothing else happens at this look
  GoesOn,   ///< the screen is up but the game goes on under it
};

class Goal {
 public:
  virtual ~Goal() = default;

  /// Its name in a word or two ("story", "hunt"); what the overlay shows and give-ups name.
  virtual std::string_view Name() const = 0;
  /// A new scene was entered: forget what was under way.
  virtual void SceneEntered(Pilot&) {}
  /// Deals with a screen of its own over the game at this look.
  virtual Screen OnScreen(Pilot&, PlayerCharacter&) { return Screen::NotMine; }
  /// Can I do this now, ahead of the planner's draw: true when it must come first.
  virtual bool Urgent(Pilot&) { return false; }
  /// Can I do this now, when the planner's draw falls on it.
  virtual bool CanStart(Pilot&) { return true; }
  /// Seconds it may take once started.
  virtual double Budget(const Pilot&) const { return 60; }
  /// How much of it to do (kills, pickups), drawn when it starts.
  virtual int Wanted(Pilot&) { return 1; }
  /// A look while the menu scene is up.
  virtual void LookAtMenu(Pilot&) {}
  /// Every look, whatever is current: may take over (fighting back).
  virtual void Watch(Pilot&, PlayerCharacter&) {}
  /// What my hands do at this look, while it is current.
  virtual void Pursue(Pilot&, PlayerCharacter&) {}
  /// Have I given up: past the budget by default.
  virtual bool GaveUp(const Pilot&) const;
  /// Given up: what it leaves behind for the other goals.
  virtual void Dropped(Pilot&) {}
  /// While current: a car is part of it (otherwise the autopilot gets out first).
  virtual bool NeedsTheCar(const Pilot&) const { return false; }
  /// While current: it fights whoever comes itself, so fighting back stays out of its way.
  virtual bool FightsWhoeverComes(const Pilot&) const { return false; }
};

// The goals, each in the file named after it; the planner lists where each one is asked.
std::unique_ptr<Goal> MakeMenuGoal();
std::unique_ptr<Goal> MakeDeathGoal();
std::unique_ptr<Goal> MakeLoadingGoal();
std::unique_ptr<Goal> MakeHouseAdGoal();
std::unique_ptr<Goal> MakeDefendGoal();
std::unique_ptr<Goal> MakeArmGoal();
std::unique_ptr<Goal> MakeStoryGoal();
std::unique_ptr<Goal> MakeHuntGoal();
std::unique_ptr<Goal> MakeCollectGoal();
std::unique_ptr<Goal> MakeShopGoal();
std::unique_ptr<Goal> MakeMapGoal();
std::unique_ptr<Goal> MakeWeaponsGoal();
/// Pauses for a moment, or (`leave`) goes back to the menu through the pause menu.
std::unique_ptr<Goal> MakePauseGoal(bool leave);
