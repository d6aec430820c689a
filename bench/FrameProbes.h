#pragma once
// Whole-frame measurement for scene benchmarks. Two probe systems around the engine's systems
// split each frame into its phases, so that the gameplay layer's own cost (the Start and
// Update passes, the scheduled calls, the routines and the end-of-frame flush) is reported
// apart from the physics step and the late update (navigation crowd, cameras, audio):
//
//   World world;
//   FramePhases phases;
//   FirstProbe first{world, phases};   // before every other system
//   ...the systems...
//   LastProbe last{world, phases};     // after every other system
//
// FrameAccount keeps one record per measured frame and reports, as counters:
//   frame_median_us, frame_p99_us   the whole frame (World::Step), wall clock, microseconds
//   cpu_median_us, cpu_p99_us       the same in the main thread's CPU time, which a loaded
//                                   machine's other work does not inflate
//   speed_x_realtime, speed_x_cpu   simulated seconds per second of wall clock, of CPU time
//   cpu_cores                       process CPU time over wall time while measuring (below 1:
//                                   the machine was busy; above 1: other threads worked)
//   gameplay_us, gameplay_p99_us    the gameplay phases, mean and 99th percentile
//   physics_us, late_us             the physics step and the late update, means
//   allocs_frame, allocs_gameplay   heap allocations per frame (operator new, Bullet's and
//                                   Detour's allocators), whole frame and gameplay phases
//   alloc_frame_share               the share of frames that allocated at all
// Includes bench/AllocationCounter.h: include this from exactly one source file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "bench/AllocationCounter.h"
#include "platform/World.h"
#include "runtime/physics/PhysicsSystem.h"

using FrameClock = std::chrono::steady_clock;

/// Heap allocations so far: operator new, Bullet's and Detour's allocators.
inline long long Allocations() {
  return AllocationCount() + DetourAllocationCount() + static_cast<long long>(PhysicsSystem::BackendAllocations());
}

/// Time and allocation marks of one frame's phases.
struct FramePhases {
  FrameClock::time_point physicsStart, updateStart, updateEnd, lateEnd, frameEnd;
  long long allocUpdateStart = 0, allocUpdateEnd = 0, allocLateEnd = 0, allocFrameEnd = 0;
};

/// Added before every other system: its hooks run first in their step.
class FirstProbe final : public System {
 public:
  FirstProbe(World& w, FramePhases& p) : world_(w), phases_(p) { w.AddSystem(this); }
  ~FirstProbe() override { world_.RemoveSystem(this); }
  void FixedStep(float) override { phases_.physicsStart = FrameClock::now(); }
  void LateUpdate(float) override {
    phases_.updateEnd = FrameClock::now();
    phases_.allocUpdateEnd = Allocations();
  }
  void EndFrame() override {
    phases_.frameEnd = FrameClock::now();
    phases_.allocFrameEnd = Allocations();
  }

 private:
  World& world_;
  FramePhases& phases_;
};

/// Added after every other system: its hooks run last in their step.
class LastProbe final : public System {
 public:
  LastProbe(World& w, FramePhases& p) : world_(w), phases_(p) { w.AddSystem(this); }
  ~LastProbe() override { world_.RemoveSystem(this); }
  void FixedStep(float) override {
    phases_.updateStart = FrameClock::now();
    phases_.allocUpdateStart = Allocations();
  }
  void LateUpdate(float) override {
    phases_.lateEnd = FrameClock::now();
    phases_.allocLateEnd = Allocations();
  }

 private:
  World& world_;
  FramePhases& phases_;
};

inline double Micros(FrameClock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

/// The per-frame records of a measured run, kept in storage reserved up front so that
/// recording a frame does not allocate.
class FrameAccount {
 public:
  explicit FrameAccount(const FramePhases& phases, size_t frames) : phases_(phases) {
    whole_.reserve(frames);
    cpu_.reserve(frames);
    gameplay_.reserve(frames);
  }

  /// Runs one frame through `step` (which steps the world by `simulatedSeconds`) and records it.
  template <class Step>
  void Frame(Step&& step, double simulatedSeconds) {
    if (whole_.empty()) cpuStart_ = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const long long allocBefore = Allocations();
    const double cpuBefore = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const FrameClock::time_point start = FrameClock::now();
    TraceAllocations(true);
    step();
    TraceAllocations(false);
    const FrameClock::time_point end = FrameClock::now();
    const double cpuAfter = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const long long allocs = Allocations() - allocBefore;
    const FramePhases& p = phases_;
    whole_.push_back(Micros(end - start));
    cpu_.push_back((cpuAfter - cpuBefore) * 1e6);
    gameplay_.push_back(Micros(p.updateEnd - p.updateStart) + Micros(p.frameEnd - p.lateEnd));
    physics_ += Micros(p.updateStart - p.physicsStart);
    late_ += Micros(p.lateEnd - p.updateEnd);
    allocs_ += allocs;
    gameplayAllocs_ += (p.allocUpdateEnd - p.allocUpdateStart) + (p.allocFrameEnd - p.allocLateEnd);
    allocFrames_ += allocs > 0;
    simulated_ += simulatedSeconds;
    cpuEnd_ = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  }

  size_t Frames() const { return whole_.size(); }

  /// Sets the counters listed at the top of the file.
  void Report(benchmark::State& state) {
    const double n = static_cast<double>(std::max<size_t>(whole_.size(), 1));
    double wall = 0;
    for (double us : whole_) wall += us;
    double cpu = 0;
    for (double us : cpu_) cpu += us;
    double gameplay = 0;
    for (double us : gameplay_) gameplay += us;
    state.counters["frame_median_us"] = Percentile(whole_, 0.5);
    state.counters["frame_p99_us"] = Percentile(whole_, 0.99);
    state.counters["cpu_median_us"] = Percentile(cpu_, 0.5);
    state.counters["cpu_p99_us"] = Percentile(cpu_, 0.99);
    state.counters["speed_x_realtime"] = wall > 0 ? simulated_ / (wall * 1e-6) : 0;
    state.counters["speed_x_cpu"] = cpu > 0 ? simulated_ / (cpu * 1e-6) : 0;
    state.counters["cpu_cores"] = wall > 0 ? (cpuEnd_ - cpuStart_) / (wall * 1e-6) : 0;
    state.counters["gameplay_us"] = gameplay / n;
    state.counters["gameplay_p99_us"] = Percentile(gameplay_, 0.99);
    state.counters["physics_us"] = physics_ / n;
    state.counters["late_us"] = late_ / n;
    state.counters["allocs_frame"] = static_cast<double>(allocs_) / n;
    state.counters["allocs_gameplay"] = static_cast<double>(gameplayAllocs_) / n;
    state.counters["alloc_frame_share"] = static_cast<double>(allocFrames_) / n;
  }

 private:
  static double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    const size_t k = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
  }
  static double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }

  const FramePhases& phases_;
  std::vector<double> whole_, cpu_, gameplay_;
  double physics_ = 0, late_ = 0, simulated_ = 0;
  long long allocs_ = 0, gameplayAllocs_ = 0, allocFrames_ = 0;
  double cpuStart_ = 0, cpuEnd_ = 0;
};
