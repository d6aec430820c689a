/*
 * Sets up and tears down a test's world: silent console, fixed random seed, and integer
 * preferences that start empty for each fixture.
 */
#include "tests/support/TestWorld.h"

#include <map>

namespace {
// A plain in-memory store so fixtures never touch the disk.
class FixtureStore final : public PrefsStore {
 public:
  int32_t GetInt(std::string_view key, int32_t def) override {
    auto it = values_.find(std::string(key));
    return it == values_.end() ? def : it->second;
  }
  void SetInt(std::string_view key, int32_t value) override { values_[std::string(key)] = value; }

 private:
  std::map<std::string, int32_t> values_;
};
}  // namespace

TestWorld::TestWorld(float frameTime) : prefs_(std::make_unique<FixtureStore>()) {
  LogConfig::SetConsoleEnabled(false);
  Prefs::SetStore(prefs_.get());
  Random::SetSeed(12345);
  world_ = std::make_unique<World>();
  driver_ = std::make_unique<DeterministicDriver>(*world_, frameTime);
}

TestWorld::~TestWorld() {
  world_->DestroyAllObjects();
  // The driver was built on *world_, so it goes before the world does.
  driver_.reset();
  world_.reset();
  // The member prefs_ is freed only after this body, so the store is unset while it still exists.
  Prefs::SetStore(nullptr);
}
