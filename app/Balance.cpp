// Balance runs. Sessions are separate processes (fork and exec of the game executable), so a
// crash or a hang costs one run, and throughput grows with the cores. Everything a session
// writes stays in its own folder under one temporary root, removed at the end.

#include "app/Balance.h"

#include "app/BalanceSlurm.h"
#include "app/CommandLine.h"
#include "app/SessionMetrics.h"
#include "platform/Log.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The handler does nothing but set this flag, since little else is allowed inside a signal
// handler. RunBalance's loop polls it and does the real cleanup in ordinary code.
volatile std::sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) { gInterrupted = 1; }

// A file that is missing or cannot be opened gives the same empty string as an empty one.
// ProcessMark reads that as "process gone" and a run's empty metrics as "no metrics".
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The flush comes before the stream is tested, so an error that shows up when buffered text
// reaches the disk, such as a full disk, also gives false. A failed open does too.
bool WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

/// "" when the folder exists (or was made) and a file can be created in it; else the reason.
std::string CheckWritable(const fs::path& dir) {
  std::error_code ec;
  // Missing parent folders are made as well, so a successful check leaves the folder in place for
  // the outputs.
  fs::create_directories(dir, ec);
  if (ec) return ec.message();
  if (!fs::is_directory(dir)) return "not a folder";
  // The pid keeps two runners that check the same folder from sharing a probe name, and O_EXCL
  // refuses to open a file that already exists.
  const fs::path probe = dir / fmt::format(".balance-probe-{}", getpid());
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  fs::remove(probe, ec);
  return "";
}

/// Starts `args[0]` with the arguments and `env` added to its environment, its output (both
/// streams) going to `log` (or passed through when empty) and its input from /dev/null; -1
/// when fork fails.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& log,
            const std::vector<std::pair<std::string, std::string>>& env = {}) {
  // These pointers borrow the strings in `args`, which must outlive the call. The array is built
  // before the fork, and the null at its end is what execvp stops at.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string logPath = log.string();
  // Taken before the fork, so the child can compare it with its parent's pid and notice that the
  // runner has died.
  const pid_t runner = getpid();
  pid_t pid = fork();
  if (pid > 0) setpgid(pid, pid);  // both sides: whichever runs first
  if (pid != 0) return pid;
  // A group of its own, killed whole with it; and it dies with the runner, even one killed
  // with SIGKILL (which no handler sees).
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The kernel sends the death signal for a death after the request. If the runner died earlier,
  // the child already has another parent and would live on unnoticed.
  if (getppid() != runner) _exit(127);  // the runner died before the line above
  if (!logPath.empty()) {
    // When the log cannot be opened, the child goes on with the streams it inherited. O_TRUNC
    // drops what an earlier file of that name held.
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      ::close(fd);
    }
  }
  // The child's group is not the terminal's foreground group, so a read from the terminal could
  // stop it. From /dev/null it gets end of file at once.
  int nul = ::open("/dev/null", O_RDONLY);
  if (nul >= 0) dup2(nul, 0);
  // Exec resets handlers but keeps ignored signals ignored, for instance SIGHUP under nohup.
  // Setting the defaults lets these signals end the child.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  // A name without a slash is looked up in PATH, which the fallback names "citygame" and "python3"
  // rely on. On success this call does not return.
  execvp(argv[0], argv.data());
  // Reached when exec failed. Stderr is the log by now if one was opened, so the message turns up
  // among the failure's last lines. _exit skips the exit handlers and stdio buffers copied from
  // the runner.
  std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
  _exit(127);
}

/// The terminal's progress line: runs done, runs per second, time left.
class Progress {
 public:
  // Stderr decides between bar and plain lines, once, at construction, because the progress is
  // written there.
  Progress(int total, Clock::time_point start) : total_(total), start_(start), tty_(isatty(2) == 1) {}

  void Draw(int done, int failed, bool force = false) {
    if (!tty_) {
      // A log gets a line at each tenth of the batch instead of a bar.
      const int tenth = total_ > 0 ? done * 10 / total_ : 10;
      // With 25 runs, the third one done gives 30 / 25 = 1 and prints a line; the fourth also
      // gives 1 and prints nothing. A jump over several tenths prints one line.
      if (tenth > lastTenth_ && done > 0) {
        lastTenth_ = tenth;
        fmt::print(stderr, "{}/{} runs done{}\n", done, total_, failed ? fmt::format(", {} failed", failed) : "");
      }
      return;
    }
    auto now = Clock::now();
    // At most about ten redraws a second. `force` lets the final state through however recent the
    // last draw was.
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? done / elapsed : 0;
    constexpr int kWidth = 30;
    // Integer division rounds down, so the bar is full at the last run and not before: 50 of 200
    // runs give 1500 / 200 = 7 marks and 23 dashes.
    const int filled = total_ > 0 ? done * kWidth / total_ : 0;
    std::string left = "--:--";
    if (rate > 0) {
      // Assumes the remaining runs go at the average rate so far. 50 of 200 done in 20 s is 2.5
      // runs/s, so 150 more take 60 s, shown as 1:00. Minutes are not split into hours.
      const int s = static_cast<int>((total_ - done) / rate + 0.5);
      left = fmt::format("{}:{:02}", s / 60, s % 60);
    }
    std::string line = fmt::format("\r[{}{}] {}/{} runs  {:.2f} runs/s  {} left", std::string(filled, '#'),
                                   std::string(kWidth - filled, '-'), done, total_, rate, left);
    if (failed > 0) line += fmt::format("  {} failed", failed);
    // The carriage return that starts the line and the erase code that ends it let a shorter line
    // overwrite a longer one without leftovers.
    fmt::print(stderr, "{}\x1b[K", line);
    std::fflush(stderr);
    drawn_ = true;
  }
  /// Moves off the progress line before other text is printed.
  void Clear() {
    if (!tty_ || !drawn_) return;
    fmt::print(stderr, "\r\x1b[K");
    drawn_ = false;
  }

 private:
  int total_;
  Clock::time_point start_;
  bool tty_;
  bool drawn_ = false;
  int lastTenth_ = 0;
  Clock::time_point lastDraw_{};
};

// One session in flight. `index` is both the offset from the first seed and the slot in `results`.
// `pid` is also the process group's id, which is why the kills use its negative.
struct Worker {
  pid_t pid = -1;
  size_t index = 0;
  fs::path dir;
  Clock::time_point started;
  // Set when the loop kills the session, before it is reaped, so `finish` reports a timeout rather
  // than a plain death by SIGKILL.
  bool timedOut = false;
};

}  // namespace

// Keeps a sliding window, so a huge log costs the memory of about n lines. A missing file, or n of
// 0, gives an empty list.
std::vector<std::string> BalanceLastLines(const std::string& path, size_t n) {
  std::deque<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (lines.size() > n) lines.pop_front();
  }
  return {lines.begin(), lines.end()};
}

// SIGKILL reads "9 (SIGKILL)". A number the C library has no abbreviation for gives a null pointer
// and is printed alone.
std::string BalanceSignalText(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  return abbrev ? fmt::format("{} (SIG{})", sig, abbrev) : std::to_string(sig);
}

// Each output path lies inside `dir`, so sessions with different folders do not share files.
// ReadBalanceResult looks for metrics.jsonl and series.csv under the same names, so the two must
// change together.
std::vector<std::string> BalanceSessionArgs(const BalanceOptions& o, const std::string& seed, const std::string& dir) {
  const fs::path d = dir;
  // Headless even on a desktop: a batch must not open a window per session.
  std::vector<std::string> args = {o.executable,
                                   "--headless",
                                   "--seed",
                                   seed,
                                   "--seconds",
                                   fmt::format("{}", o.seconds),
                                   "--data-dir",
                                   (d / "data").string(),
                                   "--metrics",
                                   (d / "metrics.jsonl").string(),
                                   "--series",
                                   (d / "series.csv").string(),
                                   "--quiet"};
  // A negative level or an empty address or folder means "not given": the option is left out and
  // the session falls back to its own default.
  if (o.graphics >= 0) args.insert(args.end(), {"--graphics", std::to_string(o.graphics)});
  if (!o.remote.empty()) args.insert(args.end(), {"--remote", o.remote});
  if (!o.assets.empty()) args.insert(args.end(), {"--assets", o.assets});
  return args;
}

// Must run before the session's folder is removed. An empty `line` tells the caller that the
// session left no metrics, whatever its exit status was.
BalanceResult ReadBalanceResult(const std::string& dir) {
  BalanceResult r;
  r.line = ReadFile(fs::path(dir) / "metrics.jsonl");
  while (!r.line.empty() && (r.line.back() == '\n' || r.line.back() == '\r')) r.line.pop_back();
  const std::string rows = ReadFile(fs::path(dir) / "series.csv");
  const size_t eol = rows.find('\n');
  // The header row is cut off because WriteBalanceOutputs writes one header for the joined table.
  // A file without a line end has no complete header and yields no rows.
  r.seriesRows = eol == std::string::npos ? std::string() : rows.substr(eol + 1);
  return r;
}

void PrintBalanceFailure(const BalanceFailure& f) {
  fmt::print(stderr, "seed {}: {}\n", f.seed, f.reason);
  for (const std::string& l : f.lastLines) fmt::print(stderr, "  | {}\n", l);
}

// Lines in runs.jsonl follow the order of `results`, thus of the seeds, however the sessions
// finished. Failures keep the order in which they were recorded.
bool WriteBalanceOutputs(const std::string& out, const std::vector<std::optional<BalanceResult>>& results,
                         const std::vector<BalanceFailure>& failures, const std::string& batchJson) {
  std::string runsText, seriesText = SessionMetrics::SeriesHeader();
  for (const std::optional<BalanceResult>& r : results) {
    if (!r) continue;
    runsText += r->line + "\n";
    seriesText += r->seriesRows;
  }
  std::string failuresText;
  // The JSON writer escapes line breaks inside strings, so one failure takes exactly one line of
  // the file.
  for (const BalanceFailure& f : failures)
    failuresText +=
        nlohmann::ordered_json{{"seed", f.seed}, {"reason", f.reason}, {"lastLines", f.lastLines}}.dump() + "\n";
  const fs::path dir = out;
  // The first write that fails stops the chain, so batch.json is written after the three others
  // have succeeded.
  return WriteFile(dir / "runs.jsonl", runsText) && WriteFile(dir / "series.csv", seriesText) &&
         WriteFile(dir / "failures.jsonl", failuresText) && WriteFile(dir / "batch.json", batchJson);
}

// The failure count comes from `runs`, the rate from `played`, so a caller may pass different
// numbers. 120 sessions played in 60 s make 120.0 per minute; a wall time of 0 gives 0.0.
void PrintBalanceSummary(int runs, int completed, int played, double wall, const std::string& workers) {
  fmt::print(stderr, "{} runs ({} completed, {} failed) in {:.1f} s, {:.1f} sessions per minute on {}\n", runs,
             completed, runs - completed, wall, wall > 0 ? played * 60.0 / wall : 0.0, workers);
}

namespace {

// The option wins over the environment variable, which wins over the system interpreter, with PATH
// as the last resort. A variable set to nothing counts as unset.
std::string Python(const BalanceOptions& o) {
  if (!o.python.empty()) return o.python;
  if (const char* env = std::getenv("CITYGAME_PYTHON"); env && *env) return env;
  // The system interpreter carries the distribution's matplotlib; a user's own may not.
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return "python3";
}

}  // namespace

// Blocks until the script ends, and is true when it exits with status 0. `inputs` is one folder
// for a fresh batch and two for a comparison.
bool DrawBalanceReport(const BalanceOptions& o, const std::vector<std::string>& inputs, const std::string& scratch) {
  std::vector<std::string> args = {Python(o), o.reportScript, "--out", o.out};
  args.insert(args.end(), inputs.begin(), inputs.end());
  // The empty log path lets the script's messages reach the user. Matplotlib's configuration and
  // cache go to the scratch folder, so they vanish with it.
  pid_t pid = Spawn(args, {}, {{"MPLCONFIGDIR", (fs::path(scratch) / "matplotlib").string()}});
  if (pid < 0) return false;
  int status = 0;
  // A signal can interrupt the wait while the script still runs. Giving up there would leave
  // `status` at 0 and pass for success.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// RunBalance makes its folder and runner file with these names, and RemoveStaleRoots recognises
// leftovers by them.
constexpr const char* kRootPrefix = "citygame-balance-";
constexpr const char* kRunnerFile = "runner";

/// "<pid> <start time>" of a running process (the start time tells a reused pid apart); empty
/// when it is gone.
std::string ProcessMark(pid_t pid) {
  const std::string stat = ReadFile(fmt::format("/proc/{}/stat", pid));
  // The process name stands in parentheses and may itself contain spaces or ")", so the fields are
  // counted from the last one.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Counting starts at 3 because the text now begins with the state, field 3 of the stat line.
  // Field 22 is the start time: a process 1234 with 98765 there gives "1234 98765".
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 3 && (field == "Z" || field == "X")) return {};  // dead, not yet reaped
    if (i == 22) return fmt::format("{} {}", pid, field);
  }
  return {};
}

/// Removes the temporary folders of runners that are gone (killed with SIGKILL, or a crash):
/// only our own real folders whose runner file names a process that no longer runs.
void RemoveStaleRoots(const fs::path& temp) {
  std::error_code ec;
  // An error while listing ends the sweep quietly, since leftovers are no reason to refuse a new
  // batch.
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path dir = it->path();
    if (!dir.filename().string().starts_with(kRootPrefix)) continue;
    struct stat st {};
    // lstat does not follow links, so a link that carries the prefix is skipped instead of leading
    // the removal elsewhere. Folders of other users are skipped too.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    const fs::path mark = dir / kRunnerFile;
    // A mark is two numbers and a space, far below 64 bytes. A folder without this file is kept,
    // as its runner may have just made it and not yet written the mark.
    if (lstat(mark.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64) continue;
    const std::string text = ReadFile(mark);
    long long pid = 0;
    if (std::sscanf(text.c_str(), "%lld", &pid) != 1 || pid <= 0) continue;
    // The whole text is compared, not just the pid. If another process now has the pid, its start
    // time differs and the folder counts as abandoned.
    if (ProcessMark(static_cast<pid_t>(pid)) == text) continue;  // its runner still runs
    std::error_code removeError;
    fs::remove_all(dir, removeError);
  }
}

}  // namespace

// Plays the batch in one thread that starts, reaps and times out child processes. Returns 0 when
// every run completed and the report was drawn, 1 for a failed run or report, 2 when the folder or
// outputs could not be written, and 130 when interrupted.
int RunBalance(const BalanceOptions& o) {
  const fs::path temp = fs::temp_directory_path();
  RemoveStaleRoots(temp);
  std::string tmpl = (temp / (std::string(kRootPrefix) + "XXXXXX")).string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and `tmpl`
  // holds the real path afterwards.
  if (!mkdtemp(tmpl.data())) {
    fmt::print(stderr, "citygame balance: cannot make a temporary folder: {}\n", std::strerror(errno));
    return 2;
  }
  const fs::path root = tmpl;
  // Tells a later runner whether this one still runs.
  WriteFile(root / kRunnerFile, ProcessMark(getpid()));
  // Everything below ends here: the temporary root goes, whatever the outcome.
  struct RemoveRoot {
    fs::path path;
    ~RemoveRoot() {
      // The overload with an error code keeps a failed removal from throwing out of a destructor.
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } removeRoot{root};

  // A comparison plays nothing. It needs the temporary root just as scratch space for the drawing,
  // and leaves before any signal handler is installed.
  if (!o.compare.empty()) {
    if (!DrawBalanceReport(o, o.compare, root.string())) {
      fmt::print(stderr, "citygame balance: the report could not be drawn\n");
      return 1;
    }
    fmt::print(stderr, "report: {}\n", (fs::path(o.out) / "report.html").string());
    return 0;
  }

  // No more workers than runs, and at least one, because hardware_concurrency may return 0. On 8
  // cores, 3 runs get 3 workers.
  const int jobs =
      std::max(1, std::min(o.jobs > 0 ? o.jobs : static_cast<int>(std::thread::hardware_concurrency()), o.runs));
  // Wall-clock seconds, while `seconds` is simulated time. The default for 600 simulated seconds
  // is 660.
  const double timeout = o.timeout > 0 ? o.timeout : 60 + o.seconds;

  // A closed terminal (SIGHUP) ends the batch as Ctrl+C and SIGTERM do: workers killed, the
  // temporary folder removed.
  auto previousInt = std::signal(SIGINT, OnInterrupt);
  auto previousTerm = std::signal(SIGTERM, OnInterrupt);
  auto previousHup = std::signal(SIGHUP, OnInterrupt);
  gInterrupted = 0;

  const size_t n = static_cast<size_t>(o.runs);
  // One slot per seed, filled by index as sessions end in any order. A slot that stays empty is a
  // failed run.
  std::vector<std::optional<BalanceResult>> results(n);
  std::vector<BalanceFailure> failures;
  std::vector<Worker> running;
  size_t next = 0;
  int done = 0;
  const auto start = Clock::now();
  Progress progress(o.runs, start);

  // Called once for each run that ends, including one that could not be started. It removes the
  // session's folder last, so whatever is needed from there must be read before that.
  auto finish = [&](const Worker& w, int status) {
    const uint64_t seed = o.seed + w.index;
    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : -1;
    BalanceResult result = ReadBalanceResult(w.dir.string());
    ++done;
    // Status 1 is a session that ran to its end but logged an error: its metrics count (the
    // line carries the error count); any other end is a failed run.
    if (!w.timedOut && exited && (code == 0 || code == 1) && !result.line.empty()) {
      results[w.index] = std::move(result);
    } else {
      BalanceFailure f;
      f.seed = seed;
      if (w.timedOut)
        f.reason = fmt::format("timed out after {:g} s", timeout);
      else if (WIFSIGNALED(status))
        f.reason = "killed by signal " + BalanceSignalText(WTERMSIG(status));
      else if (code == 0 || code == 1)
        f.reason = fmt::format("exited with status {} without its metrics", code);
      else
        f.reason = fmt::format("exited with status {}", code);
      f.lastLines = BalanceLastLines((w.dir / "log.txt").string(), kBalanceLastLines);
      // Without this the failure text would start in the middle of the progress line. The loop's
      // next Draw paints the line again.
      progress.Clear();
      PrintBalanceFailure(f);
      failures.push_back(std::move(f));
    }
    std::error_code ec;
    // Removing folders as sessions end keeps disk use near that of the running sessions instead of
    // the whole batch.
    fs::remove_all(w.dir, ec);
  };

  // Each pass fills the free slots, collects the sessions that ended, kills the late ones and
  // updates the progress. An interrupt leaves the loop with sessions still running, which are
  // dealt with below it.
  while ((next < n || !running.empty()) && !gInterrupted) {
    while (static_cast<int>(running.size()) < jobs && next < n) {
      Worker w;
      w.index = next++;
      const uint64_t seed = o.seed + w.index;
      w.dir = root / fmt::format("seed-{}", seed);
      fs::create_directories(w.dir / "data");
      w.pid = Spawn(BalanceSessionArgs(o, std::to_string(seed), w.dir.string()), w.dir / "log.txt");
      w.started = Clock::now();
      if (w.pid < 0) {
        // Fork failed, so there is no child to wait for. The made-up wait status lets `finish`
        // record it as "exited with status 127", and the batch goes on with the next seed.
        finish(w, W_EXITCODE(127, 0));
        continue;
      }
      running.push_back(std::move(w));
    }

    bool reaped = false;
    int status = 0;
    pid_t pid;
    // WNOHANG gives 0 while no child has ended and -1 when there are none, and both end this loop.
    // Several sessions that ended together are collected in one pass.
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      auto it = std::find_if(running.begin(), running.end(), [&](const Worker& w) { return w.pid == pid; });
      if (it == running.end()) continue;
      finish(*it, status);
      // Erased after `finish`, which still uses the entry through its reference.
      running.erase(it);
      reaped = true;
    }
    for (Worker& w : running) {
      if (!w.timedOut && std::chrono::duration<double>(Clock::now() - w.started).count() > timeout) {
        // The negative pid kills the whole process group, including anything the session started.
        // The entry stays in `running` until a later waitpid reaps it, and the flag prevents a
        // second kill.
        kill(-w.pid, SIGKILL);
        w.timedOut = true;
      }
    }
    progress.Draw(done, static_cast<int>(failures.size()));
    // The pause keeps the loop from spinning. It is skipped after a session ended, so the freed
    // slot is filled at once.
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  progress.Draw(done, static_cast<int>(failures.size()), true);
  progress.Clear();

  const bool interrupted = gInterrupted != 0;
  // After a normal end `running` is empty. After an interrupt every group is killed first and then
  // waited for, so they die side by side and the sessions are gone before the temporary root is
  // removed.
  for (Worker& w : running) kill(-w.pid, SIGKILL);
  for (Worker& w : running) {
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  std::signal(SIGHUP, previousHup);
  if (interrupted) {
    fmt::print(stderr, "citygame balance: interrupted after {} of {} runs; nothing written\n", done, o.runs);
    // 128 plus SIGINT's number 2, the shell's convention for Ctrl+C. SIGTERM and SIGHUP give the
    // same status here.
    return 130;
  }

  const fs::path out = o.out;
  // The loop ended without an interrupt, so each run has either a result or a failure.
  const int completed = o.runs - static_cast<int>(failures.size());
  nlohmann::ordered_json batch = {{"runs", o.runs},
                                  {"completed", completed},
                                  {"failed", failures.size()},
                                  {"seedBase", o.seed},
                                  {"seconds", o.seconds},
                                  {"jobs", jobs},
                                  {"graphics", o.graphics},
                                  {"remote", o.remote},
                                  {"wallSeconds", wall},
                                  {"sessionsPerMinute", wall > 0 ? o.runs * 60.0 / wall : 0.0}};
  // Comes before the drawing, because the report script is handed this folder as its input.
  if (!WriteBalanceOutputs(o.out, results, failures, batch.dump(2) + "\n")) {
    fmt::print(stderr, "citygame balance: cannot write to {}\n", out.string());
    return 2;
  }
  PrintBalanceSummary(o.runs, completed, o.runs, wall, fmt::format("{} workers", jobs));
  if (!DrawBalanceReport(o, {o.out}, root.string())) {
    fmt::print(stderr, "citygame balance: the report could not be drawn\n");
    return 1;
  }
  fmt::print(stderr, "report: {}\n", (out / "report.html").string());
  return failures.empty() ? 0 : 1;
}

namespace {

/// One option of `citygame balance`: read as text, checked and stored by `read` (empty, or
/// the one error line). Every option is checked here, before anything is written.
struct BalanceOption {
  const char* name;
  const char* help;
  std::function<std::string(const std::string& text, BalanceOptions& o)> read;
};

// `out` keeps its old value on an error. The cast needs bounds that fit an int, so a caller must
// not pass a larger `most`.
std::string ReadInt(const std::string& option, const std::string& text, long long least, long long most, int& out) {
  long long v = 0;
  std::string error = ReadCountOption(option, text, least, most, v);
  if (error.empty()) out = static_cast<int>(v);
  return error;
}

// Built on first use and kept, so the reference stays valid. RunBalanceCommand pairs entries with
// their texts by position.
const std::vector<BalanceOption>& BalanceOptionTable() {
  static const std::vector<BalanceOption> table = {
      {"--runs", "Sessions to play, seeds BASE to BASE+N-1 (1 to 100000)",
       [](const std::string& t, BalanceOptions& o) { return ReadInt("--runs", t, 1, kMaxBalanceRuns, o.runs); }},
      {"--jobs", "Sessions at a time (default: one per core; at most 1024)",
       [](const std::string& t, BalanceOptions& o) { return ReadInt("--jobs", t, 1, kMaxBalanceJobs, o.jobs); }},
      {"--seconds", "Simulated seconds per session (default 600)",
       [](const std::string& t, BalanceOptions& o) {
         return ReadSecondsOption("--seconds", t, 1.0 / 60.0, kMaxSessionSeconds, o.seconds);
       }},
      {"--seed", "Seed of the first session (default 1)",
       [](const std::string& t, BalanceOptions& o) { return ReadSeedOption("--seed", t, o.seed); }},
      {"--graphics", "Graphics level the autopilot picks (0-3)",
       [](const std::string& t, BalanceOptions& o) { return ReadInt("--graphics", t, 0, 3, o.graphics); }},
      {"--remote", "Address of the remote configuration document (http or https)",
       [](const std::string& t, BalanceOptions& o) {
         o.remote = t;
         return CheckRemoteOption("--remote", t);
       }},
      {"--assets", "Folder of scene and template files",
       [](const std::string& t, BalanceOptions& o) {
         o.assets = t;
         return fs::is_directory(t) ? std::string() : "--assets " + t + ": no such folder";
       }},
      {"--timeout", "Wall-clock seconds before a session is killed (default: 60 + --seconds)",
       [](const std::string& t, BalanceOptions& o) {
         return ReadSecondsOption("--timeout", t, 1.0 / 60.0, kMaxSessionSeconds, o.timeout);
       }},
      {"--out", "Output folder of runs.jsonl, series.csv and report.html",
       [](const std::string& t, BalanceOptions& o) {
         o.out = t;
         return std::string();
       }},
      {"--partition", "Slurm partition the jobs run in (with --slurm)",
       [](const std::string& t, BalanceOptions& o) {
         o.partition = t;
         return CheckSlurmName("--partition", t);
       }},
      {"--account", "Slurm account the jobs are charged to (with --slurm)",
       [](const std::string& t, BalanceOptions& o) {
         o.account = t;
         return CheckSlurmName("--account", t);
       }},
      {"--resume", "Submit again the seeds of an earlier Slurm batch in this folder that have no result",
       [](const std::string& t, BalanceOptions& o) {
         o.resume = t;
         return CheckSlurmBatchFolder(t);
       }},
      {"--gather", "Gather a Slurm batch's results in this folder and draw its report (its last job does)",
       [](const std::string& t, BalanceOptions& o) {
         o.gather = t;
         return CheckSlurmBatchFolder(t);
       }},
  };
  return table;
}

/// What in `dir` an earlier batch or report left ("runs.jsonl"), or empty.
std::string EarlierBatchIn(const fs::path& dir) {
  std::error_code ec;
  // symlink_status looks at the link itself, so even a link that leads nowhere counts as something
  // already there.
  for (const char* name : {"runs.jsonl", "batch.json", "report.html", kSlurmBatchFolder})
    if (fs::exists(fs::symlink_status(dir / name, ec))) return name;
  return {};
}

}  // namespace

// Parses, checks and then dispatches to gathering, Slurm or local runs. Any refusal is one line on
// stderr and status 2.
int RunBalanceCommand(int argc, char** argv, const std::string& dataDir) {
  BalanceOptions o;
  CLI::App app{"Plays many seeded headless sessions and draws a report of their economy and missions",
               "citygame balance"};
  const std::vector<BalanceOption>& table = BalanceOptionTable();
  // Sized before the options are added, since the parser keeps a reference to each string. Growing
  // the vector later would leave those dangling.
  std::vector<std::string> texts(table.size());
  for (size_t i = 0; i < table.size(); ++i) app.add_option(table[i].name, texts[i], table[i].help);
  app.add_option("--compare", o.compare, "Draw two earlier output folders side by side instead of playing")
      ->expected(2);
  app.add_flag("--force", o.force, "Replace an earlier batch or report in the output folder");
  app.add_flag("--slurm", o.slurm, "Submit the sessions to Slurm as one job array (--out on a shared filesystem)");
  auto fail = [](const std::string& why) {
    fmt::print(stderr, "citygame balance: {}\n", EscapeControls(why));
    return 2;
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    // The parser's messages may span lines, and an error here takes one.
    std::replace(what.begin(), what.end(), '\n', ' ');
    return fail(what);
  }
  for (size_t i = 0; i < table.size(); ++i) {
    // An option that was not given is skipped, so its default in `o` stands. Values are read in
    // the table's order, so with two bad ones the earlier table entry is reported.
    if (app.count(table[i].name) == 0) continue;
    if (texts[i].empty()) return fail(std::string(table[i].name) + ": an empty value");
    if (std::string why = table[i].read(texts[i], o); !why.empty()) return fail(why);
  }

  // A resumed or gathered batch keeps the settings it was submitted with; a resumed one may
  // run elsewhere or wider.
  const std::vector<const char*> batchSettings = {"--runs", "--seed", "--seconds", "--graphics", "--remote",
                                                  "--assets", "--out", "--compare", "--force"};
  for (const char* other : batchSettings)
    for (const char* command : {"--resume", "--gather"})
      if (app.count(command) > 0 && app.count(other) > 0)
        return fail(fmt::format("{}: {} takes the batch's own settings", other, command));
  if (app.count("--gather") > 0)
    for (const char* other : {"--resume", "--slurm", "--jobs", "--timeout", "--partition", "--account"})
      if (app.count(other) > 0) return fail(fmt::format("{}: not an option of --gather", other));
  // Set before the first dispatch, because gathering gets these options too.
  o.reportScript = (fs::path(dataDir) / "scripts" / "balance_report.py").string();
  if (!o.gather.empty()) return GatherSlurmBalance(o);
  // --resume implies Slurm, so --partition and --account are accepted with it even without
  // --slurm.
  const bool slurm = o.slurm || !o.resume.empty();
  for (const char* option : {"--partition", "--account"})
    if (app.count(option) > 0 && !slurm) return fail(fmt::format("{}: an option of --slurm", option));
  if (slurm && !o.compare.empty()) return fail("--compare draws earlier runs and takes no --slurm");
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  // readlink adds no terminating zero, so the string is built from the returned length. The link
  // names the running program itself, so sessions use the same executable whatever PATH says.
  o.executable = len > 0 ? std::string(self, static_cast<size_t>(len)) : std::string("citygame");
  // Leaves before the checks on --out and --runs, which a resumed batch may not be given.
  if (!o.resume.empty()) return RunSlurmBalance(o);

  if (app.count("--out") == 0) return fail("--out is required");
  if (o.compare.empty() && o.runs == 0) return fail("--runs is required (or --compare DIR_A DIR_B)");
  if (!o.compare.empty() && o.runs > 0) return fail("--compare draws earlier runs and takes no --runs");
  // The last seed is seed + runs - 1 and must not wrap around. With the largest seed one run is
  // accepted and two are refused. Testing `runs` first keeps runs - 1 from being negative.
  if (o.runs > 0 && o.seed > std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(o.runs - 1))
    return fail(fmt::format("--seed {}: the last of {} seeds would pass 18446744073709551615", o.seed, o.runs));
  for (const std::string& dir : o.compare) {
    if (dir.empty()) return fail("--compare: an empty value");
    if (!fs::is_regular_file(fs::path(dir) / "runs.jsonl")) return fail(fmt::format("{} holds no runs.jsonl", dir));
  }
  // Comes before CheckWritable, which creates the folder and a probe file, so a refused command
  // leaves the earlier batch untouched.
  if (std::string earlier = EarlierBatchIn(o.out); !earlier.empty() && !o.force)
    return fail(fmt::format("the output folder {} holds an earlier batch ({}); --force replaces it", o.out, earlier));
  if (std::string why = CheckWritable(o.out); !why.empty())
    return fail(fmt::format("cannot write to the output folder {}: {}", o.out, why));

  return o.slurm ? RunSlurmBalance(o) : RunBalance(o);
}
