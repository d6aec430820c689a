// One frame of a game scene in a fight: 10 pedestrians wandering the navigation mesh, 12 traffic
// vehicles driving a loop of lanes, and 30 enemies (police, swat, mafia) attacking the player:
// 24 shooting from where they stand, 6 running in to strike (each hit once by the player). Everything is built from the
// game's templates in assets/templates.
//
// Probe systems around the engine's systems split each frame into its phases, so that the
// gameplay layer's own cost (the Start and Update passes, the scheduled calls, the routines and
// the end-of-frame flush) is reported apart from the physics step and the late update (the
// navigation crowd and the audio kit), which the runtime benchmarks measure:
//   gameplay_us   the gameplay phases of one frame, microseconds
//   physics_us    the physics step
//   late_us       the systems' late update (navigation crowd, audio)
//   allocs_gameplay, allocs_frame   heap allocations per steady frame (operator new and
//                 Bullet's allocator), in the gameplay phases and in the whole frame
// The benchmark's own time is the whole frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/AllocationCounter.h"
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

namespace {

using Clock = std::chrono::steady_clock;

long long Allocations() { return AllocationCount() + static_cast<long long>(PhysicsSystem::BackendAllocations()); }

/// Time and allocation marks of one frame's phases.
struct Phases {
  Clock::time_point physicsStart, updateStart, updateEnd, lateEnd, frameEnd;
  long long allocUpdateStart = 0, allocUpdateEnd = 0, allocLateEnd = 0, allocFrameEnd = 0;
};

/// Added before every other system: its hooks run first in their step.
class FirstProbe final : public System {
 public:
  FirstProbe(World& w, Phases& p) : phases_(p) { w.AddSystem(this); }
  void FixedStep(float) override { phases_.physicsStart = Clock::now(); }
  void LateUpdate(float) override {
    phases_.updateEnd = Clock::now();
    phases_.allocUpdateEnd = Allocations();
  }
  void EndFrame() override {
    phases_.frameEnd = Clock::now();
    phases_.allocFrameEnd = Allocations();
  }

 private:
  Phases& phases_;
};

/// Added after every other system: its hooks run last in their step.
class LastProbe final : public System {
 public:
  LastProbe(World& w, Phases& p) : phases_(p) { w.AddSystem(this); }
  void FixedStep(float) override {
    phases_.updateStart = Clock::now();
    phases_.allocUpdateStart = Allocations();
  }
  void LateUpdate(float) override {
    phases_.lateEnd = Clock::now();
    phases_.allocLateEnd = Allocations();
  }

 private:
  Phases& phases_;
};

const std::string kAssets = (std::filesystem::path(__FILE__).parent_path().parent_path() / "assets").string();

constexpr const char* kScene = R"({
  "assets": {
    "AudioClip": [{"name": "pedestrian_death_1", "length": 1.5}, {"name": "pedestrian_death_2", "length": 2.0},
                  {"name": "pistol_shot", "length": 0.3}, {"name": "explosion", "length": 2}, {"name": "punch", "length": 0.2}],
    "Material": [{"name": "police_paint"}, {"name": "ambulance_paint"}, {"name": "car_paint"}, {"name": "vehicle_glass"},
                 {"name": "vehicle_tyre"}, {"name": "debris"}]},
  "objects": [
  {"name": "Ground", "position": [0, -0.5, 0], "components": [
    {"type": "BoxCollider", "size": [240, 1, 240]}, {"type": "NavMeshSource", "size": [240, 1, 240]}]},
  {"name": "Hero", "tag": "Player", "layer": 8, "position": [0, 0, 0], "components": [
    {"type": "Rigidbody", "mass": 70, "freezeRotation": true},
    {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
    {"type": "Animator"}, {"type": "PlayerCharacter"},
    {"type": "PlayerHealth", "maxHealth": 2000000000, "currentHealth": 2000000000}]},
  {"name": "Rig", "tag": "MainCamera", "position": [0, 3, -6], "components": [
    {"type": "Camera"}, {"type": "PlayerCamera", "target": "Hero"}]},
  {"name": "Population", "components": [{"type": "AIContoller", "player": "Rig", "playerCamera": "Rig"}]},
  {"name": "Spawn"}, {"name": "Wasted", "active": false},
  {"name": "Title", "components": [{"type": "UiText"}]},
  {"name": "Line0", "components": [{"type": "UiText"}]}, {"name": "Line1", "components": [{"type": "UiText"}]},
  {"name": "Manager", "components": [{"type": "GameManager", "enabled": false, "player": "Hero", "spawnPoints": ["Spawn"],
    "wastedPanel": "Wasted", "missionTitleText": "Title", "missionText": ["Line0", "Line1"], "scoreForStar": [1000000],
    "cashPrefab": "templates/cash_pickup.json", "pickupPistolPrefab": "templates/pistol_pickup.json",
    "pickupRifflePrefab": "templates/rifle_pickup.json", "pickupSniperPrefab": "templates/sniper_pickup.json",
    "pickupRpgPrefab": "templates/rpg_pickup.json", "explosion": "templates/explosion.json",
    "vehicleSmoke": "templates/vehicle_smoke.json"}]},
  {"name": "Counters", "components": [{"type": "MissionProgress"}]},
  {"name": "Sound", "components": [{"type": "AudioSource"},
    {"type": "AudioManager", "explosionClip": "explosion", "punchClips": ["punch"]}]},
  {"name": "StoryStart", "active": false},
  {"name": "Story", "components": [{"type": "Storyline", "missions": [
    {"missionType": "Kill", "amount": 1000000, "startLocation": "StoryStart"}]}]},
  {"name": "HitIcon", "active": false},
  {"name": "Crosshair", "components": [{"type": "CrosshairColor", "hitIcon": "HitIcon"}]}
]})";

struct FightScene {
  Phases phases;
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

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_FightFrame(benchmark::State& state) {
  FightScene scene;
  // Warm up: the melee fighters reach the player, every routine runs, arrays reach their size.
  for (int i = 0; i < 60 * 45; ++i) scene.world.Step(1.0f / 60);
  int attacking = 0;
  for (const Ref<Enemy>& e : scene.enemies) attacking += e && (e->shootCoroutineRunning || e->meleeCoroutineRunning);

  double gameplay = 0, physics = 0, late = 0;
  long long gameplayAllocs = 0;
  const long long before = Allocations();
  const Phases& p = scene.phases;
  for (auto _ : state) {
    scene.world.Step(1.0f / 60);
    gameplay += Micros(p.updateEnd - p.updateStart) + Micros(p.frameEnd - p.lateEnd);
    physics += Micros(p.updateStart - p.physicsStart);
    late += Micros(p.lateEnd - p.updateEnd);
    gameplayAllocs += (p.allocUpdateEnd - p.allocUpdateStart) + (p.allocFrameEnd - p.allocLateEnd);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["gameplay_us"] = gameplay / n;
  state.counters["physics_us"] = physics / n;
  state.counters["late_us"] = late / n;
  state.counters["allocs_gameplay"] = static_cast<double>(gameplayAllocs) / n;
  state.counters["allocs_frame"] = static_cast<double>(Allocations() - before) / n;
  state.counters["attacking"] = attacking;
  state.counters["damage_taken"] =
      2000000000.0 - scene.world.FindWithTag("Player")->GetComponent<PlayerHealth>()->currentHealth;
}

}  // namespace

BENCHMARK(BM_FightFrame)->Unit(benchmark::kMicrosecond)->Iterations(3600);
BENCHMARK_MAIN();
