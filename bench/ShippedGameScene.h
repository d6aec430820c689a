#pragma once
// The shipped game as the headless session runs it (app/main.cpp): the menu and game scenes
// from assets/, every system the game runs on (GameSystems), a memory preference store and the
// deterministic driver at 1/60 s, with the frame probes of bench/FrameProbes.h around the
// systems. The game scene is reached the way a player reaches it: the menu's graphics level
// control, then its play control. Includes FrameProbes.h: include from one source file only.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/GameSetup.h"
#include "bench/FrameProbes.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "presentation/MainMenu.h"
#include "runtime/Drivers.h"
#include "runtime/LogCapture.h"
#include "runtime/prefs/MemoryPrefsStore.h"

inline constexpr float kFrameTime = 1.0f / 60.0f;

class ShippedGame {
 public:
  /// Seeds the game's random numbers and opens the menu scene. `lockstep`: as the headless
  /// session (downloads end on the frame they would); off, as the window.
  explicit ShippedGame(uint64_t seed, GameSystemsOptions options = {}, bool lockstep = true)
      : systems(std::make_unique<GameSystems>(world, std::move(options))) {
    LogConfig::SetConsoleEnabled(false);
    Prefs::SetStore(&store);
    Random::SetSeed(seed);
    world.SetAssetsFolder(
        (std::filesystem::path(GAME_SOURCE_DIR) / "assets").string());
    world.SetJobsInLockstep(lockstep);
    world.RegisterScene(0, std::string("scenes/Menu.json"));
    world.RegisterScene(1, std::string("scenes/Game.json"));
    world.LoadSceneNow(0);
    Frames(2);
  }
  ~ShippedGame() {
    systems.reset();  // its objects' hooks still see live systems
    Prefs::SetStore(nullptr);
  }
  ShippedGame(const ShippedGame&) = delete;
  ShippedGame& operator=(const ShippedGame&) = delete;

  /// The menu scene's component (throws outside the menu).
  MainMenu& Menu() {
    std::vector<MainMenu*> menus;
    world.FindAll(menus);
    if (menus.empty()) throw std::runtime_error("no main menu in the loaded scene");
    return *menus.front();
  }

  /// The menu's play control, then frames until the game scene runs.
  void Play() {
    Menu().LoadGameLevel();
    for (int i = 0; i < 600 && world.ActiveSceneIndex() != 1; ++i) Frames(1);
    if (world.ActiveSceneIndex() != 1) throw std::runtime_error("the game scene did not load");
  }

  void Frames(int n) { driver.StepFrames(n); }
  void Seconds(double s) { driver.StepSeconds(s); }

  /// The first component of type T on an active object, or nullptr.
  template <class T>
  T* Find() {
    std::vector<T*> all;
    world.FindAll(all);
    return all.empty() ? nullptr : all.front();
  }

  LogCapture log;
  FramePhases phases;
  MemoryPrefsStore store;
  World world;
  FirstProbe first{world, phases};
  std::unique_ptr<GameSystems> systems;
  LastProbe last{world, phases};
  DeterministicDriver driver{world, kFrameTime};
};
