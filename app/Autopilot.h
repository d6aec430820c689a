#pragma once
// Plays the game as a person would, through the input kit only: each frame it looks at the
// world (positions, what is on screen) and decides which keys, pointer moves and on-screen
// controls to press. Deterministic for a seed: its own random numbers come from the seed and
// its clock is the world's real-time clock, which the deterministic driver advances.
//
// Menu: on a first launch it picks a graphics level (the option, or a seeded one), now and
// then buys in the menu shop or watches the reward video, and presses play.
// Game: it plays the story missions in order (walks and ropes to the start point, fights the
// mission enemies, collects the gold bars, blows up the mission's objects, drives a car to the
// stunt trophy), and between missions hunts police, swat, mafia and cars for the side
// missions, collects pickups, bubbles and sushi, shops, uses the tornado, opens the big map,
// and from time to time leaves for the menu through the pause menu. When it dies it sometimes
// keeps its weapons through the video. A goal it cannot reach in time is dropped.
//
// Keys: W/A/S/D walk and drive, Shift runs, pointer "Mouse X" turns, the controller's fire key
// (Left Control) fires while held, F gets in at a car's door, T shoots the rope. T also casts the tornado (TornadoSkill reads the same
// key), so every rope shot casts a tornado when the skill is ready, and the reverse.
//
// Its parts live in app/autopilot/: the planner, one file per goal, what it sees (Perception,
// PilotGrid), its body and its hands.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kits/input/InputSources.h"
#include "platform/World.h"

struct AutopilotOptions {
  uint64_t seed = 1;
  /// Graphics level to pick on a first launch (0-3); -1: the autopilot's own choice.
  int graphics = -1;
};

class Autopilot final : public InputSource {
 public:
  Autopilot(World& world, AutopilotOptions options);
  ~Autopilot() override;
  Autopilot(const Autopilot&) = delete;
  Autopilot& operator=(const Autopilot&) = delete;

  void Poll(long long frame, std::vector<InputEvent>& out) override;

  /// What it is busy with, in words ("walk to the start of story mission 2").
  const std::string& Activity() const;
  /// Goals given up because they took too long, since construction.
  int GoalsDropped() const;
  /// The name of the goal it pursues now ("story", "hunt"; a screen's while it covers the
  /// game, as "death"; "the menu" in the menu scene, "nothing" between goals).
  std::string_view CurrentGoal() const;

 private:
  struct Mind;
  std::unique_ptr<Mind> mind_;
};
