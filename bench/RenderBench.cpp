// The renderer on the shipped city at each graphics level, with the camera on the street (the
// follow camera where the game put it) and from above: CPU time to cull, batch and submit a
// frame, draw calls, heap allocations per steady frame, and frames per second at 1280x720
// including the GL driver's work and the swap. Needs an X display; without DISPLAY it starts
// its own Xvfb (Mesa's software renderer, on two rasteriser threads unless LP_NUM_THREADS says
// otherwise). BM_RenderGoverned plays the game as the window does, with the frame-time governor
// on at 60 frames a second: its frame rate once settled, the level's scale and the scale drawn
// at, and the game's own main-thread CPU per frame beside the driver threads' share.
// BM_RenderPasses times each pass alone (waiting for the driver after it) at the level as set.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <time.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "bench/AllocationCounter.h"
#include "bench/CityWindow.h"
#include "platform/physics/Camera.h"
#include "runtime/render/SceneRenderer.h"
#include "runtime/window/GameWindow.h"
#include "tests/window/VirtualDisplay.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

/// One city at one graphics level, a window and a renderer, kept for all runs of that level.
struct RenderedCity : CityWindow {
  explicit RenderedCity(int level) : CityWindow(level, kWidth, kHeight) {
    Camera* main = Camera::Main();
    if (main == nullptr) throw std::runtime_error("no main camera in the city");
    camera = main;
    streetPosition = main->transform().GetPosition();
    streetRotation = main->transform().GetRotation();
  }

  void View(bool above) {
    Transform& t = camera->transform();
    if (above) {
      t.SetPosition(streetPosition + Vec3{0, 70, -70});
      t.SetRotation(Quat::Euler(45, 0, 0));
    } else {
      t.SetPosition(streetPosition);
      t.SetRotation(streetRotation);
    }
  }

  Camera* camera = nullptr;
  Vec3 streetPosition;
  Quat streetRotation;
};

RenderedCity& City(int level) {
  static std::unique_ptr<RenderedCity> city;
  static int cityLevel = -1;
  if (cityLevel != level) {
    city.reset();
    city = std::make_unique<RenderedCity>(level);
    cityLevel = level;
  }
  return *city;
}

const char* kLevelNames[] = {"low", "medium", "high", "ultra"};

/// The CPU side: the benchmark's CPU time is the calling thread's (cull, batch, submit, plus
/// what the driver does on that thread); cull_batch_us is culling and batching alone;
/// render_call_us the Render call's wall time (a software driver draws some of it there).
void BM_RenderCpu(benchmark::State& state) {
  EnsureDisplay();
  const int level = static_cast<int>(state.range(0));
  const bool above = state.range(1) != 0;
  RenderedCity& city = City(level);
  city.View(above);
  for (int i = 0; i < 5; ++i) {
    city.renderer->Render(city.game.world, kWidth, kHeight);
    glFinish();
  }
  double cpu = 0, gather = 0;
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = AllocationCount();
    city.renderer->Render(city.game.world, kWidth, kHeight);
    allocations += AllocationCount() - before;
    cpu += city.renderer->Stats().cpuMicros;
    gather += city.renderer->Stats().gatherMicros;
    state.PauseTiming();
    glFinish();  // the driver's work is not the renderer's CPU time
    state.ResumeTiming();
  }
  const RenderStats& stats = city.renderer->Stats();
  const double n = static_cast<double>(state.iterations());
  state.counters["render_call_us"] = cpu / n;
  state.counters["cull_batch_us"] = gather / n;
  state.counters["draw_calls"] = stats.drawCalls;
  state.counters["instances"] = stats.instances;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / n;
  state.counters["shadow_pass"] = stats.shadowPass ? 1 : 0;
  state.counters["target_w"] = stats.targetWidth;
  state.SetLabel(std::string(kLevelNames[level]) + (above ? ", from above" : ", on the street"));
}

/// Whole frames as a person sees them: render, driver work and swap.
void BM_RenderFps(benchmark::State& state) {
  EnsureDisplay();
  const int level = static_cast<int>(state.range(0));
  const bool above = state.range(1) != 0;
  RenderedCity& city = City(level);
  city.View(above);
  for (auto _ : state) {
    city.renderer->Render(city.game.world, kWidth, kHeight);
    city.window->Swap();
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(kLevelNames[level]) + (above ? ", from above" : ", on the street"));
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// Frames as the window plays them: a game step, the render with the governor on, the swap.
void BM_RenderGoverned(benchmark::State& state) {
  EnsureDisplay();
  const int level = static_cast<int>(state.range(0));
  RenderedCity& city = City(level);
  city.View(false);
  RenderSettings s = city.renderer->Settings();
  const float chosen = s.resolutionScale;
  s.governor = true;
  s.targetFps = 60;
  city.renderer->SetSettings(s);
  city.renderer->ResetGovernor();
  auto frame = [&] {
    city.game.world.Step(1.0f / 60.0f);
    city.renderer->Render(city.game.world, kWidth, kHeight);
    city.window->Swap();
  };
  // Settle: the governor takes a step a second at most.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < settle) frame();
  const double main0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), all0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const auto wall0 = std::chrono::steady_clock::now();
  for (auto _ : state) frame();
  glFinish();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double mainCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0, allCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - all0;
  const double n = static_cast<double>(state.iterations());
  const RenderStats& stats = city.renderer->Stats();
  state.counters["fps"] = n / wall;
  state.counters["level_scale"] = chosen;
  state.counters["scale"] = stats.scale;
  state.counters["step"] = stats.governorStep;
  state.counters["smoothed"] = stats.edgeSmoothing ? 1 : 0;
  state.counters["main_cpu_ms"] = 1000 * mainCpu / n;
  state.counters["driver_threads_cpu_ms"] = 1000 * (allCpu - mainCpu) / n;
  state.counters["gpu_share"] = allCpu > 0 ? (allCpu - mainCpu) / allCpu : 0;
  state.counters["reported_fps"] = stats.averageFps;
  state.counters["reported_main_ms"] = stats.mainCpuMs;
  state.counters["reported_other_ms"] = stats.otherThreadsCpuMs;
  state.SetLabel(std::string(kLevelNames[level]) + ", governed, on the street");
  s.governor = false;
  city.renderer->SetSettings(s);
}

/// Where the driver's time goes at a level as chosen (no governor): every pass waited for and
/// timed alone, in wall milliseconds per frame.
void BM_RenderPasses(benchmark::State& state) {
  EnsureDisplay();
  const int level = static_cast<int>(state.range(0));
  RenderedCity& city = City(level);
  city.View(false);
  RenderSettings s = city.renderer->Settings();
  s.timePasses = true;
  city.renderer->SetSettings(s);
  constexpr int kPasses = static_cast<int>(RenderPass::Count);
  double totals[kPasses] = {};
  double swap = 0;
  for (auto _ : state) {
    city.game.world.Step(1.0f / 60.0f);
    city.renderer->Render(city.game.world, kWidth, kHeight);
    for (int i = 0; i < kPasses; ++i) totals[i] += city.renderer->Stats().passMs[i];
    const auto s0 = std::chrono::steady_clock::now();
    city.window->Swap();
    glFinish();
    swap += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count();
  }
  const double n = static_cast<double>(state.iterations());
  const char* names[kPasses] = {"maps_ms", "shadow_ms", "scene_ms", "models_ms", "effects_ms", "resolve_ms"};
  for (int i = 0; i < kPasses; ++i) state.counters[names[i]] = totals[i] / n;
  state.counters["swap_ms"] = swap / n;
  state.SetLabel(std::string(kLevelNames[level]) + ", each pass timed, on the street");
  s.timePasses = false;
  city.renderer->SetSettings(s);
}

void Levels(benchmark::internal::Benchmark* b) {
  for (int level = 0; level < 4; ++level)
    for (int above = 0; above < 2; ++above) b->Args({level, above});
}

}  // namespace

BENCHMARK(BM_RenderCpu)->Apply(Levels)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RenderFps)->Apply(Levels)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RenderPasses)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RenderGoverned)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK_MAIN();
