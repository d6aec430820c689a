// The headless session: the same seed and options print the same lines (the performance
// section aside).

#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/HeadlessSession.h"
#include "app/Autopilot.h"
#include "app/FrameStats.h"
#include "app/GameSetup.h"
#include "app/InputRecording.h"
#include "app/SessionMetrics.h"
#include "app/SessionReport.h"
#include "core/SaveKeys.h"
#include "monetisation/MonetisationSettings.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "runtime/Drivers.h"
#include "runtime/LogCapture.h"
#include "runtime/prefs/SqlitePrefsStore.h"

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

int RunHeadlessSession(SessionOptions o) {
  if (!o.dataDir.empty()) o.store = (std::filesystem::path(o.dataDir) / "prefs.db").string();
  if (!o.remoteFile.empty())
    MonetisationSettings::documentUrl = MonetisationSettings::FileUrl(o.remoteFile);
  else if (!o.remote.empty())
    MonetisationSettings::documentUrl = o.remote;

  LogCapture log;
  // Warnings and errors go to standard error as they happen, whatever the mode; the report's
  // own lines (standard output) stay the same for the same seed.
  LogConfig::SetConsoleEnabled(true);
  LogConfig::SetConsoleLevel(LogLevel::Warning);
  SqlitePrefsOptions prefsOptions;
  prefsOptions.path = o.store;
  SqlitePrefsStore store(prefsOptions);
  Prefs::SetStore(&store);
  Random::SetSeed(o.seed);

  int exitCode = 0;
  {
    World world;
    world.AddSystem(&store);
    world.SetAssetsFolder(o.assets);
    // Downloads end on the worker's time: waiting for them in the routine pass keeps the
    // report the same line for line on a loaded or a slow machine.
    world.SetJobsInLockstep(true);
    world.RegisterScene(0, std::string("scenes/Menu.json"));
    world.RegisterScene(1, std::string("scenes/Game.json"));
    DeterministicDriver driver(world, o.frameTime);

    // Input: the autopilot, or a recording; optionally recorded on its way in.
    std::unique_ptr<Autopilot> pilot;
    ScriptedInput replay;
    InputSource* source = nullptr;
    RecordingHeader header = RecordingHeader::For(o);
    header.store = store.ValuesDigest();
    if (!o.replay.empty()) {
      try {
        // A replay plays the recorded run only under what made it: anything else is refused.
        if (std::string d = LoadRecording(o.replay, replay).Differences(header); !d.empty())
          throw std::runtime_error(EscapeControls("--replay " + o.replay + ": recorded under another run: " + d));
      } catch (const std::exception& e) {
        fmt::print(stderr, "{}\n", e.what());
        Prefs::SetStore(nullptr);
        return 2;
      }
      source = &replay;
    } else {
      pilot = std::make_unique<Autopilot>(world, AutopilotOptions{o.seed, o.graphics});
      source = pilot.get();
    }
    std::unique_ptr<RecordingInput> recorder;
    if (!o.record.empty()) {
      try {
        recorder = std::make_unique<RecordingInput>(*source, o.record, header);
      } catch (const std::exception& e) {
        fmt::print(stderr, "{}\n", e.what());
        Prefs::SetStore(nullptr);
        return 2;
      }
      source = recorder.get();
    }

    GameSystemsOptions systemsOptions;
    systemsOptions.input = source;
    systemsOptions.ads.random = RandomAds{o.seed, 0.8, 0.7, 0.2};
    GameSystems systems(world, std::move(systemsOptions));
    SessionReport report(world, *systems.ads, log, stdout, /*events=*/!o.quiet);
    std::unique_ptr<SessionMetrics> metrics;
    if (!o.metrics.empty() || !o.series.empty())
      metrics = std::make_unique<SessionMetrics>(world, *systems.ads, report, o.seed);

    try {
      world.LoadSceneNow(0);
    } catch (const SceneLoadError& e) {
      fmt::print(stderr, "{}\n", e.what());
      Prefs::SetStore(nullptr);
      return 2;
    }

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
      driver.StepFrames(1);
      frameStats.Add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      report.AfterFrame();
      if (metrics) metrics->AfterFrame(static_cast<double>(i + 1) * o.frameTime);
      if (i + 1 == firstMinute) residentAfterFirstMinute = ResidentKilobytes();
      if (i + 1 > firstMinute && (i + 1) % firstMinute == 0)
        residentHighAfterFirstMinute = std::max(residentHighAfterFirstMinute, ResidentKilobytes());
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    world.SafePoint();

    report.PrintSummary(frames, static_cast<double>(frames) * o.frameTime);
    if (metrics && !WriteSessionMetrics(*metrics, o.metrics, o.series, static_cast<double>(frames) * o.frameTime,
                                        report.FaultLines()))
      exitCode = 1;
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
    fmt::print("  save store: {}\n", store.Path().empty() ? "(memory)" : store.Path());
    // A failed ad show is an outcome the game handles; any other error line fails the run.
    if (report.FaultLines() > 0) exitCode = 1;
  }
  Prefs::SetStore(nullptr);
  return exitCode;
}
