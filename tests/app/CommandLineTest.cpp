// The built executable as a careless or hostile user runs it: every bad command line is one
// line on standard error and exit status 2 (never a crash, never a moved folder), and a good
// one prints the report the README promises.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;  // exit status; -1 when killed by a signal
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("citygame-cli-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  /// Runs the headless game in the scratch folder with a store there unless the arguments
  /// name one.
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    std::string cmd = "cd " + Quote(dir_.string()) + " && XDG_DATA_HOME=" + Quote((dir_ / "xdg").string()) + " " +
                      Quote(CITYGAME_EXECUTABLE) + " --headless";
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " <" + Quote(input) + " >" + Quote((dir_ / "stdout").string()) + " 2>" + Quote((dir_ / "stderr").string());
    const int raw = std::system(cmd.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(dir_ / "stdout");
    o.err = Slurp(dir_ / "stderr");
    return o;
  }

  fs::path dir_;
};

TEST_F(CommandLineTest, EveryBadCommandLineIsOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string line;  // a part of the one line on standard error
  };
  fs::create_directory(dir_ / "folder");
  std::ofstream(dir_ / "file") << "x";
  std::vector<Case> cases = {
      {{"--seconds", "nan"}, "--seconds nan: not a number"},
      {{"--seconds", "inf"}, "--seconds inf: not a number"},
      {{"--seconds", "12s"}, "--seconds 12s: not a number"},
      {{"--seconds", "1e300"}, "longer than the limit"},
      {{"--seconds", "0.001"}, "shorter than one frame"},
      {{"--seconds", "-5"}, "shorter than one frame"},
      {{"--seconds"}, "--seconds"},
      {{"--seed", "-1"}, "--seed -1: not a whole number"},
      {{"--seed", "18446744073709551616"}, "--seed 18446744073709551616: not a whole number"},
      {{"--seed", "1.5"}, "--seed 1.5"},
      {{"--graphics", "7"}, "--graphics"},
      {{"--graphics", "high"}, "--graphics"},
      {{"--no-such-option"}, "--no-such-option"},
      {{"stray"}, "stray"},
      {{"--store", "a.db", "--data-dir", "d"}, "excludes"},
      {{"--data-dir", "file"}, "--data-dir file: a file, not a folder"},
      {{"--data-dir", "/proc/self/no/such"}, "--data-dir /proc/self/no/such: cannot create it"},
      {{"--record", "no/such/folder/run.jsonl"}, "--record no/such/folder/run.jsonl: the folder no/such/folder does not exist"},
      {{"--record", "folder"}, "--record folder: a folder"},
      {{"--replay", "folder"}, "--replay folder: a folder"},
      {{"--replay", "missing.jsonl"}, "--replay missing.jsonl: no such file"},
      {{"--replay", "file"}, "file"},  // not a recording: the loader names the file and line
      {{"--store", "folder"}, "save store folder: a folder"},
      {{"--remote", "file:///etc/passwd"}, "--remote file:///etc/passwd: not an http or https address"},
      {{"--remote", "ftp://127.0.0.1/x"}, "not an http or https address"},
      {{"--remote", "http://"}, "not an http or https address"},
      {{"--remote-file", "folder"}, "--remote-file folder: a folder"},
      {{"--remote-file", "missing.json"}, "--remote-file missing.json: no such file"},
      {{"--record", "/proc/version"}, "--record /proc/version: a file of the system"},
      {{"--metrics", "/dev/full"}, "--metrics /dev/full: a device"},
      {{"--replay", "/proc/self/status"}, "--replay /proc/self/status: a file of the system"},
      {{"--record", "new\nline/run.jsonl"}, "--record new\\nline/run.jsonl: the folder"},
  };
  // An empty value is a bad option, never the default it would otherwise fall back to.
  for (const char* option : {"--seconds", "--seed", "--data-dir", "--store", "--assets", "--remote", "--remote-file",
                             "--record", "--replay", "--metrics", "--series"})
    cases.push_back({{option, ""}, std::string(option) + ": an empty value"});
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  // Nothing the user named was moved or replaced.
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_EQ(Slurp(dir_ / "file"), "x");
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

// A store path naming what is not a store file stops a run from the command line; the
// folder (or what a link points to) is never renamed aside.
TEST_F(CommandLineTest, AStorePathThatIsNotAFileIsRefusedAndLeftWhereItIs) {
  fs::create_directory(dir_ / "Documents");
  std::ofstream(dir_ / "Documents" / "letter.txt") << "keep me";
  fs::create_directory_symlink(dir_ / "Documents", dir_ / "link");
  fs::create_directory(dir_ / "data");
  fs::create_directory(dir_ / "data" / "prefs.db");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"--store", "Documents"}, "save store Documents: a folder"},
      {{"--store", "link"}, "save store link: a folder"},
      {{"--store", "/dev/null"}, "save store /dev/null: a device"},
      {{"--data-dir", "data"}, "save store data/prefs.db: a folder"},
      // What /dev/stdin leads to is a regular file here, reached through /proc.
      {{"--store", "/dev/stdin"}, "save store /dev/stdin: a file of the system"},
      {{"--store", "stdin-link"}, "save store stdin-link: a file of the system"},
  };
  std::ofstream(dir_ / "input.db") << "not a store, the user's file";
  fs::create_symlink("/dev/stdin", dir_ / "stdin-link");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Outcome o = Run(c.args, (dir_ / "input.db").string());
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
  }
  EXPECT_EQ(Slurp(dir_ / "Documents" / "letter.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::is_directory(dir_ / "data" / "prefs.db"));
  EXPECT_EQ(Slurp(dir_ / "input.db"), "not a store, the user's file");
  EXPECT_TRUE(fs::is_symlink(dir_ / "stdin-link"));
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
}

// Another application's SQLite file is not a store of ours: refused naming its tables, and
// never changed (no table added, no WAL mode, nothing beside it).
TEST_F(CommandLineTest, AnotherApplicationsDatabaseIsRefusedAndLeftAsItWas) {
  const fs::path other = dir_ / "contacts.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE people(name TEXT); INSERT INTO people VALUES('Ada');"
                             "CREATE TABLE prefs(key TEXT NOT NULL PRIMARY KEY COLLATE BINARY, value INTEGER) WITHOUT ROWID",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::string before = Slurp(other);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--store", "contacts.db"},
                                               {"--store", other.string(), "--seconds", "1"}}) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find("a database of another application (it holds \"people\")"), std::string::npos) << o.err;
  }
  EXPECT_TRUE(Slurp(other) == before) << "the database was changed";
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().starts_with("contacts.db")) beside.push_back(e.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"contacts.db"});
}

// A replay plays the recorded run or none: another seed, other options or a store that holds
// other values is refused up front with one line naming what differs.
TEST_F(CommandLineTest, AReplayUnderAnotherRunIsRefusedNamingWhatDiffers) {
  const Outcome recorded = Run({"--seconds", "3", "--seed", "5", "--data-dir", "a", "--record", "run.jsonl"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  struct Case {
    std::vector<std::string> args;
    std::string line;  // "" when it replays
  };
  const std::vector<Case> cases = {
      {{"--seconds", "3", "--seed", "6", "--data-dir", "b"}, "seed 5, this run 6"},
      {{"--seconds", "4", "--seed", "5", "--data-dir", "c"}, "seconds 3, this run 4"},
      {{"--seconds", "3", "--seed", "5", "--data-dir", "d", "--remote-file", std::string(GAME_SOURCE_DIR) + "/assets/remote/config.json"},
       "remote document (the shipped one), this run \"file:"},
      {{"--seconds", "3", "--seed", "5", "--data-dir", "a"}, "the save store holds other values"},
      {{"--seconds", "3", "--seed", "5", "--data-dir", "e"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--replay", "run.jsonl"});
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome o = Run(args);
    if (c.line.empty()) {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.out.substr(0, o.out.find("Performance")), recorded.out.substr(0, recorded.out.find("Performance")))
          << "the replay plays the recorded run";
    } else {
      EXPECT_EQ(o.status, 2) << o.err;
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
      EXPECT_NE(o.err.find("--replay run.jsonl: recorded under another run: " ), std::string::npos) << o.err;
      EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
      EXPECT_EQ(o.out, "");
    }
  }
}

// --quiet drops the line per event but keeps the report and the performance section, which
// names the slowest frame and the frames over budget.
TEST_F(CommandLineTest, QuietPrintsTheReportWithoutEventLines) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "verbose");
    std::vector<std::string> args = {"--seconds", "1", "--store", "s.db"};
    if (quiet) args.push_back("--quiet");
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Report\n  money: "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("frames simulated: 60"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Performance\n"), std::string::npos);
    EXPECT_NE(o.out.find("  slowest frame: "), std::string::npos);
    EXPECT_NE(o.out.find(", frames over 16.7 ms: "), std::string::npos);
    EXPECT_EQ(o.out.find("opened the menu") != std::string::npos, !quiet) << o.out;
  }
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// What the game handles still reaches the user: warnings go to standard error in every mode,
// a failed document download with its address and reason.
TEST_F(CommandLineTest, WarningsReachStandardErrorInEveryMode) {
  ASSERT_EQ(Run({"--seconds", "1", "--store", "s.db"}).status, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "s.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "INSERT OR REPLACE INTO prefs(key, value) VALUES('Money', 'lots')", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::string remote = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/config.json";
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "verbose");
    std::vector<std::string> args = {"--seconds", "3", "--store", "s.db", "--remote", remote};
    if (quiet) args.push_back("--quiet");
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("[warning] The remote document \"" + remote + "\" could not be downloaded: "), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("the value under \"Money\" is not a 32-bit integer"), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("[warning]"), std::string::npos) << "the report stays the report";
  }
}

}  // namespace
