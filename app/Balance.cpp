// Balance runs. Sessions are separate processes (fork and exec of the game executable), so a
// crash or a hang costs one run, and throughput grows with the cores. Everything a session
// writes stays in its own folder under one temporary root, removed at the end.

#include "app/Balance.h"

#include "app/SessionMetrics.h"

#include <fcntl.h>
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
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) { gInterrupted = 1; }

constexpr size_t kLastLines = 12;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

std::vector<std::string> LastLines(const fs::path& path, size_t n) {
  std::deque<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (lines.size() > n) lines.pop_front();
  }
  return {lines.begin(), lines.end()};
}

std::string SignalText(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  return abbrev ? fmt::format("{} (SIG{})", sig, abbrev) : std::to_string(sig);
}

/// "" when the folder exists (or was made) and a file can be created in it; else the reason.
std::string CheckWritable(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return ec.message();
  if (!fs::is_directory(dir)) return "not a folder";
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
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string logPath = log.string();
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (!logPath.empty()) {
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      ::close(fd);
    }
  }
  int nul = ::open("/dev/null", O_RDONLY);
  if (nul >= 0) dup2(nul, 0);
  std::signal(SIGINT, SIG_DFL);
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  execvp(argv[0], argv.data());
  std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
  _exit(127);
}

/// The terminal's progress line: runs done, runs per second, time left.
class Progress {
 public:
  Progress(int total, Clock::time_point start) : total_(total), start_(start), tty_(isatty(2) == 1) {}

  void Draw(int done, int failed, bool force = false) {
    if (!tty_) {
      // A log gets a line at each tenth of the batch instead of a bar.
      const int tenth = total_ > 0 ? done * 10 / total_ : 10;
      if (tenth > lastTenth_ && done > 0) {
        lastTenth_ = tenth;
        fmt::print(stderr, "{}/{} runs done{}\n", done, total_, failed ? fmt::format(", {} failed", failed) : "");
      }
      return;
    }
    auto now = Clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? done / elapsed : 0;
    constexpr int kWidth = 30;
    const int filled = total_ > 0 ? done * kWidth / total_ : 0;
    std::string left = "--:--";
    if (rate > 0) {
      const int s = static_cast<int>((total_ - done) / rate + 0.5);
      left = fmt::format("{}:{:02}", s / 60, s % 60);
    }
    std::string line = fmt::format("\r[{}{}] {}/{} runs  {:.2f} runs/s  {} left", std::string(filled, '#'),
                                   std::string(kWidth - filled, '-'), done, total_, rate, left);
    if (failed > 0) line += fmt::format("  {} failed", failed);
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

struct Worker {
  pid_t pid = -1;
  size_t index = 0;
  fs::path dir;
  Clock::time_point started;
  bool timedOut = false;
};

std::string Python(const BalanceOptions& o) {
  if (!o.python.empty()) return o.python;
  if (const char* env = std::getenv("CITYGAME_PYTHON"); env && *env) return env;
  // The system interpreter carries the distribution's matplotlib; a user's own may not.
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return "python3";
}

/// Draws report.html in `out` from the given run folders; false when the script failed.
/// matplotlib keeps its font cache and settings under `scratch`, not in the user's home.
bool DrawReport(const BalanceOptions& o, const std::vector<std::string>& inputs, const fs::path& scratch) {
  std::vector<std::string> args = {Python(o), o.reportScript, "--out", o.out};
  args.insert(args.end(), inputs.begin(), inputs.end());
  pid_t pid = Spawn(args, {}, {{"MPLCONFIGDIR", (scratch / "matplotlib").string()}});
  if (pid < 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int RunBalance(const BalanceOptions& o) {
  std::string tmpl = (fs::temp_directory_path() / "citygame-balance-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    fmt::print(stderr, "citygame balance: cannot make a temporary folder: {}\n", std::strerror(errno));
    return 2;
  }
  const fs::path root = tmpl;
  // Everything below ends here: the temporary root goes, whatever the outcome.
  struct RemoveRoot {
    fs::path path;
    ~RemoveRoot() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } removeRoot{root};

  if (!o.compare.empty()) {
    if (!DrawReport(o, o.compare, root)) {
      fmt::print(stderr, "citygame balance: the report could not be drawn\n");
      return 1;
    }
    fmt::print(stderr, "report: {}\n", (fs::path(o.out) / "report.html").string());
    return 0;
  }

  const int jobs =
      std::max(1, std::min(o.jobs > 0 ? o.jobs : static_cast<int>(std::thread::hardware_concurrency()), o.runs));
  const double timeout = o.timeout > 0 ? o.timeout : 60 + o.seconds;

  auto previousInt = std::signal(SIGINT, OnInterrupt);
  auto previousTerm = std::signal(SIGTERM, OnInterrupt);
  gInterrupted = 0;

  const size_t n = static_cast<size_t>(o.runs);
  std::vector<std::optional<std::string>> lines(n), series(n);
  std::vector<BalanceFailure> failures;
  std::vector<Worker> running;
  size_t next = 0;
  int done = 0;
  const auto start = Clock::now();
  Progress progress(o.runs, start);

  auto finish = [&](const Worker& w, int status) {
    const uint64_t seed = o.seed + w.index;
    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : -1;
    std::string line = ReadFile(w.dir / "metrics.jsonl");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    ++done;
    // Status 1 is a session that ran to its end but logged an error: its metrics count (the
    // line carries the error count); any other end is a failed run.
    if (!w.timedOut && exited && (code == 0 || code == 1) && !line.empty()) {
      lines[w.index] = line;
      std::string rows = ReadFile(w.dir / "series.csv");
      const size_t eol = rows.find('\n');
      series[w.index] = eol == std::string::npos ? std::string() : rows.substr(eol + 1);
    } else {
      BalanceFailure f;
      f.seed = seed;
      if (w.timedOut)
        f.reason = fmt::format("timed out after {:g} s", timeout);
      else if (WIFSIGNALED(status))
        f.reason = "killed by signal " + SignalText(WTERMSIG(status));
      else if (code == 0 || code == 1)
        f.reason = fmt::format("exited with status {} without its metrics", code);
      else
        f.reason = fmt::format("exited with status {}", code);
      f.lastLines = LastLines(w.dir / "log.txt", kLastLines);
      progress.Clear();
      fmt::print(stderr, "seed {}: {}\n", f.seed, f.reason);
      for (const std::string& l : f.lastLines) fmt::print(stderr, "  | {}\n", l);
      failures.push_back(std::move(f));
    }
    std::error_code ec;
    fs::remove_all(w.dir, ec);
  };

  while ((next < n || !running.empty()) && !gInterrupted) {
    while (static_cast<int>(running.size()) < jobs && next < n) {
      Worker w;
      w.index = next++;
      const uint64_t seed = o.seed + w.index;
      w.dir = root / fmt::format("seed-{}", seed);
      fs::create_directories(w.dir / "data");
      // Headless even on a desktop: a batch must not open a window per session.
      std::vector<std::string> args = {o.executable,
                                       "--headless",
                                       "--seed",
                                       std::to_string(seed),
                                       "--seconds",
                                       fmt::format("{}", o.seconds),
                                       "--data-dir",
                                       (w.dir / "data").string(),
                                       "--metrics",
                                       (w.dir / "metrics.jsonl").string(),
                                       "--series",
                                       (w.dir / "series.csv").string(),
                                       "--quiet"};
      if (o.graphics >= 0) args.insert(args.end(), {"--graphics", std::to_string(o.graphics)});
      if (!o.remote.empty()) args.insert(args.end(), {"--remote", o.remote});
      if (!o.assets.empty()) args.insert(args.end(), {"--assets", o.assets});
      w.pid = Spawn(args, w.dir / "log.txt");
      w.started = Clock::now();
      if (w.pid < 0) {
        finish(w, W_EXITCODE(127, 0));
        continue;
      }
      running.push_back(std::move(w));
    }

    bool reaped = false;
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      auto it = std::find_if(running.begin(), running.end(), [&](const Worker& w) { return w.pid == pid; });
      if (it == running.end()) continue;
      finish(*it, status);
      running.erase(it);
      reaped = true;
    }
    for (Worker& w : running) {
      if (!w.timedOut && std::chrono::duration<double>(Clock::now() - w.started).count() > timeout) {
        kill(w.pid, SIGKILL);
        w.timedOut = true;
      }
    }
    progress.Draw(done, static_cast<int>(failures.size()));
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  progress.Draw(done, static_cast<int>(failures.size()), true);
  progress.Clear();

  const bool interrupted = gInterrupted != 0;
  for (Worker& w : running) kill(w.pid, SIGKILL);
  for (Worker& w : running) {
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  if (interrupted) {
    fmt::print(stderr, "citygame balance: interrupted after {} of {} runs; nothing written\n", done, o.runs);
    return 130;
  }

  const fs::path out = o.out;
  std::string runsText, seriesText = SessionMetrics::SeriesHeader();
  for (size_t i = 0; i < n; ++i) {
    if (lines[i]) runsText += *lines[i] + "\n";
    if (series[i]) seriesText += *series[i];
  }
  std::string failuresText;
  for (const BalanceFailure& f : failures)
    failuresText +=
        nlohmann::ordered_json{{"seed", f.seed}, {"reason", f.reason}, {"lastLines", f.lastLines}}.dump() + "\n";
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
  const bool written = WriteFile(out / "runs.jsonl", runsText) && WriteFile(out / "series.csv", seriesText) &&
                       WriteFile(out / "failures.jsonl", failuresText) &&
                       WriteFile(out / "batch.json", batch.dump(2) + "\n");
  if (!written) {
    fmt::print(stderr, "citygame balance: cannot write to {}\n", out.string());
    return 2;
  }
  fmt::print(stderr, "{} runs ({} completed, {} failed) in {:.1f} s, {:.1f} sessions per minute on {} workers\n",
             o.runs, completed, failures.size(), wall, wall > 0 ? o.runs * 60.0 / wall : 0.0, jobs);
  if (!DrawReport(o, {o.out}, root)) {
    fmt::print(stderr, "citygame balance: the report could not be drawn\n");
    return 1;
  }
  fmt::print(stderr, "report: {}\n", (out / "report.html").string());
  return failures.empty() ? 0 : 1;
}

int RunBalanceCommand(int argc, char** argv, const std::string& dataDir) {
  BalanceOptions o;
  CLI::App app{"Plays many seeded headless sessions and draws a report of their economy and missions",
               "citygame balance"};
  app.add_option("--runs", o.runs, "Sessions to play, seeds BASE to BASE+N-1")->check(CLI::PositiveNumber);
  app.add_option("--jobs", o.jobs, "Sessions at a time (default: one per core)")->check(CLI::PositiveNumber);
  app.add_option("--seconds", o.seconds, "Simulated seconds per session")->check(CLI::PositiveNumber);
  app.add_option("--seed", o.seed, "Seed of the first session");
  app.add_option("--graphics", o.graphics, "Graphics level the autopilot picks (0-3)")->check(CLI::Range(0, 3));
  app.add_option("--remote", o.remote, "Address of the remote configuration document (http or https)");
  app.add_option("--assets", o.assets, "Folder of scene and template files");
  app.add_option("--timeout", o.timeout, "Wall-clock seconds before a session is killed (default: 60 + --seconds)")
      ->check(CLI::PositiveNumber);
  app.add_option("--compare", o.compare, "Draw two earlier output folders side by side instead of playing")
      ->expected(2);
  app.add_option("--out", o.out, "Output folder of runs.jsonl, series.csv and report.html")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    fmt::print(stderr, "citygame balance: {}\n", e.what());
    return 2;
  }

  auto fail = [](const std::string& why) {
    fmt::print(stderr, "citygame balance: {}\n", why);
    return 2;
  };
  if (o.compare.empty() && o.runs == 0) return fail("--runs is required (or --compare DIR_A DIR_B)");
  if (!o.compare.empty() && o.runs > 0) return fail("--compare draws earlier runs and takes no --runs");
  for (const std::string& dir : o.compare)
    if (!fs::is_regular_file(fs::path(dir) / "runs.jsonl")) return fail(fmt::format("{} holds no runs.jsonl", dir));
  if (!o.remote.empty() && o.remote.rfind("http://", 0) != 0 && o.remote.rfind("https://", 0) != 0)
    return fail(fmt::format("--remote {}: not an http or https address", o.remote));
  if (!o.assets.empty() && !fs::is_directory(o.assets))
    return fail(fmt::format("--assets {}: no such folder", o.assets));
  if (std::string why = CheckWritable(o.out); !why.empty())
    return fail(fmt::format("cannot write to the output folder {}: {}", o.out, why));

  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  o.executable = len > 0 ? std::string(self, static_cast<size_t>(len)) : std::string("citygame");
  o.reportScript = (fs::path(dataDir) / "scripts" / "balance_report.py").string();
  return RunBalance(o);
}
