#include "tests/support/GameTestWorld.h"

#include <filesystem>

GameTestWorld::GameTestWorld(GameSystemsOptions options) {
  options.input = &input_;
  // The shipped assets by default, so a scene that asks for the remote document (every game
  // scene shows an ad) reads the shipped one instead of failing a download; suites with their
  // own folder set it after.
  world().SetAssetsFolder(
      (std::filesystem::path(GAME_SOURCE_DIR) / "assets").string());
  systems_ = std::make_unique<GameSystems>(world(), std::move(options));
}

GameTestWorld::~GameTestWorld() { systems_.reset(); }
