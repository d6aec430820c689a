#include "tests/support/GameTestWorld.h"

GameTestWorld::GameTestWorld(GameSystemsOptions options) {
  options.input = &input_;
  systems_ = std::make_unique<GameSystems>(world(), std::move(options));
}

GameTestWorld::~GameTestWorld() { systems_.reset(); }
