// Navigation costs on a generated 600 m x 600 m city: the crowd update per agent, the remaining
// distance query, the nearest-point query, and building the mesh cold (tiles in parallel) and from the cache.
// Heap allocations in steady crowd updates are counted (operator new and Detour's allocator).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "bench/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshSource.h"
#include "runtime/LogCapture.h"
#include "runtime/navigation/NavigationSystem.h"

namespace {

/// Heap allocations so far, operator new and the backend's allocator.
long long Allocations() { return AllocationCount() + DetourAllocationCount(); }

// AddBox passes area 0 for the buildings, which are obstacles and carry no walkable area, so both
// walkable areas start above it.
constexpr int kSidewalk = 1;  // areas of the generated city
constexpr int kRoad = 2;
// 600 / 60 gives 10 blocks a side; each block is 60 - 12 = 48 m wide.
constexpr float kCitySize = 600.0f;
constexpr float kBlockPitch = 60.0f;  // one block plus one road
constexpr float kRoadWidth = 12.0f;
constexpr float kCurb = 0.15f;

// A small deterministic generator so every run builds the same city and crowd.
struct Lcg {
  uint64_t s;
  float Next() {
    // Unsigned arithmetic wraps at 64 bits, which the generator relies on.
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The shift keeps the top 24 bits, as many as a float holds exactly, so the result runs from 0
    // up to but never reaching 1.
    return static_cast<float>(s >> 40) / static_cast<float>(1ull << 24);
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

void AddBox(World& w, NavMeshSourceKind kind, int area, Vec3 centre, Vec3 size) {
  GameObject* go = w.CreateObject("navsource");
  go->transform().SetPosition(centre);
  auto* s = go->AddComponent<NavMeshSource>();
  s->kind = kind;
  s->area = area;
  s->size = size;
}

// A grid of streets: roads at ground level, raised sidewalks round each block, four
// buildings of random height on each block.
void MakeCity(World& w) {
  Lcg rng{42};
  const int blocks = static_cast<int>(kCitySize / kBlockPitch);
  // One road more than there are blocks, at 0, 60, ... 600, so the outer blocks have a street on
  // their far side too.
  for (int i = 0; i <= blocks; ++i) {
    const float c = static_cast<float>(i) * kBlockPitch;
    // The extra road width carries each street from -6 to 606, which fills the corner crossings.
    AddBox(w, NavMeshSourceKind::Walkable, kRoad, {kCitySize / 2, -0.05f, c}, {kCitySize + kRoadWidth, 0.1f, kRoadWidth});
    AddBox(w, NavMeshSourceKind::Walkable, kRoad, {c, -0.05f, kCitySize / 2}, {kRoadWidth, 0.1f, kCitySize + kRoadWidth});
  }
  const float block = kBlockPitch - kRoadWidth;
  for (int bx = 0; bx < blocks; ++bx)
    for (int bz = 0; bz < blocks; ++bz) {
      // The first block's centre is 30, so its sidewalk spans 6 to 54 and meets the road edges
      // exactly.
      const float cx = (static_cast<float>(bx) + 0.5f) * kBlockPitch, cz = (static_cast<float>(bz) + 0.5f) * kBlockPitch;
      AddBox(w, NavMeshSourceKind::Walkable, kSidewalk, {cx, kCurb / 2, cz}, {block, kCurb, block});
      for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks the side in x, bit 1 the side in z. A building 18 m wide at offset 11
        // covers 2 to 20 m from the centre, leaving a 4 m alley between buildings and 4 m of
        // sidewalk to the block's edge at 24.
        const float ox = (k & 1 ? 1.0f : -1.0f) * 11.0f, oz = (k & 2 ? 1.0f : -1.0f) * 11.0f;
        const float h = rng.Range(10, 60);
        AddBox(w, NavMeshSourceKind::Obstacle, 0, {cx + ox, kCurb + h / 2, cz + oz}, {18, h, 18});
      }
    }
}

// A world holding the city and a navigation system.
struct City {
  // Only sets up the sources and the system; callers run Build before they sample the mesh or add
  // walkers.
  explicit City(NavigationSettings s = {}) {
    LogConfig::SetConsoleEnabled(false);
    RegisterNavigationTypes(world);
    MakeCity(world);
    nav = std::make_unique<NavigationSystem>(world, std::move(s));
  }
  ~City() {
    // Objects go while the navigation system still exists; left to member order, nav would be
    // destroyed before the world's objects.
    world.DestroyAllObjects();
    nav.reset();
  }
  // Draws points over the whole city until one lies within reach of a sidewalk. There is no limit
  // on tries, so the mesh must be built and hold sidewalk.
  Vec3 SidewalkPoint(Lcg& rng) {
    for (;;) {
      NavMeshHit hit;
      if (NavMesh::SamplePosition({rng.Range(0, kCitySize), 1, rng.Range(0, kCitySize)}, hit, 3,
                                  NavMesh::AreaMask(kSidewalk)))
        return hit.position;
    }
  }
  World world;
  std::unique_ptr<NavigationSystem> nav;
};

void ReportBuild(benchmark::State& state, const NavigationSystem& nav) {
  state.counters["tiles"] = nav.Stats().tiles;
  state.counters["threads"] = nav.BuildThreadCount();
  state.counters["cold_builds"] = nav.Stats().coldBuilds;
  state.counters["mesh_MB"] = static_cast<double>(nav.Stats().bytes) / (1024.0 * 1024.0);
}

void BM_BuildCityCold(benchmark::State& state) {
  City city;
  for (auto _ : state) {
    state.PauseTiming();
    city.nav->Unload();
    // Unloading alone would leave the case BM_BuildCityFromMemory times, so the memory cache has
    // to go as well.
    city.nav->ClearMemoryCache();
    state.ResumeTiming();
    city.nav->Build();
  }
  ReportBuild(state, *city.nav);
}
// Wall time, since tiles are built on several threads and the calling thread's CPU time would miss
// the others' work.
BENCHMARK(BM_BuildCityCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildCityFromMemory(benchmark::State& state) {
  City city;
  // Fills the memory cache; the loop then drops only the mesh in use.
  city.nav->Build();
  for (auto _ : state) {
    state.PauseTiming();
    city.nav->Unload();
    state.ResumeTiming();
    city.nav->Build();
  }
  ReportBuild(state, *city.nav);
}
BENCHMARK(BM_BuildCityFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildCityFromDisk(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "navbench-cache";
  // Leftovers of an earlier run would otherwise serve the first build.
  std::filesystem::remove_all(folder);
  NavigationSettings s;
  s.cacheFolder = folder.string();
  City city(s);
  // Fills the cache folder before timing starts.
  city.nav->Build();
  for (auto _ : state) {
    state.PauseTiming();
    city.nav->Unload();
    // Without this the memory cache could answer and the folder would not be read; disk_hits shows
    // that it was.
    city.nav->ClearMemoryCache();
    state.ResumeTiming();
    city.nav->Build();
  }
  ReportBuild(state, *city.nav);
  state.counters["disk_hits"] = city.nav->Stats().diskHits;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BuildCityFromDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SamplePosition(benchmark::State& state) {
  City city;
  city.nav->Build();
  Lcg rng{7};
  std::vector<Vec3> points(4096);
  // Drawn beforehand so the generator's cost stays out of the timing.
  for (Vec3& p : points) p = {rng.Range(0, kCitySize), rng.Range(0.2f, 1.5f), rng.Range(0, kCitySize)};
  const int mask = static_cast<int>(state.range(0));
  size_t i = 0;
  long long found = 0;
  for (auto _ : state) {
    NavMeshHit hit;
    // Adds 1 for a hit and 0 for a miss, so the counter below is the share of points found.
    found += NavMesh::SamplePosition(points[i], hit, 2.0f, mask);
    benchmark::DoNotOptimize(hit);
    // Wraps 4095 to 0; the mask works only while the number of points is a power of two.
    i = (i + 1) & (points.size() - 1);
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SamplePosition)->Arg(NavMesh::AllAreas)->Arg(NavMesh::AreaMask(kSidewalk))->Unit(benchmark::kNanosecond);

// Pedestrians walking between random sidewalk points; a new goal once one is reached.
struct Walkers {
  // Keeps a reference to the city, which must outlive the walkers, and builds the mesh first
  // because SidewalkPoint needs it.
  Walkers(City& city, int count) : city(city) {
    city.nav->Build();
    Lcg rng{99};
    for (int i = 0; i < count; ++i) {
      GameObject* go = city.world.CreateObject("pedestrian");
      go->transform().SetPosition(city.SidewalkPoint(rng));
      auto* a = go->AddComponent<NavMeshAgent>();
      a->speed = 1.4f;
      a->radius = 0.35f;
      a->updateRotation = false;
      a->areaMask = NavMesh::AreaMask(kSidewalk);
      agents.push_back(a);
    }
    // A power of two, as Step wraps its index with a mask.
    goals.resize(1024);
    for (Vec3& g : goals) g = city.SidewalkPoint(rng);
    for (int frame = 0; frame < 180; ++frame) Step();  // paths found, crowd grown, steady walking
  }
  void Step() {
    for (NavMeshAgent* a : agents) {
      const Vec3 d = a->GetDestination() - a->NextPosition();
      // Compares squared distance on the ground plane, so height is ignored and a walker within 1
      // m gets its next goal. All walkers draw from one shared list in turn.
      if (d.x * d.x + d.z * d.z < 1.0f) {
        a->SetDestination(goals[nextGoal]);
        nextGoal = (nextGoal + 1) & (goals.size() - 1);
      }
    }
    // Drives the navigation system directly, so no other part of a world frame is timed.
    city.nav->LateUpdate(kDt);
  }
  static constexpr float kDt = 1.0f / 60.0f;
  City& city;
  std::vector<NavMeshAgent*> agents;
  std::vector<Vec3> goals;
  size_t nextGoal = 0;
};

void BM_CrowdUpdate(benchmark::State& state) {
  City city;
  const int count = static_cast<int>(state.range(0));
  Walkers walkers(city, count);
  // Read after the walkers' warm-up, whose allocations therefore don't count.
  const long long before = Allocations();
  for (auto _ : state) walkers.Step();
  const long long allocs = Allocations() - before;
  // Rate and invert together give time per agent: 150 agents in a 300 us step would show 2 us.
  state.counters["per_agent"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CrowdUpdate)->Arg(10)->Arg(75)->Arg(150)->Arg(300)->Unit(benchmark::kMicrosecond);

// The remaining distance every walker is asked for once a frame, as the pedestrian AI does;
// arg 1 measures the direct corridor walk instead. Counter per_query: time of one answer.
void BM_RemainingDistance(benchmark::State& state) {
  City city;
  Walkers walkers(city, 150);
  const bool direct = state.range(0) == 1;
  double sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Walkers move on untimed between rounds, so the queries don't repeat on one frozen crowd.
    walkers.Step();
    state.ResumeTiming();
    for (NavMeshAgent* a : walkers.agents) {
      const float d = direct ? city.nav->CorridorLength(*a) : a->RemainingDistance();
      // Keeps infinite or huge answers from swamping the sum, which exists only so the queries
      // can't be optimised away.
      if (d < 1e6f) sum += d;
    }
  }
  benchmark::DoNotOptimize(sum);
  // The 150 must match the number of walkers created above.
  state.counters["per_query"] = benchmark::Counter(static_cast<double>(state.iterations()) * 150.0,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RemainingDistance)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Set before the run, because the context is printed ahead of the results.
  benchmark::AddCustomContext("hardware_threads", std::to_string(std::thread::hardware_concurrency()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
