// Loading the default city (8 x 8 blocks, 616 m square): generating its objects, building
// the navigation mesh they feed cold and taking it from the memory cache, and the whole load
// as a second visit to the scene sees it (generation and the first frame, mesh from cache).
//
// Goals: generation under 5 ms; generation and first frame with the cached mesh under 10 ms.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/city/CityGenerator.h"
#include "runtime/LogCapture.h"
#include "runtime/navigation/NavigationSystem.h"
#include "runtime/physics/PhysicsSystem.h"

namespace {

struct Scene {
  Scene() { LogConfig::SetConsoleEnabled(false); }
  ~Scene() { world.DestroyAllObjects(); }

  /// Builds the default city now, as a scene load's Awake does.
  CityGenerator* Generate() {
    GameObject* go = world.CreateObject("City");
    go->SetActive(false);
    auto* city = go->AddComponent<CityGenerator>();
    go->SetActive(true);
    return city;
  }

  World world;
  PhysicsSystem physics{world};
  NavigationSystem nav{world};
};

void ReportMesh(benchmark::State& state, const NavigationSystem& nav) {
  state.counters["tiles"] = nav.Stats().tiles;
  state.counters["mesh_MB"] = static_cast<double>(nav.Stats().bytes) / (1024.0 * 1024.0);
  state.counters["build_threads"] = nav.BuildThreadCount();
}

void BM_GenerateCity(benchmark::State& state) {
  Scene s;
  long long allocations = 0;
  size_t objects = 0, components = 0, lanes = 0, points = 0;
  for (auto _ : state) {
    const long long before = AllocationCount();
    CityGenerator* city = s.Generate();
    allocations += AllocationCount() - before;
    state.PauseTiming();
    objects = s.world.LiveObjectCount();
    components = s.world.LiveComponentCount();
    lanes = city->Network()->lanes.size();
    points = city->Network()->sidewalkPoints.size();
    s.world.DestroyAllObjects();
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["components"] = static_cast<double>(components);
  state.counters["lanes"] = static_cast<double>(lanes);
  state.counters["sidewalk_points"] = static_cast<double>(points);
  state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GenerateCity)->Unit(benchmark::kMillisecond);

void BM_CityNavMeshCold(benchmark::State& state) {
  Scene s;
  s.Generate();
  for (auto _ : state) {
    state.PauseTiming();
    s.nav.Unload();
    s.nav.ClearMemoryCache();
    state.ResumeTiming();
    s.nav.Build();
  }
  ReportMesh(state, s.nav);
}
BENCHMARK(BM_CityNavMeshCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CityNavMeshFromMemory(benchmark::State& state) {
  Scene s;
  s.Generate();
  s.nav.Build();
  for (auto _ : state) {
    state.PauseTiming();
    s.nav.Unload();
    state.ResumeTiming();
    s.nav.Build();
  }
  ReportMesh(state, s.nav);
  state.counters["memory_hits"] = s.nav.Stats().memoryHits;
}
BENCHMARK(BM_CityNavMeshFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// A second load of the scene: the same city again and its first frame, in which the static
// colliders enter the physics world and the mesh is found by its geometry hash.
void BM_LoadCityWithCachedNavMesh(benchmark::State& state) {
  Scene s;
  s.Generate();
  s.world.Step(1.0f / 60);
  for (auto _ : state) {
    state.PauseTiming();
    s.world.DestroyAllObjects();
    s.nav.Unload();
    state.ResumeTiming();
    s.Generate();
    s.world.Step(1.0f / 60);
  }
  ReportMesh(state, s.nav);
  state.counters["cold_builds"] = s.nav.Stats().coldBuilds;
}
BENCHMARK(BM_LoadCityWithCachedNavMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
