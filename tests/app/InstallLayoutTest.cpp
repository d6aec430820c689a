// The executable as installed or moved: it finds its data beside itself, from any working
// folder, and nowhere else; and its manual page lists the options its --help does.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct Ran {
  int status = -1;
  std::string out;
};

// Runs a shell command line, standard error folded into standard output.
Ran Shell(const std::string& command) {
  Ran r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Every long option a CLI11 help text lists (lines that start with an option).
std::set<std::string> HelpOptions(const std::string& help) {
  std::set<std::string> names;
  std::istringstream in(help);
  const std::regex optionLine(R"(^\s+(-\w,)?(--[a-z][a-z-]*))");
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, m, optionLine)) names.insert(m[2]);
  return names;
}

// The long options of the entries (.TP) of one section (.SH NAME) of a man page.
std::set<std::string> ManOptions(const std::string& page, const std::string& section) {
  std::set<std::string> names;
  std::istringstream in(page);
  bool inSection = false, entry = false;
  const std::regex option(R"(\\-\\-[a-z][a-z\\-]*)");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0) inSection = line == ".SH " + section;
    if (!inSection) continue;
    if (entry)
      for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it)
        names.insert(std::regex_replace(it->str(), std::regex(R"(\\-)"), "-"));
    entry = line == ".TP";
  }
  return names;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class InstallLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Beside the build, so the executable can be hard-linked rather than copied.
    root_ = fs::path(CITYGAME_EXECUTABLE).parent_path() / ("install-layout-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "elsewhere");
  }
  void TearDown() override { fs::remove_all(root_); }

  /// Puts the game's executable at `relative` under the scratch folder.
  fs::path PlaceExecutable(const std::string& relative) {
    const fs::path to = root_ / relative;
    fs::create_directories(to.parent_path());
    std::error_code ec;
    fs::create_hard_link(CITYGAME_EXECUTABLE, to, ec);
    if (ec) fs::copy_file(CITYGAME_EXECUTABLE, to);
    return to;
  }

  /// Plays a short headless session with `exe` from an unrelated folder.
  Ran Play(const fs::path& exe, const std::string& extra = "") {
    return Shell("cd " + Quote((root_ / "elsewhere").string()) + " && XDG_DATA_HOME=" + Quote((root_ / "xdg").string()) +
                 " " + Quote(exe.string()) + " --headless --seconds 2 --quiet " + extra);
  }

  fs::path root_;
};

TEST_F(InstallLayoutTest, TheDataIsFoundBesideTheExecutableFromAnyFolderAndNowhereElse) {
  const fs::path assets = fs::path(GAME_SOURCE_DIR) / "assets";
  struct Case {
    const char* name;
    const char* executable;  // where the executable is put
    const char* dataPrefix;  // share/citygame/assets is made under this ("" for none)
    const char* startedAs;   // a symlink the game is started through ("" for the file itself)
    bool assetsOption;       // --assets names the shipped assets
    int status;
    const char* says;  // a part of the output
  };
  const Case cases[] = {
      {"installed in bin", "usr/bin/citygame", "usr", "", false, 0, "frames simulated: 120"},
      {"installed in games", "deb/usr/games/citygame", "deb/usr", "", false, 0, "frames simulated: 120"},
      {"started through a symlink", "opt/game/bin/citygame", "opt/game", "link/citygame", false, 0,
       "frames simulated: 120"},
      {"no data beside it", "lone/bin/citygame", "", "", false, 2, "lone/share/citygame; name the assets folder with --assets DIR"},
      {"no data beside it, --assets", "lone2/bin/citygame", "", "", true, 0, "frames simulated: 120"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path exe = PlaceExecutable(c.executable);
    if (*c.dataPrefix) {
      fs::create_directories(root_ / c.dataPrefix / "share/citygame");
      fs::create_directory_symlink(assets, root_ / c.dataPrefix / "share/citygame/assets");
    }
    fs::path start = exe;
    if (*c.startedAs) {
      start = root_ / c.startedAs;
      fs::create_directories(start.parent_path());
      fs::create_symlink(exe, start);
    }
    const Ran r = Play(start, c.assetsOption ? "--assets " + Quote(assets.string()) : "");
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

TEST_F(InstallLayoutTest, TheBuildFolderHoldsTheInstalledLayout) {
  // The build's own executable finds the source tree's data through the build folder's links.
  const Ran r = Play(CITYGAME_EXECUTABLE);
  EXPECT_EQ(r.status, 0) << r.out;
  const fs::path data = fs::path(CITYGAME_EXECUTABLE).parent_path().parent_path() / "share/citygame";
  EXPECT_EQ(fs::canonical(data / "assets"), fs::canonical(fs::path(GAME_SOURCE_DIR) / "assets"));
  EXPECT_TRUE(fs::is_regular_file(data / "scripts/balance_report.py"));
}

TEST(ManPage, ListsTheOptionsOfHelpAndTheVersion) {
  const std::string page = Slurp(fs::path(GAME_SOURCE_DIR) / "docs/man/citygame.6");
  ASSERT_FALSE(page.empty());
  struct Case {
    const char* command;
    const char* section;
  };
  for (const Case& c : {Case{"--help", "OPTIONS"}, Case{"balance --help", "BALANCE"}}) {
    SCOPED_TRACE(c.command);
    const Ran help = Shell(Quote(CITYGAME_EXECUTABLE) + " " + c.command);
    ASSERT_EQ(help.status, 0) << help.out;
    const std::set<std::string> fromHelp = HelpOptions(help.out);
    EXPECT_GT(fromHelp.size(), 5u) << help.out;
    EXPECT_EQ(ManOptions(page, c.section), fromHelp);
  }
  const Ran version = Shell(Quote(CITYGAME_EXECUTABLE) + " --version");
  EXPECT_EQ(version.status, 0);
  ASSERT_EQ(version.out.rfind("citygame ", 0), 0u) << version.out;
  const std::string number = version.out.substr(9, version.out.find('\n') - 9);
  EXPECT_NE(page.find(".TH CITYGAME 6 "), std::string::npos);
  EXPECT_NE(page.find("\"citygame " + number + "\""), std::string::npos) << "the man page's title names another version";
}

TEST(Help, DescribesTheWindowTheHeadlessSessionAndTheBalanceCommand) {
  const Ran help = Shell(Quote(CITYGAME_EXECUTABLE) + " --help");
  ASSERT_EQ(help.status, 0);
  for (const char* part : {"window", "--headless", "headless session", "balance", "citygame balance --help", "--assets"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
}

}  // namespace
