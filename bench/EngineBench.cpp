// Per-frame cost of the component runtime next to plain loops doing the same work, and heap
// allocations in steady-state frames.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/Engine.h"
#include "runtime/Drivers.h"
#include "runtime/LogCapture.h"

#include "bench/AllocationCounter.h"

namespace {

constexpr int kCount = 10000;

// A component whose step moves its object by a velocity.
class Mover : public Component {
  COMPONENT(Mover)
 public:
  Vec3 velocity{1, 0, 0.5f};
  void Update() override {
    Transform& t = transform();
    t.SetLocalPosition(t.GetLocalPosition() + velocity * Time::DeltaTime());
  }
};

// The same work on the component's own copy of the position (no trip to the object).
class LocalMover : public Component {
  COMPONENT(LocalMover)
 public:
  Vec3 position;
  Vec3 velocity{1, 0, 0.5f};
  void Update() override { position += velocity * Time::DeltaTime(); }
};

struct Plain {
  Vec3 position;
  Vec3 velocity{1, 0, 0.5f};
};

void ReportPerItem(benchmark::State& state, long long allocs) {
  state.counters["ns_per_item"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCount,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

void BM_PlainLoop(benchmark::State& state) {
  std::vector<Plain> items(kCount);
  const float dt = 1.0f / 60.0f;
  for (auto _ : state) {
    for (auto& p : items) p.position += p.velocity * dt;
    benchmark::ClobberMemory();
  }
  ReportPerItem(state, 0);
}
BENCHMARK(BM_PlainLoop);

template <class C>
void RunComponents(benchmark::State& state) {
  LogConfig::SetConsoleEnabled(false);
  World world;
  DeterministicDriver driver(world);
  for (int i = 0; i < kCount; ++i) world.CreateObject("m")->AddComponent<C>();
  driver.StepFrames(3);  // start everything, reach steady state
  long long before = AllocationCount();
  for (auto _ : state) driver.StepFrames(1);
  ReportPerItem(state, AllocationCount() - before);
}

void BM_ComponentsMovingTransforms(benchmark::State& state) { RunComponents<Mover>(state); }
BENCHMARK(BM_ComponentsMovingTransforms);

void BM_ComponentsMovingOwnPosition(benchmark::State& state) { RunComponents<LocalMover>(state); }
BENCHMARK(BM_ComponentsMovingOwnPosition);

// 10,000 scheduled calls waiting far in the future: what a frame costs while they wait.
class Sleeper : public Component {
  COMPONENT(Sleeper)
 public:
  int calls = 0;
  static void Describe(TypeBuilder<Sleeper>& b) { b.Method<&Sleeper::Wake>("Wake"); }
  void Wake() { ++calls; }
};

void BM_PendingScheduledCalls(benchmark::State& state) {
  LogConfig::SetConsoleEnabled(false);
  World world;
  DeterministicDriver driver(world);
  for (int i = 0; i < kCount; ++i) world.CreateObject("s")->AddComponent<Sleeper>()->Invoke("Wake", 1e6f + i);
  driver.StepFrames(3);
  long long before = AllocationCount();
  for (auto _ : state) driver.StepFrames(1);
  ReportPerItem(state, AllocationCount() - before);
}
BENCHMARK(BM_PendingScheduledCalls);

// 10,000 scheduled calls that fire and reschedule themselves every frame.
class Ticker : public Component {
  COMPONENT(Ticker)
 public:
  Vec3 position;
  Vec3 velocity{1, 0, 0.5f};
  static void Describe(TypeBuilder<Ticker>& b) { b.Method<&Ticker::Tick>("Tick"); }
  void Tick() {
    position += velocity * Time::DeltaTime();
    Invoke("Tick", 0);
  }
};

void BM_ScheduledCallsFiringEveryFrame(benchmark::State& state) {
  LogConfig::SetConsoleEnabled(false);
  World world;
  DeterministicDriver driver(world);
  for (int i = 0; i < kCount; ++i) world.CreateObject("t")->AddComponent<Ticker>()->Invoke("Tick", 0);
  driver.StepFrames(3);
  long long before = AllocationCount();
  for (auto _ : state) driver.StepFrames(1);
  ReportPerItem(state, AllocationCount() - before);
}
BENCHMARK(BM_ScheduledCallsFiringEveryFrame);

// 10,000 routines that move a position and wait one frame.
class Walker : public Component {
  COMPONENT(Walker)
 public:
  Vec3 position;
  Vec3 velocity{1, 0, 0.5f};
  Routine Walk() {
    for (;;) {
      position += velocity * Time::DeltaTime();
      co_await NextFrame();
    }
  }
  Routine Sleep() { co_await WaitForSeconds(1e6); }
  Routine Blink() { co_await NextFrame(); }
};

void BM_RoutinesResumingEveryFrame(benchmark::State& state) {
  LogConfig::SetConsoleEnabled(false);
  World world;
  DeterministicDriver driver(world);
  for (int i = 0; i < kCount; ++i) {
    auto* w = world.CreateObject("w")->AddComponent<Walker>();
    w->StartRoutine(w->Walk());
  }
  driver.StepFrames(3);
  long long before = AllocationCount();
  for (auto _ : state) driver.StepFrames(1);
  ReportPerItem(state, AllocationCount() - before);
}
BENCHMARK(BM_RoutinesResumingEveryFrame);

void BM_RoutinesWaitingSeconds(benchmark::State& state) {
  LogConfig::SetConsoleEnabled(false);
  World world;
  DeterministicDriver driver(world);
  for (int i = 0; i < kCount; ++i) {
    auto* w = world.CreateObject("w")->AddComponent<Walker>();
    w->StartRoutine(w->Sleep());
  }
  driver.StepFrames(3);
  long long before = AllocationCount();
  for (auto _ : state) driver.StepFrames(1);
  ReportPerItem(state, AllocationCount() - before);
}
BENCHMARK(BM_RoutinesWaitingSeconds);

// 10,000 short routines started every frame, each ending the frame after (an attack, a flash):
// once warm their frames come from the routine frame pool, not the heap.
void BM_RoutinesStartedEveryFrame(benchmark::State& state) {
  LogConfig::SetConsoleEnabled(false);
  World world;
  DeterministicDriver driver(world);
  std::vector<Walker*> walkers;
  for (int i = 0; i < kCount; ++i) walkers.push_back(world.CreateObject("w")->AddComponent<Walker>());
  auto startAll = [&] {
    for (Walker* w : walkers) w->StartRoutine(w->Blink());
  };
  for (int i = 0; i < 3; ++i) {
    startAll();
    driver.StepFrames(1);
  }
  long long before = AllocationCount();
  for (auto _ : state) {
    startAll();
    driver.StepFrames(1);
  }
  ReportPerItem(state, AllocationCount() - before);
}
BENCHMARK(BM_RoutinesStartedEveryFrame);

}  // namespace

BENCHMARK_MAIN();
