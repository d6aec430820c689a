#pragma once
// The headless game session: the menu scene opened and played by the autopilot (or a
// recording) frame by frame with a fixed frame time, one line per notable event and a report.

#include <cstdint>
#include <string>

/// What one headless session plays and where it keeps its state.
struct SessionOptions {
  double seconds = 600;
  uint64_t seed = 1;
  std::string dataDir;
  std::string store;
  std::string assets;
  /// An http or https address of the remote document (checked by the command line).
  std::string remote;
  /// A local remote document, for offline play; used instead of `remote`.
  std::string remoteFile;
  int graphics = -1;
  std::string record;
  std::string replay;
  /// No line per event: the report and the performance section only.
  bool quiet = false;
  /// Writes the session's metrics line here at the end (empty: none).
  std::string metrics;
  /// Writes the session's 10 s samples here as CSV at the end (empty: none).
  std::string series;
  float frameTime = 1.0f / 60.0f;
};

/// Runs one session to its end; returns the process exit status (0 ran, 1 logged an error, 2 could not start).
int RunHeadlessSession(SessionOptions o);
