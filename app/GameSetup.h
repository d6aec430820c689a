#pragma once
// The game's wiring: every component and asset type that scene files name, and the systems
// the game runs on, created in the order they depend on each other.

#include <memory>

#include "kits/ads/AdsSystem.h"
#include "kits/audio/AudioSystem.h"
#include "kits/input/InputSystem.h"
#include "platform/World.h"
#include "runtime/app/ApplicationServices.h"
#include "runtime/navigation/NavigationSystem.h"
#include "runtime/net/HttpSystem.h"
#include "runtime/physics/PhysicsSystem.h"

/// Registers every component and asset type of the runtime, the kits and the game.
void RegisterGameTypes(World& world);

struct GameSystemsOptions {
  AdsSettings ads;
  ApplicationSettings application;
  NavigationSettings navigation;
  HttpSettings http;
  /// Where input comes from (not owned); nullptr: no input.
  InputSource* input = nullptr;
};

/// The systems of one running world. Destroy before the world; the destructor first destroys
/// every object so their hooks still see live systems.
class GameSystems {
 public:
  GameSystems(World& world, GameSystemsOptions options = {});
  ~GameSystems();
  GameSystems(const GameSystems&) = delete;
  GameSystems& operator=(const GameSystems&) = delete;

  World& world;
  std::unique_ptr<ApplicationServices> application;
  std::unique_ptr<HttpSystem> http;
  std::unique_ptr<PhysicsSystem> physics;
  std::unique_ptr<NavigationSystem> navigation;
  std::unique_ptr<InputSystem> input;
  std::unique_ptr<AudioSystem> audio;
  std::unique_ptr<AdsSystem> ads;
};
