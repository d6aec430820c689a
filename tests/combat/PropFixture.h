#pragma once
// A game world with the props' types registered and the game's own templates, plus builders
// for the collaborators a scene gives them: the game manager holding the debris material (its
// start is not run), the sound manager, a storyline whose current mission needs three reports,
// the crosshair with its hit icon, a main camera, a floor and a player.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "combat/CrosshairColor.h"
#include "combat/PropTypes.h"
#include "core/GameManager.h"
#include "missions/Storyline.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "presentation/AudioManager.h"
#include "tests/support/GameTestWorld.h"

namespace props_test {

inline const std::filesystem::path kSourceAssets =
    std::filesystem::path(GAME_SOURCE_DIR) / "assets";

class PropWorld : public ::testing::Test {
 public:
  PropWorld() {
    t.world().SetAssetsFolder(kSourceAssets.string());
    RegisterPropTypes(t.world());
    t.world().RegisterComponent<GameManager>();
    t.world().RegisterComponent<AudioManager>();
    t.world().RegisterComponent<Storyline>();
  }

  /// The singletons a prop reaches, with the main camera looking along +z over an empty world.
  void LoadCollaborators() {
    t.LoadJson(R"({
      "assets": {"AudioClip": [{"name": "boom", "length": 1}], "Material": [{"name": "debris"}, {"name": "paint"}]},
      "objects": [
        {"name": "Spawn"},
        {"name": "Title", "components": [{"type": "UiText"}]},
        {"name": "Line0", "components": [{"type": "UiText"}]},
        {"name": "Line1", "components": [{"type": "UiText"}]},
        {"name": "Manager", "components": [{"type": "GameManager", "enabled": false, "spawnPoints": ["Spawn"],
          "missionTitleText": "Title", "missionText": ["Line0", "Line1"]}]},
        {"name": "Sound", "components": [{"type": "AudioSource"},
          {"type": "AudioManager", "explosionClip": "boom", "punchClips": ["boom"]}]},
        {"name": "StoryStart", "active": false},
        {"name": "Story", "components": [{"type": "Storyline",
          "missions": [{"missionType": "Explode", "amount": 3, "startLocation": "StoryStart"}]}]},
        {"name": "HitIcon", "active": false},
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 50, 0], "components": [{"type": "Camera"}]},
        {"name": "Crosshair", "components": [{"type": "CrosshairColor", "hitIcon": "HitIcon"}]}
      ]})");
    debris = Find<Material>("debris");
    paint = Find<Material>("paint");
    GameManager::instance->debrisMaterial = debris;
    t.Frames(1);
  }

  template <class T>
  T* Find(const std::string& name) {
    return static_cast<T*>(t.world().FindAsset(T::AssetKind, name));
  }

  GameObject* At(const std::string& name, Vec3 position, Transform* parent = nullptr) {
    GameObject* go = t.Object(name);
    if (parent) go->transform().SetParent(parent, false);
    go->transform().SetLocalPosition(position);
    return go;
  }
  BoxCollider* Box(GameObject* go, Vec3 size, bool trigger = false) {
    auto* c = go->AddComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    return c;
  }
  Rigidbody* Body(GameObject* go, bool kinematic, bool gravity = true, float mass = 1) {
    auto* rb = go->AddComponent<Rigidbody>();
    rb->isKinematic = kinematic;
    rb->useGravity = gravity;
    rb->mass = mass;
    return rb;
  }
  /// A static floor whose top is at y = 0.
  GameObject* Floor() {
    GameObject* floor = At("Floor", {0, -0.5f, 0});
    Box(floor, {400, 1, 400});
    return floor;
  }
  /// The player as the game scene configures it (tag "Player", the kit's ragdoll unless left out).
  GameObject* Player(Vec3 at, bool ragdoll = true) {
    const std::string rag = ragdoll ? R"({"type": "Ragdoll", "recoverSeconds": 0.5},)" : "";
    GameObject* player = t.LoadJson(R"({"objects": [{"name": "Hero", "tag": "Player", "layer": 8, "components": [
        {"type": "Rigidbody", "mass": 70},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
        {"type": "Animator"}, )" + rag + R"( {"type": "PlayerCharacter"}, {"type": "PlayerHealth"}]}]})")
                             .at(0);
    player->transform().SetPosition(at);
    return player;
  }

  /// Live objects with this name.
  size_t CountNamed(const std::string& name) {
    const auto& all = t.world().AllObjects();
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](GameObject* g) {
      return g->name == name && !g->IsDestroying();
    }));
  }
  GameObject* FindNamed(const std::string& name) {
    for (GameObject* g : t.world().AllObjects())
      if (g->name == name && !g->IsDestroying()) return g;
    return nullptr;
  }
  std::vector<std::string> Errors() { return t.log().Messages(LogLevel::Error); }

  GameTestWorld t;
  Material* debris = nullptr;
  Material* paint = nullptr;
};

}  // namespace props_test
