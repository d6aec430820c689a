#pragma once
// A test world with every system the game runs on (physics, navigation, scripted input,
// recorded audio, the deterministic simulated ad network, recorded links) and every type
// registered for scene files.

#include "app/GameSetup.h"
#include "kits/input/InputSources.h"
#include "tests/support/TestWorld.h"

class GameTestWorld : public TestWorld {
 public:
  explicit GameTestWorld(GameSystemsOptions options = {});
  ~GameTestWorld();

  GameSystems& systems() { return *systems_; }
  PhysicsSystem& physics() { return *systems_->physics; }
  NavigationSystem& navigation() { return *systems_->navigation; }
  AudioSystem& audio() { return *systems_->audio; }
  AdsSystem& ads() { return *systems_->ads; }
  ApplicationServices& app() { return *systems_->application; }
  /// The scripted input: plan key presses by frame number.
  ScriptedInput& input() { return input_; }
  /// Presses a key in the next frame (held for holdFrames frames).
  void PressKey(int keyCode, int holdFrames = 1) { input_.PressKey(world().FrameCount(), keyCode, holdFrames); }

 private:
  ScriptedInput input_;
  std::unique_ptr<GameSystems> systems_;
};
