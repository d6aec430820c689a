// Balance batches on Slurm. The runner writes two job scripts into OUT/slurm and submits them
// with sbatch: a job array (a task per seed, its index picking the seed from a seeds file) and
// a last job depending on it (afterany) that runs `citygame balance --gather OUT`. The runner
// then only polls squeue; the results never pass through it, so the batch ends the same when
// the runner's terminal is gone. Accounting is not needed: a task's end is read from the
// status file its script writes, and a task killed before writing one from `scontrol show job`.

#include "app/BalanceSlurm.h"

#include "app/CommandLine.h"
#include "platform/Log.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kSettingsFile = "batch-settings.json";
constexpr const char* kGatheredFile = "gathered.json";
// Seconds between two looks at the queue: often enough for a progress line, rare enough
// for a scheduler shared by many users.
constexpr double kPollSeconds = 2;

volatile std::sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) { gInterrupted = 1; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Written beside and renamed: a node reading the file never sees half of it.
bool WriteText(const fs::path& path, const std::string& text) {
  const fs::path part = path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  return !ec;
}

/// One shell word: the job scripts carry paths and addresses the user typed, never as code.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Ran {
  int status = -1;  ///< exit status, or -1 when it could not start or was killed
  std::string out;  ///< standard output and error together
};

/// Runs a scheduler command (no shell) and waits for it.
Ran RunTool(const std::vector<std::string>& args) {
  Ran r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return r;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    // Ctrl+C is the runner's to handle: it cancels the jobs with a scancel of its own.
    std::signal(SIGINT, SIG_IGN);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  ::close(fds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) r.out.append(buffer, static_cast<size_t>(n));
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  ::close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string OneLine(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  std::replace(s.begin(), s.end(), '\n', ' ');
  return EscapeControls(s);
}

double WallClockNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

/// What a batch is: the options that decide its results, and its submissions so far.
struct SlurmBatch {
  BalanceOptions options;
  struct Submission {
    std::string arrayJob;  ///< empty when nothing was left to play
    std::string reportJob;
    std::string seedsFile;
    int tasks = 0;
    double submittedAt = 0;  ///< seconds since the epoch (the nodes' clocks agree with it)
  };
  std::vector<Submission> submissions;
};

nlohmann::ordered_json ToJson(const SlurmBatch& b) {
  const BalanceOptions& o = b.options;
  nlohmann::ordered_json j = {{"runs", o.runs},       {"seedBase", o.seed},         {"seconds", o.seconds},
                              {"graphics", o.graphics}, {"remote", o.remote},       {"assets", o.assets},
                              {"timeout", o.timeout},   {"jobs", o.jobs},           {"partition", o.partition},
                              {"account", o.account},   {"executable", o.executable}};
  nlohmann::ordered_json subs = nlohmann::ordered_json::array();
  for (const SlurmBatch::Submission& s : b.submissions)
    subs.push_back({{"arrayJob", s.arrayJob},
                    {"reportJob", s.reportJob},
                    {"seedsFile", s.seedsFile},
                    {"tasks", s.tasks},
                    {"submittedAt", s.submittedAt}});
  j["submissions"] = subs;
  return j;
}

/// Reads OUT/slurm/batch-settings.json; empty and `batch` set when it is whole, else why not.
std::string LoadBatch(const fs::path& out, SlurmBatch& batch) {
  const fs::path path = out / kSlurmBatchFolder / kSettingsFile;
  if (!fs::is_regular_file(path))
    return fmt::format("{} holds no Slurm batch (no {}/{})", out.string(), kSlurmBatchFolder, kSettingsFile);
  try {
    const nlohmann::json j = nlohmann::json::parse(ReadText(path));
    BalanceOptions& o = batch.options;
    o.runs = j.at("runs").get<int>();
    o.seed = j.at("seedBase").get<uint64_t>();
    o.seconds = j.at("seconds").get<double>();
    o.graphics = j.at("graphics").get<int>();
    o.remote = j.at("remote").get<std::string>();
    o.assets = j.at("assets").get<std::string>();
    o.timeout = j.at("timeout").get<double>();
    o.jobs = j.at("jobs").get<int>();
    o.partition = j.at("partition").get<std::string>();
    o.account = j.at("account").get<std::string>();
    o.executable = j.at("executable").get<std::string>();
    if (o.runs < 1 || o.runs > kMaxBalanceRuns || !std::isfinite(o.seconds) || o.seconds <= 0)
      return path.string() + ": 'runs' or 'seconds' out of range";
    for (const nlohmann::json& s : j.at("submissions"))
      batch.submissions.push_back({s.at("arrayJob").get<std::string>(), s.at("reportJob").get<std::string>(),
                                   s.at("seedsFile").get<std::string>(), s.at("tasks").get<int>(),
                                   s.at("submittedAt").get<double>()});
  } catch (const std::exception& e) {
    return fmt::format("{}: not a batch's settings ({})", path.string(), OneLine(e.what()));
  }
  return {};
}

fs::path SeedDir(const fs::path& out, uint64_t seed) { return out / kSlurmBatchFolder / fmt::format("seed-{}", seed); }

/// The exit status the task's script recorded for its session, if it got that far.
std::optional<int> TaskStatus(const fs::path& seedDir) {
  const std::string text = ReadText(seedDir / "status");
  int status = 0;
  if (std::sscanf(text.c_str(), "%d", &status) != 1) return std::nullopt;
  return status;
}

/// The local runner's rule: a session that ran to its end (status 0, or 1 for one that logged
/// an error) with its metrics is a result.
bool HasResult(const fs::path& seedDir) {
  const std::optional<int> status = TaskStatus(seedDir);
  return status && (*status == 0 || *status == 1) && !ReadBalanceResult(seedDir.string()).line.empty();
}

int TimeLimitMinutes(const BalanceOptions& o) {
  const double timeout = o.timeout > 0 ? o.timeout : 60 + o.seconds;
  return std::max(1, static_cast<int>(std::ceil(timeout / 60)));
}

/// The array task's script: picks its seed, plays it with the local runner's command line and
/// records how the session ended.
std::string SessionScript(const BalanceOptions& o, const fs::path& batchDir) {
  std::string game;
  for (const std::string& arg : BalanceSessionArgs(o, "@SEED@", "@DIR@")) {
    if (arg == "@SEED@")
      game += " \"$seed\"";
    else if (arg.rfind("@DIR@", 0) == 0)
      game += " \"$dir\"" + ShellQuote(arg.substr(5));
    else
      game += " " + ShellQuote(arg);
  }
  return fmt::format(
      "#!/bin/bash\n"
      "# One seed of a citygame balance batch per array task, written by `citygame balance --slurm`.\n"
      "# $1: this submission's seeds file, one seed a line; the array index picks the line.\n"
      "set -u\n"
      "batch={}\n"
      "seed=$(sed -n \"$((SLURM_ARRAY_TASK_ID + 1))p\" \"$batch/$1\")\n"
      "[[ \"$seed\" =~ ^[0-9]+$ ]] || {{ echo \"no seed for array index $SLURM_ARRAY_TASK_ID in $1\" >&2; exit 2; }}\n"
      "dir=\"$batch/seed-$seed\"\n"
      "rm -rf \"$dir\" && mkdir -p \"$dir\" || exit 2\n"
      "# The scheduler signals the processes it finds under the task: one forked while it looks\n"
      "# would outlive a shell killed by that signal. The shell waits for it instead.\n"
      "trap 'stopped=1; kill -TERM $! 2>/dev/null' TERM INT\n"
      "stopped=\n"
      "{} >\"$dir/log.txt\" 2>&1 </dev/null &\n"
      "game=$!\n"
      "[ -n \"$stopped\" ] && kill -TERM \"$game\"\n"
      "wait \"$game\"\n"
      "status=$?\n"
      "# A signal ends the wait, not the session: wait until it is gone.\n"
      "while kill -0 \"$game\" 2>/dev/null; do wait \"$game\"; status=$?; done\n"
      "# Stopped by the scheduler: no status, so that its state names the end.\n"
      "[ -n \"$stopped\" ] && exit 143\n"
      "# The save store is the session's alone; the results stay for the gathering job.\n"
      "rm -rf \"$dir/data\"\n"
      "echo \"$status\" >\"$dir/status.part\" && mv -f \"$dir/status.part\" \"$dir/status\"\n"
      "exit \"$status\"\n",
      ShellQuote(batchDir.string()), game.substr(1));
}

std::string ReportScript(const BalanceOptions& o, const fs::path& out) {
  return fmt::format(
      "#!/bin/bash\n"
      "# The last job of a citygame balance batch: gathers the tasks' results and draws the report.\n"
      "exec {} balance --gather {}\n",
      ShellQuote(o.executable), ShellQuote(out.string()));
}

/// sbatch's options shared by both jobs.
std::vector<std::string> SbatchArgs(const BalanceOptions& o, const fs::path& batchDir, const std::string& name) {
  std::vector<std::string> args = {"sbatch", "--parsable", "--job-name=" + name, "--chdir=" + batchDir.string()};
  if (!o.partition.empty()) args.push_back("--partition=" + o.partition);
  if (!o.account.empty()) args.push_back("--account=" + o.account);
  return args;
}

/// The job id sbatch --parsable printed ("12" or "12;cluster"), or empty.
std::string ParsedJobId(const Ran& r) {
  if (r.status != 0) return {};
  std::istringstream in(r.out);
  std::string last;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) last = line;
  last = last.substr(0, last.find(';'));
  const bool digits =
      !last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digits ? last : std::string();
}

void Cancel(const SlurmBatch::Submission& s) {
  std::vector<std::string> args = {"scancel"};
  for (const std::string& id : {s.arrayJob, s.reportJob})
    if (!id.empty()) args.push_back(id);
  if (args.size() > 1) RunTool(args);
}

/// Array tasks still queued or running, and whether the report job still is; nullopt when
/// the scheduler did not answer.
struct QueueState {
  int pending = 0;
  int running = 0;
  bool reportQueued = false;
};
std::optional<QueueState> LookAtQueue(const SlurmBatch::Submission& s, std::string& error) {
  std::string ids = s.arrayJob;
  if (!s.reportJob.empty()) ids += (ids.empty() ? "" : ",") + s.reportJob;
  QueueState q;
  if (ids.empty()) return q;
  const Ran r = RunTool({"squeue", "--noheader", "--array", "--jobs=" + ids, "--format=%i %T"});
  // A job that left the controller's memory is "invalid": it is over.
  if (r.status != 0 && r.out.find("Invalid job id") != std::string::npos) return q;
  if (r.status != 0) {
    error = OneLine(r.out);
    return std::nullopt;
  }
  std::istringstream in(r.out);
  for (std::string id, state; in >> id >> state;) {
    if (id == s.reportJob)
      q.reportQueued = true;
    else if (id.rfind(s.arrayJob + "_", 0) == 0)
      (state == "PENDING" ? q.pending : q.running) += 1;
  }
  return q;
}

/// The runner's progress: a line at each tenth of the tasks in a log, one redrawn line on a terminal.
class QueueProgress {
 public:
  explicit QueueProgress(int tasks) : tasks_(tasks), tty_(isatty(2) == 1) {}
  void Draw(const QueueState& q) {
    const int done = tasks_ - q.pending - q.running;
    if (!tty_) {
      const int tenth = tasks_ > 0 ? done * 10 / tasks_ : 10;
      if (tenth > lastTenth_ && done > 0) {
        lastTenth_ = tenth;
        fmt::print(stderr, "{}/{} runs done on the cluster\n", done, tasks_);
      }
      return;
    }
    fmt::print(stderr, "\r{}/{} runs done, {} running, {} waiting{}\x1b[K", done, tasks_, q.running, q.pending,
               q.pending + q.running == 0 ? ", drawing the report" : "");
    std::fflush(stderr);
    drawn_ = true;
  }
  void Clear() {
    if (tty_ && drawn_) fmt::print(stderr, "\r\x1b[K");
    drawn_ = false;
  }

 private:
  int tasks_;
  bool tty_;
  bool drawn_ = false;
  int lastTenth_ = 0;
};

/// Scheduler states of the tasks of an array job by task index (`scontrol show job`, which
/// keeps a finished job for MinJobAge; accounting is not needed).
std::map<int, std::string> ArrayTaskStates(const std::string& arrayJob) {
  std::map<int, std::string> states;
  if (arrayJob.empty()) return states;
  const Ran r = RunTool({"scontrol", "--oneliner", "show", "job", arrayJob});
  if (r.status != 0) return states;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string task, state;
    for (std::string field; fields >> field;) {
      if (field.rfind("ArrayTaskId=", 0) == 0) task = field.substr(12);
      if (field.rfind("JobState=", 0) == 0) state = field.substr(9);
    }
    int index = 0;
    // A range ("5-19") is tasks that never left the queue; they stay unknown.
    if (!task.empty() && std::all_of(task.begin(), task.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        std::sscanf(task.c_str(), "%d", &index) == 1)
      states[index] = state;
  }
  return states;
}

std::vector<uint64_t> ReadSeeds(const fs::path& path) {
  std::vector<uint64_t> seeds;
  std::istringstream in(ReadText(path));
  for (std::string line; std::getline(in, line);) {
    uint64_t seed = 0;
    if (ReadSeedOption("seed", line, seed).empty()) seeds.push_back(seed);
  }
  return seeds;
}

/// Why a seed has no result, in the local runner's words where the task got to record its
/// session's end, else in the scheduler's.
std::string FailureReason(const BalanceOptions& o, bool started, std::optional<int> status, const std::string& state) {
  if (status) {
    if (*status > 128) return "killed by signal " + BalanceSignalText(*status - 128);
    if (*status == 0 || *status == 1) return fmt::format("exited with status {} without its metrics", *status);
    return fmt::format("exited with status {}", *status);
  }
  if (state == "TIMEOUT") return fmt::format("timed out after {} min (Slurm state TIMEOUT)", TimeLimitMinutes(o));
  // A waiting task that is cancelled leaves no record behind without accounting; a task whose
  // script never ran left the queue that way.
  if (state.empty() && !started) return "cancelled while waiting (it never started)";
  if (state.empty()) return "ended without its metrics (no state from the scheduler)";
  return fmt::format("ended without its metrics (Slurm state {})", state);
}

}  // namespace

std::string CheckSlurmName(const std::string& option, const std::string& name) {
  const bool ok = !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
  return ok ? std::string() : option + " " + name + ": not a Slurm name (letters, digits, '_', '-' and '.')";
}

std::string CheckSlurmBatchFolder(const std::string& out) {
  SlurmBatch batch;
  return LoadBatch(out, batch);
}

int GatherSlurmBalance(const BalanceOptions& given) {
  const fs::path out = fs::absolute(given.gather).lexically_normal();
  SlurmBatch batch;
  if (std::string why = LoadBatch(out, batch); !why.empty()) {
    fmt::print(stderr, "citygame balance: {}\n", why);
    return 2;
  }
  BalanceOptions o = batch.options;
  o.out = out.string();
  o.reportScript = given.reportScript;
  o.python = given.python;
  const fs::path batchDir = out / kSlurmBatchFolder;
  const SlurmBatch::Submission last = batch.submissions.empty() ? SlurmBatch::Submission{} : batch.submissions.back();

  // Seeds of the last submission by array index, and how the scheduler saw each task end.
  std::map<uint64_t, std::string> states;
  std::map<uint64_t, std::string> taskLogs;
  const std::vector<uint64_t> submitted = ReadSeeds(batchDir / last.seedsFile);
  for (const auto& [index, state] : ArrayTaskStates(last.arrayJob))
    if (index >= 0 && static_cast<size_t>(index) < submitted.size()) states[submitted[index]] = state;
  for (size_t i = 0; i < submitted.size(); ++i)
    taskLogs[submitted[i]] = (batchDir / fmt::format("task-{}_{}.out", last.arrayJob, i)).string();

  std::vector<std::optional<BalanceResult>> results(static_cast<size_t>(o.runs));
  std::vector<BalanceFailure> failures;
  for (int i = 0; i < o.runs; ++i) {
    const uint64_t seed = o.seed + static_cast<uint64_t>(i);
    const fs::path dir = SeedDir(out, seed);
    if (HasResult(dir)) {
      results[static_cast<size_t>(i)] = ReadBalanceResult(dir.string());
      continue;
    }
    BalanceFailure f;
    f.seed = seed;
    f.reason = FailureReason(o, fs::exists(dir), TaskStatus(dir), states.count(seed) ? states[seed] : std::string());
    // The session's own lines, then the scheduler's about the task (a cancel, a time limit).
    f.lastLines = BalanceLastLines((dir / "log.txt").string(), kBalanceLastLines);
    if (taskLogs.count(seed))
      for (const std::string& l : BalanceLastLines(taskLogs[seed], kBalanceLastLines)) f.lastLines.push_back(l);
    if (f.lastLines.size() > kBalanceLastLines)
      f.lastLines.erase(f.lastLines.begin(), f.lastLines.end() - static_cast<long>(kBalanceLastLines));
    failures.push_back(std::move(f));
  }

  const int completed = o.runs - static_cast<int>(failures.size());
  const double wall = last.submittedAt > 0 ? std::max(0.0, WallClockNow() - last.submittedAt) : 0.0;
  nlohmann::ordered_json summary = {{"runs", o.runs},
                                    {"completed", completed},
                                    {"failed", failures.size()},
                                    {"seedBase", o.seed},
                                    {"seconds", o.seconds},
                                    {"jobs", o.jobs > 0 ? std::min(o.jobs, last.tasks) : last.tasks},
                                    {"graphics", o.graphics},
                                    {"remote", o.remote},
                                    {"wallSeconds", wall},
                                    {"sessionsPerMinute", wall > 0 ? last.tasks * 60.0 / wall : 0.0},
                                    {"scheduler", "slurm"},
                                    {"arrayJob", last.arrayJob}};
  int status = failures.empty() ? 0 : 1;
  bool drawn = false;
  if (!WriteBalanceOutputs(o.out, results, failures, summary.dump(2) + "\n")) {
    fmt::print(stderr, "citygame balance: cannot write to {}\n", o.out);
    status = 2;
  } else {
    std::string scratch = (fs::temp_directory_path() / "citygame-gather-XXXXXX").string();
    if (mkdtemp(scratch.data())) {
      drawn = DrawBalanceReport(o, {o.out}, scratch);
      std::error_code ec;
      fs::remove_all(scratch, ec);
    }
    if (!drawn) {
      fmt::print(stderr, "citygame balance: the report could not be drawn\n");
      status = 1;
    }
  }
  const char* job = std::getenv("SLURM_JOB_ID");
  WriteText(batchDir / kGatheredFile,
            nlohmann::ordered_json{{"reportJob", job ? job : ""}, {"status", status}, {"reportDrawn", drawn}}.dump() +
                "\n");
  return status;
}

int RunSlurmBalance(const BalanceOptions& given) {
  SlurmBatch batch;
  const bool resuming = !given.resume.empty();
  const fs::path out = fs::absolute(resuming ? given.resume : given.out).lexically_normal();
  const fs::path batchDir = out / kSlurmBatchFolder;
  auto fail = [](const std::string& why) {
    fmt::print(stderr, "citygame balance: {}\n", why);
    return 2;
  };
  // sbatch reads '%' in an output path as a pattern.
  if (out.string().find('%') != std::string::npos)
    return fail(fmt::format("{}: a folder whose name holds '%' cannot take a Slurm batch", out.string()));
  if (resuming) {
    if (std::string why = LoadBatch(out, batch); !why.empty()) return fail(why);
    // Two submissions of one seed would write the same folder.
    if (!batch.submissions.empty()) {
      std::string error;
      const std::optional<QueueState> q = LookAtQueue(batch.submissions.back(), error);
      if (!q) return fail("squeue did not answer: " + error);
      if (q->reportQueued || q->pending + q->running > 0)
        return fail(fmt::format("the batch's jobs (array {}) are still queued; wait for them or scancel them",
                                batch.submissions.back().arrayJob));
    }
    // What decides the results stays the batch's; where and how wide it runs may change.
    BalanceOptions& o = batch.options;
    o.executable = given.executable;
    if (!given.partition.empty()) o.partition = given.partition;
    if (!given.account.empty()) o.account = given.account;
    if (given.jobs > 0) o.jobs = given.jobs;
    if (given.timeout > 0) o.timeout = given.timeout;
  } else {
    batch.options = given;
    std::error_code ec;
    // An earlier batch's folder is replaced only when it is one (--force was checked before).
    if (fs::exists(batchDir / kSettingsFile)) fs::remove_all(batchDir, ec);
    if (fs::exists(batchDir)) return fail(fmt::format("{} is in the way of the batch's job folder", batchDir.string()));
    if (!batch.options.assets.empty()) batch.options.assets = fs::absolute(batch.options.assets).lexically_normal();
  }
  BalanceOptions& o = batch.options;
  o.out = out.string();
  std::error_code ec;
  fs::create_directories(batchDir, ec);
  if (ec) return fail(fmt::format("cannot make {}: {}", batchDir.string(), ec.message()));

  std::vector<uint64_t> seeds;
  for (int i = 0; i < o.runs; ++i) {
    const uint64_t seed = o.seed + static_cast<uint64_t>(i);
    if (!resuming || !HasResult(SeedDir(out, seed))) seeds.push_back(seed);
  }
  SlurmBatch::Submission s;
  s.tasks = static_cast<int>(seeds.size());
  s.seedsFile = fmt::format("seeds-{}.txt", batch.submissions.size() + 1);
  std::string seedsText;
  for (uint64_t seed : seeds) seedsText += std::to_string(seed) + "\n";
  const fs::path sessionScript = batchDir / "session.sh", reportScript = batchDir / "report.sh";
  if (!WriteText(batchDir / s.seedsFile, seedsText) || !WriteText(sessionScript, SessionScript(o, batchDir)) ||
      !WriteText(reportScript, ReportScript(o, out)))
    return fail(fmt::format("cannot write the job scripts into {}", batchDir.string()));
  fs::permissions(sessionScript, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);
  fs::permissions(reportScript, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);
  if (resuming) fmt::print(stderr, "{} of {} runs have no result yet\n", seeds.size(), o.runs);

  auto previousInt = std::signal(SIGINT, OnInterrupt);
  auto previousTerm = std::signal(SIGTERM, OnInterrupt);
  auto previousHup = std::signal(SIGHUP, OnInterrupt);
  gInterrupted = 0;
  struct RestoreSignals {
    decltype(previousInt) i, t, h;
    ~RestoreSignals() {
      std::signal(SIGINT, i);
      std::signal(SIGTERM, t);
      std::signal(SIGHUP, h);
    }
  } restore{previousInt, previousTerm, previousHup};

  s.submittedAt = WallClockNow();
  const auto start = Clock::now();
  if (!seeds.empty()) {
    std::vector<std::string> args = SbatchArgs(o, batchDir, "citygame-balance");
    std::string array = fmt::format("--array=0-{}", seeds.size() - 1);
    if (o.jobs > 0) array += fmt::format("%{}", o.jobs);
    args.insert(args.end(), {array, "--output=" + (batchDir / "task-%A_%a.out").string(),
                             fmt::format("--time={}", TimeLimitMinutes(o)), "--ntasks=1", sessionScript.string(),
                             s.seedsFile});
    const Ran r = RunTool(args);
    s.arrayJob = ParsedJobId(r);
    if (s.arrayJob.empty()) return fail("sbatch refused the job array: " + OneLine(r.out));
  }
  // Recorded before the report job exists, so that it always finds the array it gathers.
  batch.submissions.push_back(s);
  if (!WriteText(batchDir / kSettingsFile, ToJson(batch).dump(2) + "\n")) {
    Cancel(s);
    return fail(fmt::format("cannot write {}", (batchDir / kSettingsFile).string()));
  }
  {
    std::vector<std::string> args = SbatchArgs(o, batchDir, "citygame-balance-report");
    if (!s.arrayJob.empty()) args.push_back("--dependency=afterany:" + s.arrayJob);
    args.insert(args.end(), {"--output=" + (batchDir / "report-%j.out").string(), "--ntasks=1", reportScript.string()});
    const Ran r = RunTool(args);
    s.reportJob = ParsedJobId(r);
    if (s.reportJob.empty()) {
      Cancel(s);
      return fail("sbatch refused the report job: " + OneLine(r.out));
    }
    batch.submissions.back() = s;
    WriteText(batchDir / kSettingsFile, ToJson(batch).dump(2) + "\n");
  }
  fmt::print(stderr, "submitted {} runs as Slurm job array {} (report: job {}); job scripts in {}\n", s.tasks,
             s.arrayJob.empty() ? "-" : s.arrayJob, s.reportJob, batchDir.string());

  QueueProgress progress(s.tasks);
  bool warned = false;
  for (;;) {
    if (gInterrupted) {
      progress.Clear();
      Cancel(s);
      fmt::print(stderr, "citygame balance: interrupted; Slurm jobs {} cancelled\n",
                 s.arrayJob.empty() ? s.reportJob : s.arrayJob + " and " + s.reportJob);
      return 130;
    }
    std::string error;
    if (const std::optional<QueueState> q = LookAtQueue(s, error)) {
      progress.Draw(*q);
      if (!q->reportQueued && q->pending + q->running == 0) break;
    } else if (!warned) {
      progress.Clear();
      fmt::print(stderr, "citygame balance: squeue did not answer ({}); still waiting\n", error);
      warned = true;
    }
    const auto until = Clock::now() + std::chrono::duration<double>(kPollSeconds);
    while (!gInterrupted && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  progress.Clear();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();

  // The last job's own record says whether it gathered this submission.
  const std::string reportLog = (batchDir / fmt::format("report-{}.out", s.reportJob)).string();
  nlohmann::json gathered;
  try {
    gathered = nlohmann::json::parse(ReadText(batchDir / kGatheredFile));
  } catch (const std::exception&) {
  }
  if (!gathered.is_object() || gathered.value("reportJob", std::string()) != s.reportJob) {
    fmt::print(stderr, "citygame balance: the report job {} ended without gathering the batch; its last lines:\n",
               s.reportJob);
    for (const std::string& l : BalanceLastLines(reportLog, kBalanceLastLines)) fmt::print(stderr, "  | {}\n", l);
    return 1;
  }
  std::istringstream failures(ReadText(out / "failures.jsonl"));
  for (std::string line; std::getline(failures, line);) {
    try {
      const nlohmann::json j = nlohmann::json::parse(line);
      BalanceFailure f;
      f.seed = j.at("seed").get<uint64_t>();
      f.reason = j.at("reason").get<std::string>();
      f.lastLines = j.at("lastLines").get<std::vector<std::string>>();
      PrintBalanceFailure(f);
    } catch (const std::exception&) {
    }
  }
  int completed = 0;
  try {
    completed = nlohmann::json::parse(ReadText(out / "batch.json")).at("completed").get<int>();
  } catch (const std::exception&) {
  }
  PrintBalanceSummary(o.runs, completed, s.tasks, wall,
                      s.arrayJob.empty() ? std::string("Slurm (nothing left to play)")
                                         : fmt::format("Slurm job array {}", s.arrayJob));
  if (gathered.value("reportDrawn", false))
    fmt::print(stderr, "report: {}\n", (out / "report.html").string());
  else
    fmt::print(stderr, "citygame balance: the report could not be drawn (see {})\n", reportLog);
  return gathered.value("status", 1);
}
