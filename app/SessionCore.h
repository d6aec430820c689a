#pragma once
// What every way of playing shares: the save store, the seed, the remote document, the
// scenes, the game systems, the input source (a person, the autopilot, a recording being
// written or a replay), the report and the metrics. The headless session and the window are
// front ends on it, each adding its clock, its input and output and its own part of the report;
// the balance runner's children are headless sessions.
//
//   SessionCore core(options);                  // store and seed
//   if (std::string e = core.Open(frontEnd); !e.empty()) { /* one line, exit 2 */ }
//   for (...) { step the world; core.AfterFrame(seconds); }
//   int status = core.Finish(frames, seconds);  // summary, metrics; 0 or 1

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/HeadlessSession.h"
#include "platform/input/InputSource.h"
#include "runtime/LogCapture.h"

class Autopilot;
class GameSystems;
class SessionMetrics;
class SessionReport;
class SqlitePrefsStore;
class World;

/// What a front end brings to the core.
struct SessionFrontEnd {
  /// A person's input (the window's events); null: nobody plays by hand.
  InputSource* person = nullptr;
  /// The autopilot plays (when there is no replay).
  bool autopilot = true;
  /// Background jobs are waited for in the frame that awaits them (a fixed clock's runs are
  /// the same line for line whatever the machine; see World::SetJobsInLockstep).
  bool lockstep = true;
  /// Called with the new world before anything is loaded: the front end's clock goes in here.
  std::function<void(World&)> installClock;
};

class SessionCore {
 public:
  /// Opens the save store and seeds the game's random numbers; warnings and errors reach
  /// standard error from here on.
  explicit SessionCore(SessionOptions options);
  /// Destroys the world before the store.
  ~SessionCore();
  SessionCore(const SessionCore&) = delete;
  SessionCore& operator=(const SessionCore&) = delete;

  /// Creates the world, its input and systems, and loads the menu scene; "" when ready, else
  /// the one line saying why not (a recording or scene that does not load).
  std::string Open(const SessionFrontEnd& frontEnd);

  /// After each frame, with the session's seconds so far: the report's lines and the metrics.
  void AfterFrame(double seconds);
  /// Prints the summary and writes the metrics files; returns 0, or 1 when an error was logged
  /// (other than a failed ad show) or a file could not be written. Ends the world's frame work.
  int Finish(long long frames, double seconds);

  const SessionOptions& Options() const { return options_; }
  /// The save store's file (empty for a store in memory).
  const std::string& StorePath() const;
  // Valid once Open succeeded.
  World& GetWorld() { return *world_; }
  GameSystems& Systems() { return *systems_; }
  /// The autopilot playing, or null.
  const Autopilot* Pilot() const { return pilot_.get(); }
  /// While set, the autopilot's input is dropped (keys it holds are let go).
  void SetAutopilotPaused(bool paused) { autopilotPaused_ = paused; }
  /// Error lines logged so far that fail the run.
  size_t FaultLines() const;

 private:
  class PausableInput;

  SessionOptions options_;
  LogCapture log_;
  std::unique_ptr<SqlitePrefsStore> store_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Autopilot> pilot_;
  std::unique_ptr<PausableInput> pausable_;
  std::unique_ptr<InputSource> replay_;
  std::unique_ptr<InputSource> recorder_;
  std::unique_ptr<GameSystems> systems_;
  std::unique_ptr<SessionReport> report_;
  std::unique_ptr<SessionMetrics> metrics_;
  bool autopilotPaused_ = false;
};
