#pragma once
// A test fixture for suites that load game scene parts into a GameTestWorld: any error a hook
// logs fails the test, and the look-ups such suites share (objects by name, the game manager,
// clips played, shown UI elements, a visitor touching a spot). Also the scene parts such
// suites' scenes share: the player and the sound manager with its clips.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/GameManager.h"
#include "kits/audio/AudioSystem.h"
#include "platform/ui/UiElements.h"
#include "tests/support/GameTestWorld.h"

namespace GameSceneParts {

/// The clips the sound manager plays: the scene's "AudioClip" assets.
inline const std::string kClips = R"([
    {"name": "coin", "length": 0.3}, {"name": "cash", "length": 0.3}, {"name": "weapon", "length": 0.3},
    {"name": "whip", "length": 0.3}, {"name": "punch", "length": 0.3}])";

/// The sound manager, playing those clips.
inline const std::string kSound = R"({"name": "Sound", "components": [{"type": "AudioSource"},
    {"type": "AudioManager", "coinEarnedClip": "coin", "cashEarnedClip": "cash", "weaponEarnedClip": "weapon",
     "quickWhipSound": "whip", "punchClips": ["punch"]}]})";

/// The player "CharacterKitPlayer": a kinematic capsule carrying these inventory items.
inline std::string Player(const std::string& items) {
  return R"({"name": "CharacterKitPlayer", "components": [
    {"type": "Rigidbody", "isKinematic": true},
    {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
    {"type": "PlayerCharacter"},
    {"type": "WeaponInventory", "items": [)" +
         items + "]}]}";
}

}  // namespace GameSceneParts

class GameSceneFixture : public ::testing::Test {
 protected:
  // A hook that threw is logged, not raised: no test may pass over one.
  void TearDown() override {
    for (const std::string& m : t.log().Messages(LogLevel::Error)) ADD_FAILURE() << "error logged: " << m;
  }

  /// An object by name, active or not; never one being destroyed.
  GameObject& Named(const std::string& name) {
    for (GameObject* g : t.world().AllObjects())
      if (g->name == name && !g->IsDestroying()) return *g;
    throw std::runtime_error("no object " + name);
  }
  GameManager& Manager() { return *GameManager::instance; }
  GameObject& Player() { return Named("CharacterKitPlayer"); }

  /// Moves an object onto a spot for a few frames (and far away again unless asked to stay).
  void Touch(GameObject& visitor, Vec3 spot, bool stay = false) {
    visitor.transform().SetPosition(spot);
    t.Frames(3);
    if (stay) return;
    visitor.transform().SetPosition({-200, 0, -200});
    t.Frames(3);
  }

  /// How often a clip has been played so far.
  int Plays(const std::string& clip) {
    int n = 0;
    for (const AudioPlayRecord& p : t.audio().Plays()) n += p.clipName == clip;
    return n;
  }
  static bool Shown(std::string_view element) { return UiElements::IsShown(element, "My UI"); }

  GameTestWorld t;
};
