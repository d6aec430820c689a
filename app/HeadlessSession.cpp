// The headless session: the session core on a fixed clock (the deterministic driver), the
// autopilot or a replay playing, and the performance section after the report. The same seed
// and options print the same lines (the performance section aside).

#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/HeadlessSession.h"
#include "app/FrameStats.h"
#include "app/SessionCore.h"
#include "platform/World.h"
#include "runtime/Drivers.h"

namespace {

/// The resident size now, from the kernel's page counts; 0 if unreadable.
long ResidentKilobytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int RunHeadlessSession(SessionOptions options) {
  // The clock outlives the core's world, which reads it to its end.
  std::optional<DeterministicDriver> driver;
  SessionCore core(std::move(options));
  const SessionOptions& o = core.Options();
  SessionFrontEnd frontEnd;
  // Downloads end on the worker's time: waiting for them in the routine pass keeps the
  // report the same line for line on a loaded or a slow machine.
  frontEnd.lockstep = true;
  frontEnd.installClock = [&](World& world) { driver.emplace(world, o.frameTime); };
  if (std::string error = core.Open(frontEnd); !error.empty()) {
    fmt::print(stderr, "{}\n", error);
    return 2;
  }
  World& world = core.GetWorld();

  const long long frames = static_cast<long long>(o.seconds / o.frameTime + 0.5);
  // Constant memory whatever the length of the run.
  FrameStats frameStats;
  // Memory growth is judged after the first simulated minute: by then the city, the
  // population, the pools and the caches have reached their working size.
  const long long firstMinute = static_cast<long long>(60.0 / o.frameTime + 0.5);
  long residentAfterFirstMinute = 0, residentHighAfterFirstMinute = 0;
  auto wallStart = std::chrono::steady_clock::now();
  for (long long i = 0; i < frames; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    driver->StepFrames(1);
    frameStats.Add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    core.AfterFrame(static_cast<double>(i + 1) * o.frameTime);
    if (i + 1 == firstMinute) residentAfterFirstMinute = ResidentKilobytes();
    if (i + 1 > firstMinute && (i + 1) % firstMinute == 0)
      residentHighAfterFirstMinute = std::max(residentHighAfterFirstMinute, ResidentKilobytes());
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  const int status = core.Finish(frames, static_cast<double>(frames) * o.frameTime);
  fmt::print("Performance\n");
  fmt::print("  simulated seconds per wall-clock second: {:.0f}\n",
             wall > 0 ? static_cast<double>(frames) * o.frameTime / wall : 0.0);
  fmt::print("  frame cost median: {:.1f} us, 99th percentile: {:.1f} us\n", frameStats.Percentile(0.5),
             frameStats.Percentile(0.99));
  fmt::print("  slowest frame: {:.1f} ms, frames over 16.7 ms: {}\n", frameStats.Slowest() / 1000,
             frameStats.OverBudget());
  fmt::print("  live objects at the end: {}, peak resident size: {} MB\n", world.LiveObjectCount(),
             PeakResidentKilobytes() / 1024);
  if (residentAfterFirstMinute > 0)
    fmt::print("  resident size after the first simulated minute: {:.1f} MB, highest at a later minute: {:.1f} MB\n",
               static_cast<double>(residentAfterFirstMinute) / 1024,
               static_cast<double>(std::max(residentHighAfterFirstMinute, residentAfterFirstMinute)) / 1024);
  fmt::print("  save store: {}\n", core.StorePath().empty() ? "(memory)" : core.StorePath());
  return status;
}
