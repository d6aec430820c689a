// One frame of a game scene in a fight: 10 pedestrians wandering the navigation mesh, 12 traffic
// vehicles driving a loop of lanes, and 30 enemies (police, swat, mafia) attacking the player:
// 24 shooting from where they stand, 6 running in to strike (each hit once by the player). Everything is built from the
// game's templates in assets/templates.
//
// The frame is split into its phases by the probes of bench/FrameProbes.h:
//   gameplay_us   the gameplay phases of one frame, microseconds
//   physics_us    the physics step
//   late_us       the systems' late update (navigation crowd, audio)
//   allocs_gameplay, allocs_frame   heap allocations per steady frame, in the gameplay phases
//                 and in the whole frame
// and the whole frame's median and 99th percentile (see FrameProbes.h for every counter).
// The benchmark's own time is the whole frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/FrameProbes.h"
#include "combat/AICharacterControl.h"
#include "combat/Enemy.h"
#include "combat/EnemyTypes.h"
#include "combat/PropTypes.h"
#include "core/CoreTypes.h"
#include "core/GameManager.h"
#include "economy/EconomyTypes.h"
#include "kits/audio/AudioSystem.h"
#include "missions/StoryTypes.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/audio/Audio.h"
#include "platform/character/CharacterTypes.h"
#include "platform/character/PlayerHealth.h"
#include "platform/navigation/NavMeshSource.h"
#include "platform/physics/Collider.h"
#include "platform/render/Material.h"
#include "platform/render/Render.h"
#include "platform/traffic/TrafficKit.h"
#include "platform/ui/Ui.h"
#include "presentation/AIContoller.h"
#include "presentation/SoundTypes.h"
#include "runtime/LogCapture.h"
#include "runtime/navigation/NavigationSystem.h"
#include "runtime/physics/PhysicsSystem.h"
#include "runtime/prefs/MemoryPrefsStore.h"
#include "tests/support/EnemySceneJson.h"

namespace {

const std::string kAssets = (std::filesystem::path(GAME_SOURCE_DIR) / "assets").string();

// The fight's ground (with a navigation mesh), its player and a camera rig behind it.
const std::string kScene = enemy_scene::SceneWith(R"(
  {"name": "Ground", "position": [0, -0.5, 0], "components": [
    {"type": "BoxCollider", "size": [240, 1, 240]}, {"type": "NavMeshSource", "size": [240, 1, 240]}]},
  {"name": "Hero", "tag": "Player", "layer": 8, "position": [0, 0, 0], "components": [
    {"type": "Rigidbody", "mass": 70, "freezeRotation": true},
    {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
    {"type": "Animator"}, {"type": "PlayerCharacter"},
    {"type": "PlayerHealth", "maxHealth": 2000000000, "currentHealth": 2000000000}]},
  {"name": "Rig", "tag": "MainCamera", "position": [0, 3, -6], "components": [
    {"type": "Camera"}, {"type": "PlayerCamera", "target": "Hero"}]})");

struct FightScene {
  FramePhases phases;
  MemoryPrefsStore store;
  World world;
  FirstProbe first{world, phases};
  PhysicsSystem physics{world};
  NavigationSystem navigation{world};
  AudioSystem audio{world};
  LastProbe last{world, phases};

  FightScene() {
    LogConfig::SetConsoleEnabled(false);
    Prefs::SetStore(&store);
    Random::SetSeed(11);
    world.SetAssetsFolder(kAssets);
    RegisterPhysicsTypes(world);
    RegisterNavigationTypes(world);
    RegisterUiTypes(world);
    RegisterRenderTypes(world);
    RegisterAudioTypes(world);
    RegisterCharacterTypes(world);
    RegisterTrafficTypes(world);
    world.RegisterComponent<AIContoller>();
    RegisterCoreTypes(world);
    RegisterSoundTypes(world);
    RegisterPropTypes(world);
    RegisterStoryTypes(world);
    RegisterEconomyTypes(world);
    RegisterEnemyTypes(world);
    world.LoadObjectsFromText(enemy_scene::kAssetsJson, "FightAssets.json");
    world.LoadObjectsFromText(kScene, "Fight.json");
    GameManager::instance->debrisMaterial = static_cast<Material*>(world.FindAsset(Material::AssetKind, "debris"));
    navigation.Build();

    // A 160 m square of lanes around the fight, driven clockwise.
    auto* net = world.CreateObject("Roads")->AddComponent<RoadNetwork>();
    const Vec3 corners[4] = {{-80, 0, -80}, {-80, 0, 80}, {80, 0, 80}, {80, 0, -80}};
    for (int i = 0; i < 4; ++i) net->lanes.push_back({{corners[i], corners[(i + 1) % 4]}, 14, {(i + 1) % 4}});
    net->Rebuild();

    AIContoller& population = *AIContoller::manager;
    const char* vehicles[3] = {"traffic_car", "police_car", "ambulance"};
    for (int i = 0; i < 12; ++i) {
      const LanePoint p = net->AtDistance(net->TotalLength() * (static_cast<float>(i) + 0.5f) / 12);
      GameObject* v = Spawn(vehicles[i % 3], p.position + Vec3{0, 0.1f, 0}, Quat::LookRotation(p.direction));
      v->GetComponent<TrafficDriver>()->SetLane(p);
      population.activeVehicles.push_back(v);
      population.currentVehicles += 1;
    }
    for (int i = 0; i < 10; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / 10;
      Spawn("pedestrian", {40 * std::cos(a), 0, 40 * std::sin(a)}, Quat::Identity());
      population.currentHumans += 1;
    }
    const char* characters[3] = {"police", "swat", "mafia"};
    for (int i = 0; i < 30; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / 30;
      const float r = i < 24 ? 9.0f + static_cast<float>(i % 4) : 5.0f;
      GameObject* e = Spawn(characters[i % 3], {r * std::cos(a), 0, r * std::sin(a)}, Quat::Identity());
      enemies.push_back(e->GetComponent<Enemy>());
      population.currentHumans += 1;
    }
    world.Step(1.0f / 60);  // everything starts
    // Shot or punched by the player: the first hit sends each after the player.
    for (size_t i = 0; i < enemies.size(); ++i) {
      enemies[i]->currentHealth = 1e9f;
      if (i < 24)
        enemies[i]->TakeDamage(1);
      else
        enemies[i]->TakeMeleeDamage(1);
    }
  }

  GameObject* Spawn(const char* templateName, Vec3 at, Quat rotation) {
    return world.Instantiate(world.GetTemplate(std::string("templates/") + templateName + ".json"), at, rotation);
  }

  std::vector<Ref<Enemy>> enemies;
};

void BM_FightFrame(benchmark::State& state) {
  FightScene scene;
  // Warm up: the melee fighters reach the player, every routine runs, arrays reach their size.
  for (int i = 0; i < 60 * 45; ++i) scene.world.Step(1.0f / 60);
  int attacking = 0;
  for (const Ref<Enemy>& e : scene.enemies) attacking += e && (e->shootCoroutineRunning || e->meleeCoroutineRunning);

  FrameAccount account(scene.phases, static_cast<size_t>(state.max_iterations));
  for (auto _ : state) account.Frame([&] { scene.world.Step(1.0f / 60); }, 1.0 / 60);
  account.Report(state);
  state.counters["attacking"] = attacking;
  state.counters["damage_taken"] =
      2000000000.0 - scene.world.FindWithTag("Player")->GetComponent<PlayerHealth>()->currentHealth;
}

}  // namespace

BENCHMARK(BM_FightFrame)->Unit(benchmark::kMicrosecond)->Iterations(3600);
BENCHMARK_MAIN();
