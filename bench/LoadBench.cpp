// From the menu's request for the city to the city running, as the window has it: frames are
// never held for the navigation mesh, which a worker reads from the cache folder (warm) or
// builds (cold: an empty folder) while the city's first frames run. Frames start at a 60 Hz
// display's pace, as the window's swap waits for it: a frame that ends early leaves the core
// to the worker.
//
// Goals: the first city frame within 100 ms of the request with a warm cache; with a cold
// cache no frame over 33 ms from the request to 10 s into the city.
//
// Counters (means over the iterations unless said; the time reported is first_frame_ms):
//   first_frame_ms   the request to the end of the first frame the city runs
//   worst_frame_ms   the slowest frame from the request until the mesh is in and 10 s into the city
//   worst_frame_max_ms  the same, the slowest over the iterations
//   slow_frames      frames over 33 ms in that span
//   load_frame_ms    the frame that loads the city (its objects, Awake and Start)
//   mesh_ms          the request to the mesh being in use
//   mesh_frame_ms    the frame that put the mesh in use
//   frames_to_mesh   city frames run before the mesh was in use

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "bench/ShippedGameScene.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kDisplayFrame = std::chrono::microseconds(16667);
constexpr int kCityFrames = 600;  // 10 s at the display's rate
constexpr double kSlowFrameMs = 33;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

GameSystemsOptions WindowLike(const fs::path& folder) {
  GameSystemsOptions o;
  o.navigation.cacheFolder = folder.string();
  o.navigation.buildInBackground = true;
  return o;
}

void FirstCityFrame(benchmark::State& state, bool warm) {
  const fs::path folder = fs::temp_directory_path() / fmt::format("citygame-loadbench-{}", getpid());
  fs::remove_all(folder);
  if (warm) {  // one load before: the folder holds the city's mesh
    ShippedGame game(1, WindowLike(folder), false);
    game.Menu().LoadGameScene();
    while (game.world.ActiveSceneIndex() != 1 || game.systems->navigation->BuildingInBackground()) {
      game.Frames(1);
      std::this_thread::sleep_for(kDisplayFrame);  // the worker yields to busy frames
    }
  }
  double first = 0, worst = 0, worstMax = 0, slow = 0, load = 0, mesh = 0, meshFrame = 0, framesToMesh = 0;
  for (auto _ : state) {
    if (!warm) fs::remove_all(folder);
    ShippedGame game(1, WindowLike(folder), false);
    game.Frames(2);
    const Clock::time_point request = Clock::now();
    game.Menu().LoadGameScene();
    double worstHere = 0, meshHere = -1, firstHere = 0;
    int cityFrames = 0;
    Clock::time_point start = Clock::now();
    while (meshHere < 0 || cityFrames < kCityFrames) {
      const bool inCity = game.world.ActiveSceneIndex() == 1;
      game.Frames(1);
      const Clock::time_point end = Clock::now();
      worstHere = std::max(worstHere, Ms(end - start));
      if (Ms(end - start) > kSlowFrameMs) ++slow;
      if (!inCity && game.world.ActiveSceneIndex() == 1) load += Ms(end - start);
      if (inCity && ++cityFrames == 1) firstHere = Ms(end - request);
      if (inCity && meshHere < 0 && game.systems->navigation->HasNavMesh()) {
        meshHere = Ms(end - request);
        meshFrame += Ms(end - start);
        framesToMesh += cityFrames;
      }
      std::this_thread::sleep_until(start + kDisplayFrame);
      start = std::max(start + kDisplayFrame, Clock::now());
    }
    first += firstHere;
    worst += worstHere;
    worstMax = std::max(worstMax, worstHere);
    mesh += meshHere;
    state.SetIterationTime(firstHere * 1e-3);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_frame_ms"] = first / n;
  state.counters["worst_frame_ms"] = worst / n;
  state.counters["worst_frame_max_ms"] = worstMax;
  state.counters["slow_frames"] = slow / n;
  state.counters["load_frame_ms"] = load / n;
  state.counters["mesh_ms"] = mesh / n;
  state.counters["mesh_frame_ms"] = meshFrame / n;
  state.counters["frames_to_mesh"] = framesToMesh / n;
  fs::remove_all(folder);
}

void BM_FirstCityFrameWarmCache(benchmark::State& state) { FirstCityFrame(state, true); }
void BM_FirstCityFrameColdCache(benchmark::State& state) { FirstCityFrame(state, false); }

}  // namespace

BENCHMARK(BM_FirstCityFrameWarmCache)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstCityFrameColdCache)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
