#pragma once
// A game world for enemies and pedestrians: the game's enemy, pedestrian, vehicle, effect and
// pickup templates from assets/templates, and the collaborators the game scene gives them
// (game manager with the loot and effect templates, counters, sound, storyline, crosshair,
// population manager with its camera) around a player on layer 8 at the origin. Without a
// navigation mesh agents stay where they are put, so distances are exact; WalkableGround()
// lays a floor with a mesh for the walking tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "combat/AICharacterControl.h"
#include "combat/BodyHitReceiver.h"
#include "combat/CrosshairColor.h"
#include "combat/EnemyTypes.h"
#include "combat/PropTypes.h"
#include "core/CoreTypes.h"
#include "core/GameManager.h"
#include "core/MissionProgress.h"
#include "economy/EconomyTypes.h"
#include "economy/PickableItem.h"
#include "missions/MissionEnemy.h"
#include "missions/StoryTypes.h"
#include "missions/Storyline.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/navigation/NavMeshSource.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelRenderer.h"
#include "presentation/AIContoller.h"
#include "presentation/AudioManager.h"
#include "presentation/SoundTypes.h"
#include "platform/traffic/PopulationSlot.h"
#include "tests/support/EnemySceneJson.h"
#include "tests/support/GameTestWorld.h"

namespace enemy_test {

inline const std::filesystem::path kSourceAssets =
    std::filesystem::path(GAME_SOURCE_DIR) / "assets";

/// The player's layer ("Player"), which the enemies' ray reaches.
inline constexpr int kPlayerLayer = 8;

/// The enemy tests' player (layer 8, weightless, at the origin) and camera rig high above it.
inline const std::string kSceneJson = enemy_scene::SceneWith(R"(
  {"name": "Hero", "tag": "Player", "layer": 8, "components": [
    {"type": "Rigidbody", "mass": 70, "useGravity": false},
    {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
    {"type": "Animator"}, {"type": "PlayerCharacter"},
    {"type": "PlayerHealth", "maxHealth": 1000000, "currentHealth": 1000000}]},
  {"name": "Rig", "tag": "MainCamera", "position": [0, 500, 0], "components": [
    {"type": "Camera"}, {"type": "PlayerCamera", "target": "Hero"}]})");

class EnemyWorld : public ::testing::Test {
 protected:
  EnemyWorld() {
    Random::SetSeed(20240611);
    World& w = t.world();
    w.SetAssetsFolder(kSourceAssets.string());
    RegisterCoreTypes(w);
    RegisterSoundTypes(w);
    RegisterPropTypes(w);
    RegisterStoryTypes(w);
    RegisterEconomyTypes(w);
    RegisterEnemyTypes(w);
    t.LoadJson(enemy_scene::kAssetsJson, "assets.json");
    t.LoadJson(kSceneJson, "Game.json");
    GameManager::instance->debrisMaterial = FindAsset<Material>("debris");
    t.Frames(1);
  }

  // ---- The scene's parts
  PlayerCharacter& Player() { return *PlayerCharacter::Instance(); }
  PlayerHealth& Health() { return *Player().gameObject().GetComponent<PlayerHealth>(); }
  /// Damage the player has taken so far.
  int DamageTaken() { return Health().maxHealth - Health().currentHealth; }
  void PlacePlayer(Vec3 at) { Player().transform().SetPosition(at); }
  GameManager& Gm() { return *GameManager::instance; }
  MissionProgress& Counters() { return *MissionProgress::instance; }
  AIContoller& Population() { return *AIContoller::manager; }
  Storyline& Story() { return *Storyline::instance; }

  template <class T>
  T* FindAsset(const std::string& name) {
    return static_cast<T*>(t.world().FindAsset(T::AssetKind, name));
  }

  // ---- Spawning
  /// A copy of one of the game's templates ("police", "police_car"...), started.
  GameObject* Spawn(const std::string& templateName, Vec3 at, float yaw = 0) {
    GameObject* go = t.world().Instantiate(t.world().GetTemplate("templates/" + templateName + ".json"), at,
                                           Quat::Euler(0, yaw, 0));
    t.Frames(1);
    return go;
  }
  /// A vehicle as the traffic spawner leaves it: counted and in the population's list.
  GameObject* SpawnTraffic(const std::string& templateName, Vec3 at) {
    GameObject* go = t.world().Instantiate(t.world().GetTemplate("templates/" + templateName + ".json"), at, Quat::Identity());
    Population().currentVehicles += 1;
    Population().activeVehicles.push_back(go);
    t.Frames(1);
    return go;
  }
  /// A character as the traffic spawner leaves it: holding a population slot (the test sets the
  /// count it expects).
  GameObject* SpawnTrafficHuman(const std::string& templateName, Vec3 at, float yaw = 0) {
    GameObject* go = Spawn(templateName, at, yaw);
    go->AddComponent<PopulationSlot>();
    return go;
  }
  static Enemy& EnemyOf(GameObject* go) { return *go->GetComponent<Enemy>(); }
  static AICharacterControl& AiOf(GameObject* go) { return *go->GetComponent<AICharacterControl>(); }
  static Animator& AnimOf(GameObject* go) { return *go->GetComponent<Animator>(); }

  // ---- Scene dressing
  /// A static wall of the given size at `at`.
  GameObject* Wall(Vec3 at, Vec3 size) {
    GameObject* go = t.Object("Wall");
    go->transform().SetPosition(at);
    go->AddComponent<BoxCollider>()->size = size;
    return go;
  }
  /// A 200 m floor with a navigation mesh on it (top at y = 0).
  void WalkableGround() {
    GameObject* go = t.Object("Ground");
    go->transform().SetPosition({0, -0.5f, 0});
    go->AddComponent<BoxCollider>()->size = {200, 1, 200};
    auto* source = go->AddComponent<NavMeshSource>();
    source->size = {200, 1, 200};
    t.navigation().Build();
  }

  /// Live objects of a name.
  int CountNamed(std::string_view name) {
    int n = 0;
    for (GameObject* o : t.world().AllObjects()) n += o->name == name && !o->IsDestroying();
    return n;
  }
  /// Live objects of a name, with their components.
  std::vector<GameObject*> Named(std::string_view name) {
    std::vector<GameObject*> out;
    for (GameObject* o : t.world().AllObjects())
      if (o->name == name && !o->IsDestroying()) out.push_back(o);
    return out;
  }
  /// Plays of a clip so far.
  int PlaysOf(std::string_view clip) {
    const auto& plays = t.audio().Plays();
    return static_cast<int>(std::count_if(plays.begin(), plays.end(), [&](const AudioPlayRecord& p) { return p.clipName == clip; }));
  }
  /// Game time counts from now for RunUntil.
  void Mark() { mark_ = t.world().GameTime(); }
  /// Runs frames until `s` seconds of game time have passed since the mark.
  void RunUntil(double s) {
    while (t.world().GameTime() < mark_ + s) t.Frames(1);
  }

  GameTestWorld t;
  double mark_ = 0;
};

}  // namespace enemy_test
