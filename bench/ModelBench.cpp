// People and cars as models on the shipped city, at each graphics level: 300 pedestrians (half
// of them walking) and 150 cars placed in front of the follow camera. Reports the CPU time to
// pose every visible character, cull and batch (model_gather_us) and to submit the models'
// draws (model_submit_us), the frame's draw calls, heap allocations per steady frame, and
// frames per second at 1280x720 (render, driver work, swap). Needs an X display; without
// DISPLAY it starts its own Xvfb (Mesa's software renderer).

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/CityWindow.h"
#include "combat/AICharacterControl.h"
#include "combat/Enemy.h"
#include "platform/character/Animator.h"
#include "platform/character/CharacterLocomotion.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Rigidbody.h"
#include "platform/traffic/TrafficCameras.h"
#include "platform/traffic/Vehicle.h"
#include "presentation/ModelPoses.h"
#include "runtime/render/ModelPass.h"
#include "runtime/render/SceneRenderer.h"
#include "runtime/window/GameWindow.h"
#include "tests/window/VirtualDisplay.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kPeople = 300, kCars = 150;

struct Crowd : CityWindow {
  explicit Crowd(int level) : CityWindow(level, kWidth, kHeight) {
    renderer->SetModelPoses(&poses);
    Camera* main = Camera::Main();
    if (main == nullptr) throw std::runtime_error("no main camera in the city");
    World& w = game.world;
    const Transform& eye = main->transform();
    const Vec3 origin = eye.GetPosition();
    Vec3 ahead = eye.GetRotation() * Vec3::Forward();
    ahead.y = 0;
    ahead = ahead.Normalized();
    const Vec3 side{ahead.z, 0, -ahead.x};
    // People spread over a wedge 4 to 60 m ahead; cars 8 to 80 m.
    for (int i = 0; i < kPeople; ++i) {
      const float d = 4 + 56 * static_cast<float>(i % 30) / 30, across = (static_cast<float>(i / 30) - 4.5f) * d * 0.09f;
      GameObject* g = w.Instantiate(w.GetTemplate("templates/pedestrian.json"), Vec3{origin.x, 0, origin.z} + ahead * d + side * across,
                                    Quat::Euler(0, static_cast<float>(i * 37 % 360), 0));
      if (auto* c = g->GetComponent<AICharacterControl>()) c->SetEnabled(false);
      if (auto* c = g->GetComponent<NavMeshAgent>()) c->SetEnabled(false);
      if (auto* c = g->GetComponent<CharacterLocomotion>()) c->SetEnabled(false);
      if (auto* a = g->GetComponent<Animator>()) a->SetFloat("Forward", i % 2 ? 0.35f : 0.0f);
      people.push_back(g);
    }
    const char* cars[] = {"templates/traffic_car.json", "templates/police_car.json", "templates/ambulance.json"};
    for (int i = 0; i < kCars; ++i) {
      const float d = 8 + 72 * static_cast<float>(i % 15) / 15, across = (static_cast<float>(i / 15) - 4.5f) * d * 0.1f;
      GameObject* g = w.Instantiate(w.GetTemplate(cars[i % 5 == 0 ? 1 + (i / 5) % 2 : 0]), Vec3{origin.x, 0, origin.z} + ahead * d + side * across,
                                    Quat::Euler(0, static_cast<float>(i * 53 % 360), 0));
      if (auto* c = g->GetComponent<TrafficDriver>()) c->SetEnabled(false);
      if (auto* b = g->GetComponent<Rigidbody>()) b->SetKinematic(true);
    }
  }

  /// The walkers take a step and the game's clock moves on, so the cycles advance.
  void Frame() {
    for (size_t i = 1; i < people.size(); i += 2)
      if (GameObject* g = people[i].Get()) g->transform().SetPosition(g->transform().GetPosition() + g->transform().GetRotation() * Vec3{0, 0, 0.02f});
    game.Frames(1);
  }

  GameModelPoses poses;
  std::vector<Ref<GameObject>> people;
};

Crowd& CrowdAt(int level) {
  static std::unique_ptr<Crowd> crowd;
  static int at = -1;
  if (at != level) {
    crowd.reset();
    crowd = std::make_unique<Crowd>(level);
    at = level;
  }
  return *crowd;
}

const char* kLevelNames[] = {"low", "medium", "high", "ultra"};

// The crowd at a level after a few drawn frames, so caches and buffers are in place.
Crowd& WarmCrowdAt(int level) {
  EnsureDisplay();
  Crowd& c = CrowdAt(level);
  for (int i = 0; i < 5; ++i) {
    c.Frame();
    c.renderer->Render(c.game.world, kWidth, kHeight);
    glFinish();
  }
  return c;
}

void BM_ModelsCpu(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  Crowd& c = WarmCrowdAt(level);
  double gather = 0, submit = 0;
  long long allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.Frame();
    state.ResumeTiming();
    const long long before = AllocationCount();
    TraceAllocations(true);
    c.renderer->Render(c.game.world, kWidth, kHeight);
    TraceAllocations(false);
    allocations += AllocationCount() - before;
    gather += c.renderer->Models().Stats().gatherMicros;
    submit += c.renderer->Models().Stats().submitMicros;
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  const ModelStats& m = c.renderer->Models().Stats();
  state.counters["model_gather_us"] = gather / n;
  state.counters["model_submit_us"] = submit / n;
  state.counters["posed"] = m.posed;
  state.counters["drawn"] = m.drawn;
  state.counters["simplified"] = m.simplified;
  state.counters["held"] = m.held;
  state.counters["model_draw_calls"] = m.drawCalls;
  state.counters["draw_calls"] = c.renderer->Stats().drawCalls;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / n;
  {
    // The model pass alone, once more on the same frame: what it allocates itself.
    const CameraView view = CameraView::Of(*Camera::Main(), static_cast<float>(kWidth) / kHeight);
    const long long before = AllocationCount();
    c.renderer->Models().Gather(c.game.world, view, ModelGatherSettings{});
    state.counters["model_gather_allocs"] = static_cast<double>(AllocationCount() - before);
  }
  state.SetLabel(kLevelNames[level]);
}

/// The model pass's gather alone, again and again on one frame (no driver work in the way): what
/// a profiler should look at.
void BM_ModelsGather(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  Crowd& c = WarmCrowdAt(level);
  const CameraView view = CameraView::Of(*Camera::Main(), static_cast<float>(kWidth) / kHeight);
  const RenderSettings& rs = c.renderer->Settings();
  const ModelGatherSettings settings{rs.lodBias, rs.shadows ? rs.shadowDistance : 0};
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = AllocationCount();
    c.renderer->Models().Gather(c.game.world, view, settings);
    allocations += AllocationCount() - before;
  }
  state.counters["posed"] = c.renderer->Models().Stats().posed;
  state.counters["allocs_per_gather"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetLabel(kLevelNames[level]);
}

/// The same with the caches emptied before each gather, as the driver's drawing leaves them in a
/// real frame: what the cache misses cost.
void BM_ModelsGatherCold(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  Crowd& c = WarmCrowdAt(level);
  const CameraView view = CameraView::Of(*Camera::Main(), static_cast<float>(kWidth) / kHeight);
  const RenderSettings& rs = c.renderer->Settings();
  const ModelGatherSettings settings{rs.lodBias, rs.shadows ? rs.shadowDistance : 0};
  std::vector<uint8_t> evict(64u << 20, 1);  // twice the last-level cache
  uint8_t sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < evict.size(); i += 64) sum = static_cast<uint8_t>(sum + ++evict[i]);
    state.ResumeTiming();
    c.renderer->Models().Gather(c.game.world, view, settings);
  }
  benchmark::DoNotOptimize(sum);
  state.counters["posed"] = c.renderer->Models().Stats().posed;
  state.SetLabel(kLevelNames[level]);
}

void BM_ModelsFps(benchmark::State& state) {
  EnsureDisplay();
  const int level = static_cast<int>(state.range(0));
  Crowd& c = CrowdAt(level);
  for (auto _ : state) {
    c.Frame();
    c.renderer->Render(c.game.world, kWidth, kHeight);
    c.window->Swap();
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(kLevelNames[level]);
}

}  // namespace

BENCHMARK(BM_ModelsCpu)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ModelsGather)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ModelsGatherCold)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ModelsFps)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_MAIN();
