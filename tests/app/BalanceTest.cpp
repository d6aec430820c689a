// `citygame balance` end to end: the real executable, its worker processes on the shipped
// scenes, and the report script.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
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

// Each name is looked for twice in a report, as a heading and as an image's alt text, so it must
// match the report script's wording to the letter.
const std::vector<std::string> kChartNames = {
    "Money over time",          "Time to finish each story mission",
    "Deaths per story mission", "Ads per simulated hour by kind",
    "Shop purchases by item",   "Sessions reaching each story mission",
};

// Reads to the end of the stream rather than by file size, which also works for /proc files, whose
// size is given as 0. A file that cannot be opened reads as "", the same as an empty one.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The newline that ends the text adds no empty line, but blank lines inside it are kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A blank or malformed line makes parse throw, which fails the test; a missing file gives an empty
// list.
std::vector<nlohmann::json> JsonLines(const fs::path& p) {
  std::vector<nlohmann::json> out;
  for (const std::string& l : Lines(Read(p))) out.push_back(nlohmann::json::parse(l));
  return out;
}

// A set, so the order of the lines does not matter to the comparison and a seed listed twice
// counts once.
std::set<uint64_t> Seeds(const std::vector<nlohmann::json>& lines) {
  std::set<uint64_t> seeds;
  for (const auto& j : lines) seeds.insert(j.at("seed").get<uint64_t>());
  return seeds;
}

/// A folder of its own per test, with the temporary folder the balance run is given.
class BalanceTest : public ::testing::Test {
 protected:
  // The test's name and the pid keep test processes running side by side apart; the removal clears
  // what an earlier process with the same pid may have left. The cache folder is not created here,
  // so finding it later shows that the run made it.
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

  // `status` is the exit code, or 128 plus the signal's number when a signal ended the run; `err`
  // is stderr by line. Stdout is not kept.
  struct Result {
    int status = -1;
    std::vector<std::string> err;
  };

  /// Runs `citygame balance ARGS`; `watch` is called with its pid every few milliseconds while it runs.
  Result Balance(const std::vector<std::string>& args, const std::function<void(pid_t)>& watch = {}) {
    std::vector<std::string> all = {CITYGAME_EXECUTABLE, "balance"};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of `all`, so `all` must be complete before they are taken
    // and must not change until execv.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Directly under root_, outside the folders ExpectNothingLeftOutsideTheOutput walks, so the
    // test's own capture does not count as left behind.
    const std::string errPath = (root_ / "stderr.txt").string();
    const std::string tmpDir = tmp().string(), homeDir = home().string(), cwdDir = cwd().string();
    const std::string dataDir = homeDir + "/.local/share", cacheDir = cache().string();
    pid_t pid = fork();
    if (pid == 0) {
      setenv("TMPDIR", tmpDir.c_str(), 1);
      setenv("HOME", homeDir.c_str(), 1);
      setenv("XDG_DATA_HOME", dataDir.c_str(), 1);
      setenv("XDG_CACHE_HOME", cacheDir.c_str(), 1);
      // _exit rather than exit: the child is a copy of the test process and must not run its exit
      // handlers or flush its buffered output a second time. 126 and 127 follow the shell's
      // convention, and neither is a status these tests expect from the program.
      if (chdir(cwdDir.c_str()) != 0) _exit(126);
      int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      int nul = ::open("/dev/null", O_WRONLY);
      dup2(nul, 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    // With WNOHANG, 0 means the run has not ended yet. Until waitpid collects it the pid stays
    // taken, so `watch` is never handed a number that now belongs to another process.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (watch) watch(pid);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Result r;
    // As a shell reports it: a run killed by SIGKILL (9) gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = Lines(Read(errPath));
    return r;
  }

  /// Nothing of the run is left in the temporary folder, and nothing was written to the home
  /// folder (where the save store lives by default) or the working folder.
  void ExpectNothingLeftOutsideTheOutput() {
    // The walk lists folders as well as files, so even an empty folder left behind fails. The
    // cache folder is not among these, since the navigation mesh is meant to stay there.
    for (const fs::path& dir : {tmp(), home(), cwd()}) {
      std::vector<std::string> left;
      for (const auto& e : fs::recursive_directory_iterator(dir)) left.push_back(e.path().string());
      EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
    }
  }

  // The ASSERT returns from this helper alone; the calling test carries on with its next check.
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
  // The kernel separates the arguments in cmdline with NUL bytes. The one after the number keeps
  // seed 1 from matching a worker given "--seed 12".
  const std::string want = std::string("--seed") + '\0' + std::to_string(seed) + '\0';
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = Read(e.path() / "stat");
    // The line reads "pid (name) state ppid ...", and the name may itself hold spaces or brackets,
    // so the fields are counted from the last ')'. From "812 (citygame) S 790 ..." the text two
    // characters on is "S 790 ...", which gives a ppid of 790.
    const size_t close = stat.rfind(')');
    // A process can end between the listing and the read; its stat then reads as "" and it is
    // passed over.
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent && Read(e.path() / "cmdline").find(want) != std::string::npos) return std::stoi(name);
  }
  return -1;
}

// Plays seeds 41 to 43 twice, with three workers and with one, and compares the output files byte
// for byte; the two folders then serve as the two sides of a comparison report.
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
    // The lines must come in seed order, whichever of the three workers finishes first.
    EXPECT_EQ(lines[i].at("seed"), 41 + i);
    EXPECT_EQ(lines[i].at("seconds"), 20.0);
    EXPECT_GE(lines[i].at("sceneLoads"), 2) << "the session never reached the game scene";
  }
  // The same seeds give the same lines and samples, one worker or three.
  EXPECT_EQ(Read(a / "runs.jsonl"), Read(b / "runs.jsonl"));
  EXPECT_EQ(Read(a / "series.csv"), Read(b / "series.csv"));

  const auto rows = Lines(Read(a / "series.csv"));
  ASSERT_FALSE(rows.empty());
  // Lines() took the newline off, and the header has one.
  EXPECT_EQ(rows[0] + "\n", SessionMetrics::SeriesHeader());
  std::vector<std::string> starts;
  // Keeps the first two fields, the seed and the time. The seeds here have two digits, so their
  // comma is at index 2 and a search from 3 finds the one after the time: "41,10,..." is cut at 5
  // to "41,10". Seeds of another length would need another start.
  for (size_t i = 1; i < rows.size(); ++i) starts.push_back(rows[i].substr(0, rows[i].find(',', 3)));
  // Twenty seconds give three samples a seed, at 0, 10 and 20: both ends are included.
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
  // The title takes its labels from the names of the two folders, so renaming them above changes
  // this text.
  EXPECT_NE(Read(both / "report.html").find("Balance report: a against b"), std::string::npos);
}

// One batch with sessions that do not finish. `failed` and `completed` together name every seed of
// the batch, and `reason` is compared whole with what failures.jsonl, stderr and the report say.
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
  // The search text is 9 characters long, so at + 9 is where the type's name begins, and the
  // insert turns a name X into BrokenX. It relies on the file having one space after the colon.
  const size_t at = menu.find("\"type\": \"");
  ASSERT_NE(at, std::string::npos);
  menu.insert(at + 9, "Broken");
  // The unnamed stream closes at the end of the statement, so the scene is fully on disk before a
  // run copies or reads it.
  std::ofstream(assets / "scenes/Menu.json") << menu;

  // The killed case has one job, so seed 63 completing shows that the batch goes on after losing
  // 62. The timeout case asks for 3000 simulated seconds under a limit of 1, so neither session
  // can finish.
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
    // A copy, because the callback strikes off each seed once its worker is killed, while c.kill
    // stays as the table gives it.
    std::set<uint64_t> toKill = c.kill;
    Result r = Balance(args, [&](pid_t balance) {
      // Called every few milliseconds. A seed stays in the set until a signal has reached its
      // worker, so one that has not started yet is looked for again on the next call.
      for (auto it = toKill.begin(); it != toKill.end();) {
        pid_t worker = WorkerPlaying(balance, *it);
        if (worker > 0 && kill(worker, SIGKILL) == 0)
          it = toKill.erase(it);
        else
          ++it;
      }
    });
    // Without this, a worker that finished before it was noticed would show up only as a puzzling
    // mismatch in the seeds below.
    EXPECT_TRUE(toKill.empty()) << "a worker to kill was never seen";
    // 1 means the batch ran but sessions failed; refused options give 2.
    EXPECT_EQ(r.status, 1) << ::testing::PrintToString(r.err);

    EXPECT_EQ(Seeds(JsonLines(out / "runs.jsonl")), c.completed);
    const auto failures = JsonLines(out / "failures.jsonl");
    EXPECT_EQ(Seeds(failures), c.failed);
    for (const auto& f : failures) {
      EXPECT_EQ(f.at("reason"), c.reason);
      const std::string seedLine = "seed " + std::to_string(f.at("seed").get<uint64_t>()) + ": " + c.reason;
      // The whole line has to match, for example "seed 62: killed by signal 9 (SIGKILL)".
      EXPECT_NE(std::find(r.err.begin(), r.err.end(), seedLine), r.err.end()) << seedLine;
      // The field is searched in its JSON text, so the expected words may be in any of the last
      // lines.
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

// Each case must be refused before anything is written: exit status 2, and a single line on stderr
// that mentions what was wrong.
TEST_F(BalanceTest, ABadOptionOrAnUnwritableFolderIsOneLineAndExitTwo) {
  const std::string out = (root_ / "out").string();
  // A regular file where a folder is needed: creating "out" beneath it fails even for root, whom
  // permission bits would not stop.
  std::ofstream(root_ / "plain-file") << "x";
  const std::string underFile = (root_ / "plain-file" / "out").string();
  const std::string missing = (root_ / "missing").string();
  // Arguments, then text the one error line must contain. The largest seed, 18446744073709551615,
  // is the top of uint64_t: it is valid for one run, but with two the second seed would pass it,
  // so the sum has to be checked as well as the value.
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
      // The same checks as the game's own command line, with bounds a person can read.
      {{"--runs", "1000000000", "--out", out}, "--runs 1000000000: not a whole number from 1 to 100000"},
      {{"--runs", "2", "--seconds", "nan", "--out", out}, "--seconds nan: not a number of seconds"},
      {{"--runs", "2", "--seconds", "1e12", "--out", out}, "--seconds 1e12: longer than the limit"},
      {{"--runs", "2", "--seconds", "0.001", "--out", out}, "--seconds 0.001: shorter than one frame"},
      {{"--runs", "2", "--timeout", "nan", "--out", out}, "--timeout nan: not a number of seconds"},
      {{"--runs", "2", "--seed", "-1", "--out", out}, "--seed -1: not a whole number"},
      {{"--runs", "2", "--seed", "18446744073709551615", "--out", out}, "would pass 18446744073709551615"},
      {{"--runs", "2", "--remote", "http://", "--out", out}, "--remote http://: not an http or https address"},
      {{"--runs", "2", "--remote", "", "--out", out}, "--remote: an empty value"},
      {{"--runs", "2", "--out", ""}, "--out: an empty value"},
      {{"--runs", "", "--out", out}, "--runs: an empty value"},
      {{"--runs", "2", "--jobs", "99999999999999999999", "--out", out}, "--jobs 99999999999999999999: not a whole number"},
      // A cluster's names reach sbatch's command line; a batch to resume or gather must be one.
      {{"--runs", "2", "--slurm", "--partition", "batch;reboot", "--out", out}, "--partition batch;reboot: not a Slurm name"},
      {{"--runs", "2", "--slurm", "--account", "", "--out", out}, "--account: an empty value"},
      {{"--runs", "2", "--account", "lab", "--out", out}, "--account: an option of --slurm"},
      {{"--compare", missing, missing, "--slurm", "--out", out}, "takes no --slurm"},
      {{"--resume", missing}, "holds no Slurm batch"},
      {{"--gather", out}, "holds no Slurm batch"},
  };
  for (const auto& [args, mention] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Result r = Balance(args);
    EXPECT_EQ(r.status, 2);
    ASSERT_EQ(r.err.size(), 1u) << ::testing::PrintToString(r.err);
    EXPECT_EQ(r.err[0].rfind("citygame balance: ", 0), 0u) << r.err[0];
    EXPECT_NE(r.err[0].find(mention), std::string::npos) << r.err[0];
    // A limit such as the largest double, written out in full, runs to over 300 digits.
    EXPECT_LT(r.err[0].size(), 200u) << "a bound nobody can read";
    // No case removes this folder, so one that wrote it would fail the cases after it too.
    EXPECT_FALSE(fs::exists(out)) << "written before the options were checked";
  }
  ExpectNothingLeftOutsideTheOutput();
}

// The bound on --runs is the one --help states.
TEST_F(BalanceTest, HelpStatesTheBoundOnRuns) {
  const fs::path out = root_ / "help.txt";
  // Goes through the shell because the help is wanted from stdout, which Balance() sends to
  // /dev/null.
  const std::string cmd = std::string(CITYGAME_EXECUTABLE) + " balance --help >" + out.string() + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_NE(Read(out).find("(1 to 100000)"), std::string::npos) << Read(out);
}

// An earlier batch is never replaced silently; a run folder the report cannot read is named
// with its file and line, not a traceback.
TEST_F(BalanceTest, AnEarlierBatchNeedsForceAndACorruptRunFileIsNamedWithItsLine) {
  // The first half runs into one folder three times: fresh, again without --force (refused, file
  // unchanged), and with it (replaced). The second half compares that good folder with one whose
  // runs.jsonl is damaged in a different way each time.
  const fs::path a = root_ / "a";
  Result first = Balance({"--runs", "1", "--seconds", "5", "--out", a.string()});
  ASSERT_EQ(first.status, 0) << ::testing::PrintToString(first.err);
  const std::string runs = Read(a / "runs.jsonl");

  Result again = Balance({"--runs", "1", "--seconds", "5", "--seed", "2", "--out", a.string()});
  EXPECT_EQ(again.status, 2);
  ASSERT_EQ(again.err.size(), 1u) << ::testing::PrintToString(again.err);
  EXPECT_NE(again.err[0].find("holds an earlier batch (runs.jsonl); --force replaces it"), std::string::npos)
      << again.err[0];
  EXPECT_EQ(Read(a / "runs.jsonl"), runs) << "replaced without --force";
  Result forced = Balance({"--runs", "1", "--seconds", "5", "--seed", "2", "--out", a.string(), "--force"});
  EXPECT_EQ(forced.status, 0) << ::testing::PrintToString(forced.err);
  // The forced run has another seed than the first, so a replaced file cannot have the same
  // contents.
  EXPECT_NE(Read(a / "runs.jsonl"), runs);

  const std::string good = Read(a / "runs.jsonl");
  // Returns the good line with one field changed. JSON has no NaN and the library would write null
  // for it, so for `raw` a nine-digit placeholder is stored and then swapped for the raw text in
  // the output; `value` is ignored in that case. Parsing `good` as one document works because the
  // batch had a single run.
  auto edited = [&](const char* field, const nlohmann::json& value, const char* raw = nullptr) {
    nlohmann::json j = nlohmann::json::parse(good);
    j[field] = raw ? nlohmann::json(123456789) : value;
    std::string text = j.dump();
    if (raw) text.replace(text.find("123456789"), 9, raw);
    return text + "\n";
  };
  struct Case {
    const char* name;
    std::string runs;
    // Matched as a prefix, so the script may add details after it.
    std::string line;  // the line the report script prints
  };
  const std::string file = (root_ / "bad" / "runs.jsonl").string();
  // The number after the file name is the line's position from 1, blank lines included:
  // "\n\nhello\n" fails at 3, and a good line followed by half of one fails at 2. The removed
  // field is the first in the line, cut from the brace to the first comma, and so is `seed`.
  // Python's json module accepts NaN by default, so refusing it takes a check of its own in the
  // script.
  const std::vector<Case> cases = {
      {"cut short", good + good.substr(0, good.size() / 2) + "\n", file + ":2: not a JSON line"},
      {"not JSON", "\n\nhello\n", file + ":3: not a JSON line"},
      {"a field edited to text", edited("seconds", "x"), file + ":1: 'seconds' is missing or not a finite number"},
      {"a field removed", good.substr(0, good.find('{') + 1) + good.substr(good.find(',') + 1),
       file + ":1: 'seed' is missing or not a finite number"},
      {"NaN", edited("money", nullptr, "NaN"), file + ":1: not a JSON line"},
      {"a mission edited", edited("storyMissions", nlohmann::json::array({{{"mission", 1}}})),
       file + ":1: storyMissions[0].'took' is missing"},
      {"a list", "[1, 2]\n", file + ":1: not a JSON object"},
      {"not UTF-8", "\xff\xfe\n", file + ":1: not UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "bad");
    fs::create_directories(root_ / "bad");
    std::ofstream(root_ / "bad" / "runs.jsonl", std::ios::binary) << c.runs;
    const fs::path both = root_ / "both";
    fs::remove_all(both);
    Result r = Balance({"--compare", a.string(), (root_ / "bad").string(), "--out", both.string()});
    // The options were fine and the data was not, so this is 1 and not the 2 of a refused command
    // line.
    EXPECT_EQ(r.status, 1);
    const std::string err = ::testing::PrintToString(r.err);
    EXPECT_EQ(err.find("Traceback"), std::string::npos) << err;
    const bool named = std::any_of(r.err.begin(), r.err.end(), [&](const std::string& l) {
      return l.rfind("balance_report.py: " + c.line, 0) == 0;
    });
    EXPECT_TRUE(named) << err;
    // A comparison that cannot be made must not leave a report that looks finished.
    EXPECT_FALSE(fs::exists(both / "report.html"));
  }
}

// Workers die with their runner, however it ends, and its temporary folder does not outlive it.
TEST_F(BalanceTest, WorkersDieWithTheRunnerAndItsTemporaryFolderGoes) {
  // Orphaned workers become this process's children, so how each ended can be seen.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // A signal sent to the runner in mid-batch, and how the runner should end.
  struct Case {
    int signal;
    int status;  // the runner's exit status; -1: killed by the signal
  };
  // The runner can catch SIGHUP and SIGTERM and then exits with 130 itself. SIGKILL cannot be
  // caught, so there the workers have to die without any help from it.
  for (const Case& c : {Case{SIGHUP, 130}, Case{SIGTERM, 130}, Case{SIGKILL, -1}}) {
    SCOPED_TRACE(sigabbrev_np(c.signal));
    // Gathered over many calls, since the two workers need not both be visible at the first look;
    // a set, since each is seen again and again.
    std::set<pid_t> workers;
    bool sent = false;
    Result r = Balance({"--runs", "4", "--jobs", "2", "--seconds", "3000", "--out", (root_ / "out").string()},
                       [&](pid_t balance) {
                         // The callback goes on being called until the runner has ended, but the
                         // signal is sent once.
                         if (sent) return;
                         // No --seed is given, so the two jobs are expected to begin with seeds 1
                         // and 2.
                         for (uint64_t seed : {1, 2})
                           if (pid_t w = WorkerPlaying(balance, seed); w > 0) workers.insert(w);
                         if (workers.size() < 2) return;
                         kill(balance, c.signal);
                         sent = true;
                       });
    ASSERT_TRUE(sent);
    // For SIGKILL this is 128 + 9 = 137, as Balance() encodes it.
    EXPECT_EQ(r.status, c.status < 0 ? 128 + c.signal : c.status) << ::testing::PrintToString(r.err);
    // Every worker ended by a signal, not by playing on to its end.
    for (pid_t w : workers) {
      int status = 0;
      // An orphaned worker is now this process's child, so the wait collects it and shows how it
      // ended. One the runner had already reaped gives -1 and ECHILD.
      const pid_t got = waitpid(w, &status, 0);
      if (got == w) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "worker " << w << " played on";
      } else {
        EXPECT_EQ(errno, ECHILD) << "the runner reaped it: it ended with the runner";
        // The number may since have gone to some other process, so its mere existence proves
        // nothing; it must not be a process started with --headless.
        EXPECT_FALSE(fs::exists("/proc/" + std::to_string(w) + "/cmdline") &&
                     Read("/proc/" + std::to_string(w) + "/cmdline").find("--headless") != std::string::npos);
      }
    }
    // A runner killed outright has no chance to clear its temporary folder; that is checked after
    // the next run, below.
    if (c.status >= 0) ExpectNothingLeftOutsideTheOutput();
  }
  // The setting belongs to the whole process and would otherwise carry over into the tests that
  // follow.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
  // The next runner removes what the killed one left.
  Result next = Balance({"--runs", "1", "--seconds", "1", "--out", (root_ / "next").string()});
  EXPECT_EQ(next.status, 0) << ::testing::PrintToString(next.err);
  // Covers the SIGKILL case as well: the temporary folder is the same for every run of this test,
  // so what the killed runner left must be gone by now.
  ExpectNothingLeftOutsideTheOutput();
}

}  // namespace
