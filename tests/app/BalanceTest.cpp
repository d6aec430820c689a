// `citygame balance` end to end: the real executable, its worker processes on the shipped
// scenes, and the report script.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/SessionMetrics.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kChartNames = {
    "Money over time",          "Time to finish each story mission",
    "Deaths per story mission", "Ads per simulated hour by kind",
    "Shop purchases by item",   "Sessions reaching each story mission",
};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<nlohmann::json> JsonLines(const fs::path& p) {
  std::vector<nlohmann::json> out;
  for (const std::string& l : Lines(Read(p))) out.push_back(nlohmann::json::parse(l));
  return out;
}

std::set<uint64_t> Seeds(const std::vector<nlohmann::json>& lines) {
  std::set<uint64_t> seeds;
  for (const auto& j : lines) seeds.insert(j.at("seed").get<uint64_t>());
  return seeds;
}

/// A folder of its own per test, with the temporary folder the balance run is given.
class BalanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("balance-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
             std::to_string(getpid()));
    fs::remove_all(root_);
    for (const fs::path& p : {tmp(), home(), cwd()}) fs::create_directories(p);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path tmp() const { return root_ / "tmp"; }
  fs::path home() const { return root_ / "home"; }
  fs::path cwd() const { return root_ / "cwd"; }
  /// The user's cache folder as the run sees it ($XDG_CACHE_HOME), where its workers share the
  /// city's navigation mesh.
  fs::path cache() const { return root_ / "cache"; }

  struct Result {
    int status = -1;
    std::vector<std::string> err;
  };

  /// Runs `citygame balance ARGS`; `watch` is called with its pid every few milliseconds while it runs.
  Result Balance(const std::vector<std::string>& args, const std::function<void(pid_t)>& watch = {}) {
    std::vector<std::string> all = {CITYGAME_EXECUTABLE, "balance"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errPath = (root_ / "stderr.txt").string();
    const std::string tmpDir = tmp().string(), homeDir = home().string(), cwdDir = cwd().string();
    const std::string dataDir = homeDir + "/.local/share", cacheDir = cache().string();
    pid_t pid = fork();
    if (pid == 0) {
      setenv("TMPDIR", tmpDir.c_str(), 1);
      setenv("HOME", homeDir.c_str(), 1);
      setenv("XDG_DATA_HOME", dataDir.c_str(), 1);
      setenv("XDG_CACHE_HOME", cacheDir.c_str(), 1);
      if (chdir(cwdDir.c_str()) != 0) _exit(126);
      int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      int nul = ::open("/dev/null", O_WRONLY);
      dup2(nul, 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (watch) watch(pid);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = Lines(Read(errPath));
    return r;
  }

  /// Nothing of the run is left in the temporary folder, and nothing was written to the home
  /// folder (where the save store lives by default) or the working folder.
  void ExpectNothingLeftOutsideTheOutput() {
    for (const fs::path& dir : {tmp(), home(), cwd()}) {
      std::vector<std::string> left;
      for (const auto& e : fs::recursive_directory_iterator(dir)) left.push_back(e.path().string());
      EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
    }
  }

  void ExpectReportNamesEveryChart(const fs::path& out) {
    const std::string html = Read(out / "report.html");
    ASSERT_FALSE(html.empty()) << "no report in " << out;
    for (const std::string& name : kChartNames) {
      EXPECT_NE(html.find("<h2>" + name + "</h2>"), std::string::npos) << name;
      EXPECT_NE(html.find("<img alt='" + name + "' src='data:image/png;base64,"), std::string::npos) << name;
    }
    EXPECT_NE(html.find("<h2>Headline numbers</h2>"), std::string::npos);
  }

  fs::path root_;
};

/// The pid of the worker of `citygame balance` (pid `parent`) playing `seed`, or -1.
pid_t WorkerPlaying(pid_t parent, uint64_t seed) {
  const std::string want = std::string("--seed") + '\0' + std::to_string(seed) + '\0';
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = Read(e.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent && Read(e.path() / "cmdline").find(want) != std::string::npos) return std::stoi(name);
  }
  return -1;
}

TEST_F(BalanceTest, ASmallBatchWritesOneLinePerSeedTheSameWhateverTheWorkersAndAReport) {
  const std::vector<std::string> common = {"--runs", "3", "--seconds", "20", "--seed", "41"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = common;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  const fs::path a = root_ / "a", b = root_ / "b", both = root_ / "both";
  Result ra = Balance(with({"--jobs", "3", "--out", a.string()}));
  ASSERT_EQ(ra.status, 0) << ::testing::PrintToString(ra.err);
  Result rb = Balance(with({"--jobs", "1", "--out", b.string()}));
  ASSERT_EQ(rb.status, 0) << ::testing::PrintToString(rb.err);

  const auto lines = JsonLines(a / "runs.jsonl");
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].at("seed"), 41 + i);
    EXPECT_EQ(lines[i].at("seconds"), 20.0);
    EXPECT_GE(lines[i].at("sceneLoads"), 2) << "the session never reached the game scene";
  }
  // The same seeds give the same lines and samples, one worker or three.
  EXPECT_EQ(Read(a / "runs.jsonl"), Read(b / "runs.jsonl"));
  EXPECT_EQ(Read(a / "series.csv"), Read(b / "series.csv"));

  const auto rows = Lines(Read(a / "series.csv"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0] + "\n", SessionMetrics::SeriesHeader());
  std::vector<std::string> starts;
  for (size_t i = 1; i < rows.size(); ++i) starts.push_back(rows[i].substr(0, rows[i].find(',', 3)));
  EXPECT_EQ(starts,
            (std::vector<std::string>{"41,0", "41,10", "41,20", "42,0", "42,10", "42,20", "43,0", "43,10", "43,20"}));
  EXPECT_EQ(nlohmann::json::parse(Read(a / "batch.json")).at("completed"), 3);
  EXPECT_EQ(Read(a / "failures.jsonl"), "");
  ExpectReportNamesEveryChart(a);
  ExpectNothingLeftOutsideTheOutput();
  // The workers share the city's navigation mesh: one whole file, no temporary left.
  std::vector<std::string> cached;
  for (const auto& e : fs::recursive_directory_iterator(cache())) cached.push_back(e.path().filename().string());
  ASSERT_EQ(cached.size(), 2u) << ::testing::PrintToString(cached);  // the folder and its one mesh
  EXPECT_TRUE(std::any_of(cached.begin(), cached.end(), [](const std::string& n) {
    return n.rfind("navmesh-", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".bin";
  })) << ::testing::PrintToString(cached);

  // Two tunings on the same charts.
  Result rc = Balance({"--compare", a.string(), b.string(), "--out", both.string()});
  ASSERT_EQ(rc.status, 0) << ::testing::PrintToString(rc.err);
  ExpectReportNamesEveryChart(both);
  EXPECT_NE(Read(both / "report.html").find("Balance report: a against b"), std::string::npos);
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  /// Seeds whose worker the test kills while it plays.
  std::set<uint64_t> kill;
  std::set<uint64_t> failed;
  std::set<uint64_t> completed;
  const char* reason;
  /// Text expected among a failed session's last lines ("" for none).
  const char* lastLine;
};

TEST_F(BalanceTest, AFailedSessionIsReportedWithItsSeedAndTheOthersComplete) {
  // A copy of the shipped assets whose menu scene names a component type that does not exist.
  const fs::path assets = root_ / "assets";
  fs::copy(fs::path(GAME_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
  std::string menu = Read(assets / "scenes/Menu.json");
  const size_t at = menu.find("\"type\": \"");
  ASSERT_NE(at, std::string::npos);
  menu.insert(at + 9, "Broken");
  std::ofstream(assets / "scenes/Menu.json") << menu;

  const std::vector<FailureCase> cases = {
      {"killed worker",
       {"--runs", "3", "--jobs", "1", "--seconds", "20", "--seed", "61"},
       {62},
       {62},
       {61, 63},
       "killed by signal 9 (SIGKILL)",
       ""},
      {"bad scene",
       {"--runs", "2", "--jobs", "2", "--seconds", "20", "--seed", "71", "--assets", assets.string()},
       {},
       {71, 72},
       {},
       "exited with status 2",
       "Menu.json"},
      {"timeout",
       {"--runs", "2", "--jobs", "2", "--seconds", "3000", "--seed", "81", "--timeout", "1"},
       {},
       {81, 82},
       {},
       "timed out after 1 s",
       ""},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = root_ / "out";
    fs::remove_all(out);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", out.string()});
    std::set<uint64_t> toKill = c.kill;
    Result r = Balance(args, [&](pid_t balance) {
      for (auto it = toKill.begin(); it != toKill.end();) {
        pid_t worker = WorkerPlaying(balance, *it);
        if (worker > 0 && kill(worker, SIGKILL) == 0)
          it = toKill.erase(it);
        else
          ++it;
      }
    });
    EXPECT_TRUE(toKill.empty()) << "a worker to kill was never seen";
    EXPECT_EQ(r.status, 1) << ::testing::PrintToString(r.err);

    EXPECT_EQ(Seeds(JsonLines(out / "runs.jsonl")), c.completed);
    const auto failures = JsonLines(out / "failures.jsonl");
    EXPECT_EQ(Seeds(failures), c.failed);
    for (const auto& f : failures) {
      EXPECT_EQ(f.at("reason"), c.reason);
      const std::string seedLine = "seed " + std::to_string(f.at("seed").get<uint64_t>()) + ": " + c.reason;
      EXPECT_NE(std::find(r.err.begin(), r.err.end(), seedLine), r.err.end()) << seedLine;
      if (*c.lastLine) {
        EXPECT_NE(f.at("lastLines").dump().find(c.lastLine), std::string::npos) << f.dump();
      }
    }
    const auto batch = nlohmann::json::parse(Read(out / "batch.json"));
    EXPECT_EQ(batch.at("failed"), c.failed.size());
    EXPECT_EQ(batch.at("completed"), c.completed.size());
    ExpectReportNamesEveryChart(out);
    const std::string html = Read(out / "report.html");
    for (uint64_t seed : c.failed)
      EXPECT_NE(html.find("<td class='num'>" + std::to_string(seed) + "</td><td>" + c.reason), std::string::npos)
          << seed;
    ExpectNothingLeftOutsideTheOutput();
  }
}

TEST_F(BalanceTest, ABadOptionOrAnUnwritableFolderIsOneLineAndExitTwo) {
  const std::string out = (root_ / "out").string();
  std::ofstream(root_ / "plain-file") << "x";
  const std::string underFile = (root_ / "plain-file" / "out").string();
  const std::string missing = (root_ / "missing").string();
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--runs", "0", "--out", out}, "--runs"},
      {{"--runs", "2", "--jobs", "0", "--out", out}, "--jobs"},
      {{"--runs", "two", "--out", out}, "--runs"},
      {{"--runs", "2", "--seconds", "-5", "--out", out}, "--seconds"},
      {{"--runs", "2", "--graphics", "7", "--out", out}, "--graphics"},
      {{"--runs", "2", "--frobnicate", "--out", out}, "frobnicate"},
      {{"--runs", "2"}, "--out"},
      {{"--out", out}, "--runs"},
      {{"--runs", "2", "--remote", "ftp://example.invalid/doc", "--out", out}, "--remote"},
      {{"--runs", "2", "--assets", missing, "--out", out}, "--assets"},
      {{"--compare", missing, missing, "--out", out}, "runs.jsonl"},
      {{"--compare", missing, "--out", out}, "--compare"},
      {{"--runs", "2", "--out", underFile}, "cannot write to the output folder"},
  };
  for (const auto& [args, mention] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Result r = Balance(args);
    EXPECT_EQ(r.status, 2);
    ASSERT_EQ(r.err.size(), 1u) << ::testing::PrintToString(r.err);
    EXPECT_EQ(r.err[0].rfind("citygame balance: ", 0), 0u) << r.err[0];
    EXPECT_NE(r.err[0].find(mention), std::string::npos) << r.err[0];
    EXPECT_FALSE(fs::exists(out)) << "written before the options were checked";
  }
  ExpectNothingLeftOutsideTheOutput();
}

}  // namespace
