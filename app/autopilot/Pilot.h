#pragma once
// What every part of the autopilot shares: the world, its own random numbers, the screen as
// last surveyed, the agenda of the session, the current goal's progress, the body's plan and
// the hands. Goals read and change it through the planner's looks.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Autopilot.h"
#include "app/autopilot/Body.h"
#include "app/autopilot/Hands.h"
#include "app/autopilot/PilotGrid.h"
#include "platform/World.h"

class Goal;
class GameManager;
class ShopTrigger;
class UiText;

inline constexpr int kMenuScene = 0;
inline constexpr int kGameScene = 1;

/// SplitMix64: the autopilot's own numbers, apart from the game's.
struct PilotRandom {
  uint64_t state;
  uint64_t Next() {
    state += 0x9e3779b97f4a7c15ull;
    uint64_t x = state;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
  }
  /// From 0 (inclusive) to 1 (exclusive).
  double Value() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  /// True with probability p.
  bool Chance(double p) { return Value() < p; }
  /// From lo (inclusive) to hi (exclusive).
  int Range(int lo, int hi) { return hi <= lo ? lo : lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo)); }
  /// From lo to hi, evenly.
  double Between(double lo, double hi) { return lo + (hi - lo) * Value(); }
};

/// The screen as last surveyed: the UI's elements and on-screen controls by name.
struct ScreenSurvey {
  std::map<std::string, std::vector<Ref<GameObject>>, std::less<>> elements;
  std::map<std::string, std::vector<Ref<GameObject>>, std::less<>> buttons;
  Ref<GameObject> houseAd, bigMapPanel, shopEntrance;
  std::vector<Ref<ShopTrigger>> shops;  // the scene's, found once: a search walks every component
};

/// When the session's recurring goals fall due.
struct Agenda {
  double leaveAt = 0;
  double nextSideAt = 0;
  double sideMissionCheckAt = 0;
  /// A running story mission with nothing left to do (its objects gone another way) waits for
  /// the next load of the scene; until then other goals come first.
  double storyBlockedUntil = 0;
  /// The next pause menu is for going back to the menu (else for resuming).
  bool leaving = false;
};

/// The current goal's progress.
struct GoalProgress {
  double startedAt = 0;
  double deadline = 0;
  /// Progress marks: kills, pickups, purchases counted toward the goal.
  int done = 0;
  int wanted = 1;
  int step = 0;
  double stepAt = 0;
  /// The story mission index the goal was chosen for.
  int storyMission = -1;
  int killsAtStart = 0;
};

class Pilot {
 public:
  Pilot(World& w, AutopilotOptions o);

  World& world;
  AutopilotOptions options;
  PilotRandom rng;
  Hands hands;
  Body body;
  PilotGrid grid;
  ScreenSurvey screen;
  Agenda agenda;
  double now = 0;
  long long frame = 0;
  std::string activity = "starting";
  int goalsDropped = 0;
  int ropes = 0;
  int scene = -2;
  Ref<GameManager> manager;
  double sceneAt = 0;
  double lastPress = -10;

  /// The goal pursued now (nullptr: none) and how far it has come.
  Goal* goal = nullptr;
  GoalProgress progress;
  /// Targets given up, until when.
  std::vector<std::pair<Ref<GameObject>, double>> avoid;
  /// The screen over the game and since when it has been up.
  std::string modal;
  double modalSince = -1;

  /// AUTOPILOT_TRACE=1 prints every change of activity to stderr; 2 also the body's state
  /// every second and each rope shot.
  const int trace = std::getenv("AUTOPILOT_TRACE") ? std::atoi(std::getenv("AUTOPILOT_TRACE")) : 0;

  // ---- the screen ----
  /// Finds the UI's elements, controls, panels and shop triggers of the scene just entered.
  void Survey();
  /// True when a UI element of that name is shown.
  bool Shown(std::string_view name) const;
  /// True when an on-screen control of that name can be pressed.
  bool CanPress(std::string_view name) const;
  /// Presses an on-screen control when it is there; one press per look, as a finger would.
  bool Press(std::string_view name);
  /// The text component of the object at a path, or nullptr.
  UiText* Text(std::string_view path) const;
  /// Seconds the screen called `what` has been up (counting from this look when it is new).
  double ScreenSince(const char* what);
  /// One purchase step in a shop whose texts live under `shop`; false when nothing is left to buy.
  bool BuyOne(const std::string& shop, int money);

  // ---- goals ----
  /// Says what it is busy with (traced when AUTOPILOT_TRACE is set).
  void Doing(std::string what);
  /// Makes `g` current with a budget in seconds and an amount wanted.
  void StartGoal(Goal& g, double budget, int wanted = 1);
  /// The current goal is done: the body stops, and gets out of a car.
  void EndGoal();
  /// The current goal is given up (counted), for a reason in words.
  void DropGoal(const char* why);
  /// True when `g` is the current goal.
  bool IsCurrent(const Goal& g) const { return goal == &g; }
  /// The current goal's name, "nothing" when there is none.
  std::string_view GoalName() const;

  // ---- targets given up ----
  /// True while `g` is being avoided.
  bool Avoided(const GameObject* g) const;
  /// Avoids `g` for some seconds (and forgets avoidances that ran out).
  void AvoidFor(GameObject* g, double seconds);
};
