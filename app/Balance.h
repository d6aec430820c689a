#pragma once
// Balance runs: many seeded headless sessions, each in its own process with its own data
// folder, gathered into runs.jsonl, series.csv and an HTML report drawn by a Python script.

#include <cstdint>
#include <string>
#include <vector>

/// What a balance run plays and where it writes.
struct BalanceOptions {
  int runs = 0;
  /// Worker processes at a time (0: one per core).
  int jobs = 0;
  double seconds = 600;
  uint64_t seed = 1;
  int graphics = -1;
  std::string remote;
  std::string assets;
  std::string out;
  /// Wall-clock seconds a session may take before it is killed (0: 60 plus the simulated seconds).
  double timeout = 0;
  /// Two earlier output folders drawn side by side instead of new runs.
  std::vector<std::string> compare;
  /// The game executable each worker runs.
  std::string executable;
  /// The report script and the interpreter that runs it.
  std::string reportScript;
  std::string python;
};

/// One session that did not end with its metrics.
struct BalanceFailure {
  uint64_t seed = 0;
  /// "timed out after N s", "killed by signal N (NAME)" or "exited with status N".
  std::string reason;
  /// The last lines the session printed.
  std::vector<std::string> lastLines;
};

/// Parses `citygame balance ...` (argv[0] is "balance") and runs it; a bad option or an
/// unwritable output folder prints one line and returns 2; 1 when a session failed or the
/// report could not be drawn, 0 otherwise. `dataDir` is the game's data folder (the report
/// script is scripts/balance_report.py in it).
int RunBalanceCommand(int argc, char** argv, const std::string& dataDir);

/// Runs the sessions (or only the comparison) with options already checked; returns as above.
int RunBalance(const BalanceOptions& options);
