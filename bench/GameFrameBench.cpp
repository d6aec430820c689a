// One whole frame of the shipped game scene in a fight, as a player on the ultra graphics level
// (12 vehicles, 10 pedestrians) has it: the first story mission started through its start
// point, the player standing by the mission's enemies, and the wanted level raised to the top
// through the game manager, so that police spawned from then on hunt the player. The player
// holds its post with health enough not to die: it is put back there before every frame, as
// the chasing enemies walk into it and would shove it along otherwise.
//
// Goals: a whole frame within 35 us median on one core, the physics step within 20 us, the
// gameplay layer's own share within 20 us, no heap allocation in a steady frame.
//
// Counters: see bench/FrameProbes.h; besides them, what the frame held, so the figure is
// honest: stars, the population (vehicles, humans) and its caps, the mission's enemies alive
// and attacking, police on foot, hunting and attacking (means of once-a-second samples), damage
// the player took while measured, the time scale, and the errors logged.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ShippedGameScene.h"
#include "combat/AICharacterControl.h"
#include "combat/Enemy.h"
#include "core/GameManager.h"
#include "missions/MissionEnemy.h"
#include "missions/Storyline.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/physics/Rigidbody.h"
#include "presentation/AIContoller.h"

namespace {

/// On the sidewalk south of mission 0's enemies, within the distance at which each attacks.
constexpr Vec3 kByTheMissionEnemies{114, 0, 5.5f};
constexpr int kLotsOfHealth = 2000000000;

struct Fighters {
  int missionAlive = 0, missionAttacking = 0;
  int police = 0, policeHunting = 0, policeAttacking = 0;
};

Fighters CountFighters(World& world) {
  Fighters f;
  std::vector<Enemy*> enemies;
  world.FindAll(enemies);
  for (Enemy* e : enemies) {
    if (e->enemyType != EnemyType::PistolMan || e->isDead || e->IsRunOver()) continue;
    const bool attacking = e->shootCoroutineRunning || e->meleeCoroutineRunning;
    if (e->gameObject().GetComponent<MissionEnemy>()) {
      f.missionAlive += 1;
      f.missionAttacking += attacking;
    } else if (e->characterType == CharacterType::Police) {
      f.police += 1;
      f.policeHunting += e->aiControl && !e->aiControl->wondering;
      f.policeAttacking += attacking;
    }
  }
  return f;
}

/// Moves the player's body (and its object) at once.
void Teleport(Vec3 to) {
  PlayerCharacter& player = *PlayerCharacter::Instance();
  player.gameObject().GetComponent<Rigidbody>()->MovePosition(to);
}

void BM_GameFrame(benchmark::State& state) {
  ShippedGame game(1);
  game.Menu().SetUltraGraphics();
  game.Play();
  game.Frames(2);  // the game manager has placed the player and shown the side mission

  PlayerHealth& health = *PlayerCharacter::Instance()->gameObject().GetComponent<PlayerHealth>();
  health.maxHealth = health.currentHealth = kLotsOfHealth;

  // Every star the scene's thresholds give, before the spawner's police start.
  GameManager& gm = *GameManager::instance;
  for (size_t s = 0; s < gm.scoreForStar.size(); ++s) gm.AddStarScore(gm.scoreForStar[static_cast<size_t>(gm.Stars())]);

  // Into the current mission's start point (the first on a fresh store), then to its enemies.
  Storyline& story = *Storyline::instance;
  Teleport(story.missions.at(static_cast<size_t>(story.currentMission)).startLocation->GetPosition());
  game.Frames(10);
  if (!story.missionStarted) state.SkipWithError("the mission did not start");
  Teleport(kByTheMissionEnemies);

  // Warm up: the population fills, hunting police walk up to the player, routines cycle.
  for (int i = 0; i < 120 * 60; ++i) {
    Teleport(kByTheMissionEnemies);
    game.Frames(1);
  }
  const int healthBefore = health.currentHealth;
  const size_t objectsBefore = game.world.LiveObjectCount();

  FrameAccount account(game.phases, static_cast<size_t>(state.max_iterations));
  Fighters sum;  // sampled once a second, between frames
  int samples = 0;
  for (auto _ : state) {
    Teleport(kByTheMissionEnemies);
    account.Frame([&] { game.Frames(1); }, kFrameTime);
    if (account.Frames() % 60 == 0) {
      const Fighters f = CountFighters(game.world);
      sum.missionAlive += f.missionAlive;
      sum.missionAttacking += f.missionAttacking;
      sum.police += f.police;
      sum.policeHunting += f.policeHunting;
      sum.policeAttacking += f.policeAttacking;
      samples += 1;
    }
  }
  account.Report(state);

  const auto mean = [&](int total) { return samples ? static_cast<double>(total) / samples : 0.0; };
  const AIContoller& population = *AIContoller::manager;
  state.counters["stars"] = gm.Stars();
  state.counters["vehicles"] = population.currentVehicles;
  state.counters["humans"] = population.currentHumans;
  state.counters["max_vehicles"] = population.maxVehicles;
  state.counters["max_humans"] = population.maxHumans;
  state.counters["mission_alive"] = mean(sum.missionAlive);
  state.counters["mission_attacking"] = mean(sum.missionAttacking);
  state.counters["police"] = mean(sum.police);
  state.counters["police_hunting"] = mean(sum.policeHunting);
  state.counters["police_attacking"] = mean(sum.policeAttacking);
  state.counters["damage_taken"] = healthBefore - health.currentHealth;
  state.counters["time_scale"] = game.world.TimeScale();
  state.counters["log_errors"] = static_cast<double>(game.log.Count(LogLevel::Error));
  // Objects that outlive the run (a population that keeps growing must allocate now and then).
  state.counters["objects_gained"] =
      static_cast<double>(game.world.LiveObjectCount()) - static_cast<double>(objectsBefore);
}

// Shipped templates copied and destroyed again and again in the running game, once the
// spawner has filled the city (one frame each way), as the spawner and the game manager do:
// once warm, a copy should cost the heap nothing. Counter: allocs_per_copy (frames' own allocations included, which are none).
const char* const kSpawned[] = {"templates/traffic_car.json", "templates/police_car.json", "templates/pedestrian.json",
                                "templates/police.json", "templates/cash_pickup.json"};

void BM_CopyShippedTemplate(benchmark::State& state) {
  const char* name = kSpawned[state.range(0)];
  state.SetLabel(name);
  ShippedGame game(1);
  game.Play();
  game.Frames(120 * 60);  // the spawner fills the city
  const Template& tpl = game.world.GetTemplate(name);
  const Vec3 at{114, 0, 12};  // a street beside the first mission's enemies
  const auto cycle = [&] {
    GameObject* copy = game.world.Instantiate(tpl, at, Quat::Identity());
    game.Frames(1);
    game.world.Destroy(copy);
    game.Frames(1);
  };
  for (int i = 0; i < 200; ++i) cycle();
  const long long before = Allocations();
  const size_t objectsBefore = game.world.LiveObjectCount();
  TraceAllocations(true);
  for (auto _ : state) cycle();
  TraceAllocations(false);
  state.counters["allocs_per_copy"] =
      static_cast<double>(Allocations() - before) / static_cast<double>(state.iterations());
  state.counters["objects_gained"] =
      static_cast<double>(game.world.LiveObjectCount()) - static_cast<double>(objectsBefore);
}

}  // namespace

BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond)->Iterations(3600)->UseRealTime();
BENCHMARK(BM_CopyShippedTemplate)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK_MAIN();
