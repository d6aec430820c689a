// One whole frame of the shipped game scene's city crowded far beyond the graphics levels:
// 150 traffic vehicles and 75, 150, 300, 600 or 1200 pedestrians (the benchmark's argument). The
// limits are stored through the menu's own control for them, and the traffic spawner of the
// scene fills the streets from the game's templates. Its ring reaches the whole city here (the
// shipped 60-140 m ring holds about 80 vehicles at their spacing) and nobody is despawned, so
// a steady frame holds the same crowd; set-up runs the spawn pass back to back instead of once
// every quarter second, and the count actually reached is reported.
//
// Goals: a whole frame within 1.6 ms median at 600 pedestrians and 150 vehicles, and 1200
// within 2.2 times that (cost growing about linearly with the pedestrians), no heap
// allocation in a steady frame.
//
// Counters: see bench/FrameProbes.h; besides them the population reached (vehicles, humans),
// the steady frame's spawns and despawns show up as allocations; walking_share, the agents
// moving faster than 0.2 m/s, averaged over the frames.

#include <benchmark/benchmark.h>

#include "bench/ShippedGameScene.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/traffic/RoadNetwork.h"
#include "platform/traffic/TrafficSpawner.h"
#include "presentation/AIContoller.h"

namespace {

constexpr int kVehicles = 150;
constexpr int kUltraViewDistance = 360;
/// Metres: the ring reaches the city's edge (616 m across), the despawn distance lies beyond it.
constexpr float kSpawnReach = 300, kDespawnDistance = 450;
/// Metres per second above which an agent counts as walking.
constexpr float kWalkingSpeed = 0.2f;

void BM_StressCity(benchmark::State& state) {
  const int humans = static_cast<int>(state.range(0));
  GameSystemsOptions options;
  options.navigation.lodInterval = static_cast<int>(state.range(1));
  ShippedGame game(1, std::move(options));
  MainMenu& menu = game.Menu();
  menu.SetUltraGraphics();
  menu.SetGraphicsData(kVehicles, humans, kUltraViewDistance);
  game.Play();
  game.Frames(2);

  // Spawn passes until the limits are reached (a pass finds no free place now and then).
  AIContoller& population = *AIContoller::manager;
  TrafficSpawner& spawner = *game.Find<TrafficSpawner>();
  spawner.maxSpawnDistance = kSpawnReach;
  spawner.despawnDistance = kDespawnDistance;
  // The scene's vehicles out of the camera's sight go from 48 m on, which would take away
  // nearly every vehicle the wide ring adds.
  spawner.hiddenDespawnDistance = 0;
  for (int pass = 0; pass < 20 * (kVehicles + humans); ++pass) {
    if (population.currentVehicles >= kVehicles && population.currentHumans >= humans) break;
    spawner.Tick();
    if (pass % 16 == 15) game.Frames(1);  // the newcomers start and move apart
  }
  // Warm up: everyone is on its way, arrays reach their working size.
  game.Seconds(20);

  FrameAccount account(game.phases, static_cast<size_t>(state.max_iterations));
  long long walking = 0, agents = 0;
  for (auto _ : state) {
    account.Frame([&] { game.Frames(1); }, kFrameTime);
    // Outside the timed frame: a crowd that stood still would cost less and prove nothing.
    state.PauseTiming();
    game.world.ForEach<NavMeshAgent>([&](const NavMeshAgent& a) {
      ++agents;
      if (a.Velocity().SqrMagnitude() > kWalkingSpeed * kWalkingSpeed) ++walking;
    });
    state.ResumeTiming();
  }
  account.Report(state);
  state.counters["vehicles"] = population.currentVehicles;
  state.counters["humans"] = population.currentHumans;
  state.counters["walking_share"] = agents ? static_cast<double>(walking) / static_cast<double>(agents) : 0.0;
  state.counters["time_scale"] = game.world.TimeScale();
  state.counters["log_errors"] = static_cast<double>(game.log.Count(LogLevel::Error));
}

}  // namespace

// Second argument: the crowd's level of detail (1: every agent every frame, as headless runs;
// 4: far agents every fourth frame, as the window).
BENCHMARK(BM_StressCity)
    ->ArgsProduct({{75, 150, 300, 600, 1200}, {1, 4}})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1800)
    ->UseRealTime();
BENCHMARK_MAIN();
