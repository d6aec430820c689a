#pragma once
// Balance runs: many seeded headless sessions, each in its own process with its own data
// folder, gathered into runs.jsonl, series.csv and an HTML report drawn by a Python script.

#include <cstdint>
#include <optional>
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
  /// Replace an earlier batch (or report) found in `out`.
  bool force = false;
  /// The game executable each worker runs.
  std::string executable;
  /// Submit the batch to Slurm as one job array instead of playing it here.
  bool slurm = false;
  /// The Slurm partition and account the jobs run in (empty: the cluster's defaults).
  std::string partition;
  std::string account;
  /// A Slurm batch's output folder: submit again the seeds that have no result yet.
  std::string resume;
  /// A Slurm batch's output folder: gather its results and draw its report (its last job does).
  std::string gather;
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

/// What a session left in its folder: its metrics line (empty when none) and its series rows.
struct BalanceResult {
  std::string line;
  std::string seriesRows;
};

/// Most sessions one balance run plays.
inline constexpr int kMaxBalanceRuns = 100000;
/// Most sessions at a time.
inline constexpr int kMaxBalanceJobs = 1024;

/// Parses `citygame balance ...` (argv[0] is "balance") and runs it; a bad option or an
/// unwritable output folder prints one line and returns 2; 1 when a session failed or the
/// report could not be drawn, 0 otherwise. `dataDir` is the game's data folder (the report
/// script is scripts/balance_report.py in it).
int RunBalanceCommand(int argc, char** argv, const std::string& dataDir);

/// Runs the sessions (or only the comparison) with options already checked; returns as above.
int RunBalance(const BalanceOptions& options);

// The parts a batch on a cluster shares with the local runner, so that both write the same.

/// Lines of a failed session's output reported with it.
inline constexpr size_t kBalanceLastLines = 12;
/// The game's command line playing `seed` with its files in `dir` (data/, metrics.jsonl, series.csv).
std::vector<std::string> BalanceSessionArgs(const BalanceOptions& options, const std::string& seed,
                                            const std::string& dir);
/// The metrics line (without its line end) and the series rows (without the header) in `dir`.
BalanceResult ReadBalanceResult(const std::string& dir);
/// The last `n` lines of a text file (none when it cannot be read).
std::vector<std::string> BalanceLastLines(const std::string& path, size_t n);
/// "9 (SIGKILL)".
std::string BalanceSignalText(int sig);
/// Prints a failed session to standard error: its seed and reason, then its last lines.
void PrintBalanceFailure(const BalanceFailure& failure);
/// Prints the line that ends a batch ("N runs (C completed, F failed) in W s, ..."), the rate
/// counting the `played` sessions.
void PrintBalanceSummary(int runs, int completed, int played, double wallSeconds, const std::string& workers);
/// Writes runs.jsonl and series.csv (the results in seed order, missing ones skipped),
/// failures.jsonl and batch.json into `out`; false when one cannot be written.
bool WriteBalanceOutputs(const std::string& out, const std::vector<std::optional<BalanceResult>>& results,
                         const std::vector<BalanceFailure>& failures, const std::string& batchJson);
/// Draws report.html in `options.out` from the run folders `inputs`; false when the script
/// failed. matplotlib keeps its cache under `scratch`, not in the user's home.
bool DrawBalanceReport(const BalanceOptions& options, const std::vector<std::string>& inputs,
                       const std::string& scratch);
