#pragma once
// Balance batches on a Slurm cluster: one job array, a task per seed writing into the batch's
// output folder (on a filesystem the nodes share), and a last job gathering the results into
// the files the local runner writes and drawing the report.

#include "app/Balance.h"

#include <string>

/// Name of the folder inside a batch's output folder that holds its job scripts and tasks.
inline constexpr const char* kSlurmBatchFolder = "slurm";

/// Submits the batch `options` describes (or, with `options.resume`, the seeds of an earlier
/// batch that have no result), follows it in the queue and prints the local runner's summary.
/// 0 when every session completed, 1 when some failed or the report was not drawn, 2 when
/// nothing could be submitted, 130 when interrupted (the jobs are cancelled).
int RunSlurmBalance(const BalanceOptions& options);

/// The batch's last job: gathers the tasks' results in `options.gather` into runs.jsonl,
/// series.csv, failures.jsonl and batch.json and draws report.html; returns as above.
int GatherSlurmBalance(const BalanceOptions& options);

/// Empty when `out` holds a Slurm batch that can be resumed or gathered, else why not.
std::string CheckSlurmBatchFolder(const std::string& out);

/// Empty when `name` can be a Slurm partition or account name, else the one error line.
std::string CheckSlurmName(const std::string& option, const std::string& name);
