#pragma once
// A test fixture: a deterministic world, an in-memory preference store, the capturing log,
// and helpers to build small scenes in code or from JSON snippets.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "runtime/Drivers.h"
#include "runtime/LogCapture.h"

class TestWorld {
 public:
  explicit TestWorld(float frameTime = 1.0f / 60.0f);
  ~TestWorld();

  World& world() { return *world_; }
  DeterministicDriver& driver() { return *driver_; }
  LogCapture& log() { return log_; }
  PrefsStore& prefs() { return *prefs_; }

  /// Runs n frames.
  void Frames(int n) { driver_->StepFrames(n); }
  /// Runs frames until `seconds` of unscaled time have passed.
  void Seconds(double s) { driver_->StepSeconds(s); }
  /// Creates an active object.
  GameObject* Object(const std::string& name) { return world_->CreateObject(name); }
  /// Loads objects from a JSON scene snippet (throws SceneLoadError).
  std::vector<GameObject*> LoadJson(const std::string& json, const std::string& fileName = "test.json") {
    return world_->LoadObjectsFromText(json, fileName);
  }

 private:
  LogCapture log_;
  std::unique_ptr<PrefsStore> prefs_;
  std::unique_ptr<World> world_;
  std::unique_ptr<DeterministicDriver> driver_;
};
