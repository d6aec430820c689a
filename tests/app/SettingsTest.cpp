// The settings file: a rebinding and the other settings survive a restart, unknown keys and
// bad values are passed over, a damaged file is set aside with a warning, and a key press
// becomes the game key of the action bound to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#include "app/Settings.h"
#include "app/WindowState.h"
#include "platform/input/Input.h"
#include "runtime/LogCapture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("settings_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    file = folder / "settings.json";
  }
  void TearDown() override { fs::remove_all(folder); }
  void Write(const std::string& text) { std::ofstream(file) << text; }
  fs::path folder, file;
};

TEST_F(SettingsTest, ARebindingAndTheOtherSettingsSurviveARestart) {
  Settings s;
  s.Rebind("jump", KeyCode::J);
  s.Rebind("fire", KeyCode::Space);  // Space was jump's: jump keeps J, nothing is bound twice
  s.mouseSensitivity = 2.5f;
  s.stickSensitivity = 0.4f;
  s.invertY = true;
  s.musicVolume = 0.25f;
  ASSERT_TRUE(s.Save(file));

  Settings back = Settings::Load(file);
  EXPECT_EQ(back.Find("jump")->key, KeyCode::J);
  EXPECT_EQ(back.Find("fire")->key, KeyCode::Space);
  EXPECT_EQ(back.Find("walk") , nullptr);
  EXPECT_EQ(back.Find("forward")->key, KeyCode::W);
  EXPECT_FLOAT_EQ(back.mouseSensitivity, 2.5f);
  EXPECT_FLOAT_EQ(back.stickSensitivity, 0.4f);
  EXPECT_TRUE(back.invertY);
  EXPECT_FLOAT_EQ(back.musicVolume, 0.25f);
}

TEST_F(SettingsTest, RebindingSwapsKeysAndPressesBecomeTheActionsGameKeys) {
  Settings s;
  s.Rebind("jump", KeyCode::J);
  s.Rebind("fire", KeyCode::F);  // F was get in / out's key: that action takes fire's old key
  struct Case {
    int pressed;
    int gameKey;
  } cases[] = {
      {KeyCode::J, KeyCode::Space},            // jump's new key raises the key the rules read for a jump
      {KeyCode::Space, 0},                     // the old jump key does nothing now
      {KeyCode::F, KeyCode::LeftControl},      // fire
      {KeyCode::LeftControl, KeyCode::F},      // get in / out moved to fire's old key
      {KeyCode::W, KeyCode::W},                // untouched bindings pass through
      {KeyCode::K, KeyCode::K},                // unbound keys too
      {KeyCode::Escape, 0},                    // pause presses a control, not a key
  };
  for (const Case& c : cases) EXPECT_EQ(s.GameKeyFor(c.pressed), c.gameKey) << KeyName(c.pressed);
  std::vector<int> keys;
  for (const KeyBinding& b : s.bindings) keys.push_back(b.key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a key is bound twice";
}

TEST_F(SettingsTest, UnknownKeysAndBadValuesKeepTheDefaults) {
  Write(R"({"mouseSensitivity": "fast", "stickSensitivity": 0, "invertY": true, "musicVolume": 7, "futureOption": [1, 2],
            "bindings": {"jump": "J", "teleport": "X", "fire": "NoSuchKey", "run": 3}})");
  LogCapture log;
  Settings s = Settings::Load(file);
  Settings defaults;
  EXPECT_FLOAT_EQ(s.mouseSensitivity, defaults.mouseSensitivity);
  EXPECT_FLOAT_EQ(s.stickSensitivity, defaults.stickSensitivity);
  EXPECT_FLOAT_EQ(s.musicVolume, defaults.musicVolume);
  EXPECT_TRUE(s.invertY);
  EXPECT_EQ(s.Find("jump")->key, KeyCode::J);
  EXPECT_EQ(s.Find("fire")->key, KeyCode::LeftControl);
  EXPECT_EQ(s.Find("run")->key, KeyCode::LeftShift);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(SettingsTest, ADamagedFileIsSetAsideWithAWarningAndTheDefaultsUsed) {
  for (const char* damaged : {"{\"invertY\": tru", "[1, 2, 3]", "\x01\x02garbage"}) {
    SCOPED_TRACE(damaged);
    Write(damaged);
    LogCapture log;
    Settings s = Settings::Load(file);
    EXPECT_FALSE(s.invertY);
    EXPECT_EQ(s.Find("jump")->key, KeyCode::Space);
    EXPECT_FALSE(fs::exists(file));
    size_t aside = 0;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().starts_with("settings.json.damaged-")) ++aside, fs::remove(e.path());
    EXPECT_EQ(aside, 1u);
    std::vector<std::string> warnings = log.Messages(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("damaged"), std::string::npos) << warnings[0];
  }
}

TEST(KeyNames, EveryBoundKeyNameReadsBackAsItsKey) {
  for (const KeyBinding& b : Settings::DefaultBindings()) EXPECT_EQ(KeyFromName(KeyName(b.key)), b.key) << b.action;
  for (int k : {int(KeyCode::Digit7), int(KeyCode::RightArrow), int(KeyCode::Return)}) EXPECT_EQ(KeyFromName(KeyName(k)), k);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window's files as a careless or hostile user leaves them: only a regular file is read,
// written or set aside; nothing blocks, nothing overflows.

namespace hostile {

enum class Expect { Defaults, SetAside, LeftAlone };

struct HostileCase {
  const char* name;
  /// Puts something at `file` (`folder` is a scratch folder beside it).
  std::function<void(const fs::path& folder, const fs::path& file)> make;
  Expect expect;
  /// A part of the one warning ("" for none).
  const char* warning;
};

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A character device like /dev/null (needs root; otherwise a link to /dev/null).
void MakeDevice(const fs::path& p) {
  if (mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) fs::create_symlink("/dev/null", p);
}

// The cases every file beside the store meets; `damaged` is a text its reader refuses.
std::vector<HostileCase> CommonCases(const std::string& damaged) {
  return {
      {"folder", [](auto&, auto& f) { fs::create_directory(f), WriteText(f / "inside", "kept"); }, Expect::LeftAlone,
       "a folder"},
      {"pipe", [](auto&, auto& f) { mkfifo(f.c_str(), 0600); }, Expect::LeftAlone, "a pipe"},
      {"device", [](auto&, auto& f) { MakeDevice(f); }, Expect::LeftAlone, "a device"},
      {"link to a folder",
       [](auto& d, auto& f) { fs::create_directory(d / "docs"), fs::create_directory_symlink(d / "docs", f); },
       Expect::LeftAlone, "a folder"},
      {"link to a pipe", [](auto& d, auto& f) { mkfifo((d / "p").c_str(), 0600), fs::create_symlink(d / "p", f); },
       Expect::LeftAlone, "a pipe"},
      {"link to a device", [](auto& d, auto& f) { MakeDevice(d / "dev"), fs::create_symlink(d / "dev", f); },
       Expect::LeftAlone, "a device"},
      {"link to /dev/stdin", [](auto&, auto& f) { fs::create_symlink("/dev/stdin", f); }, Expect::LeftAlone, ""},
      {"link to nothing", [](auto& d, auto& f) { fs::create_symlink(d / "gone", f); }, Expect::LeftAlone,
       "a link to nothing"},
      {"damaged", [damaged](auto&, auto& f) { WriteText(f, damaged); }, Expect::SetAside, "damaged"},
      {"too big", [](auto&, auto& f) { WriteText(f, std::string(100000, ' ') + "{}"); }, Expect::SetAside, "damaged"},
  };
}

struct Place {
  fs::path folder, file;
  std::vector<fs::path> Aside() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().starts_with(file.filename().string() + ".damaged-")) out.push_back(e.path());
    return out;
  }
};

/// Runs `load` (which reads the file and tries to save over it) on each case and checks what
/// was left at the path.
void ExpectEachCaseHandled(const std::vector<HostileCase>& cases, const std::string& name,
                           const std::function<bool(const fs::path&)>& loadAndSave) {
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = fs::temp_directory_path() / ("hostile-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "scratch");
    const Place place{folder, folder / name};
    c.make(folder / "scratch", place.file);
    const fs::file_type before = fs::symlink_status(place.file).type();
    const std::string text = before == fs::file_type::regular ? ReadAll(place.file) : "";

    LogCapture log;
    const bool saved = loadAndSave(place.file);  // must come back: a pipe must not block
    const auto warnings = log.Messages(LogLevel::Warning);
    if (*c.warning) {
      ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
      EXPECT_NE(warnings[0].find(place.file.string()), std::string::npos) << warnings[0];
    }
    switch (c.expect) {
      case Expect::Defaults: EXPECT_TRUE(warnings.empty()); break;
      case Expect::SetAside: {
        const auto aside = place.Aside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(ReadAll(aside[0]) == text) << "the damaged file is kept as it was";
        EXPECT_TRUE(saved);
        break;
      }
      case Expect::LeftAlone:
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_FALSE(saved) << "saved over what is not a file of ours";
        EXPECT_EQ(fs::symlink_status(place.file).type(), before);
        EXPECT_TRUE(place.Aside().empty());
        if (fs::is_directory(place.file) && fs::exists(place.file / "inside")) {
          EXPECT_EQ(ReadAll(place.file / "inside"), "kept");
        }
        break;
    }
    fs::remove_all(folder);
  }
}

}  // namespace hostile

TEST(SettingsHostileFileTest, ASettingsFileThatIsNotOneIsLeftAloneAndADamagedOneSetAside) {
  using namespace hostile;
  std::vector<HostileCase> cases = CommonCases("{\"invertY\": tru");
  cases.push_back({"numbers out of range",
                   [](auto&, auto& f) {
                     WriteText(f, R"({"mouseSensitivity": 1e300, "musicVolume": -1e300,
                                     "bindings": {"jump": "Key99999999999", "fire": "Key4294967383", "run": "Key-5"}})");
                   },
                   Expect::Defaults, ""});
  ExpectEachCaseHandled(cases, "settings.json", [](const fs::path& file) {
    Settings s = Settings::Load(file);
    const Settings defaults;
    EXPECT_FLOAT_EQ(s.mouseSensitivity, defaults.mouseSensitivity);
    EXPECT_FLOAT_EQ(s.musicVolume, defaults.musicVolume);
    for (const KeyBinding& b : defaults.bindings) EXPECT_EQ(s.Find(b.action)->key, b.key) << b.action;
    return s.Save(file);
  });
}

TEST(SettingsHostileFileTest, AWindowStateThatIsNotOneIsLeftAloneAndADamagedOneSetAside) {
  using namespace hostile;
  std::vector<HostileCase> cases = CommonCases("800 600");
  for (const char* text : {"99999999999 600 0\n", "800 4294967896 0\n", "800 600 2\n", "-800 600 0\n", "8e2 600 0\n"})
    cases.push_back({text, [text](auto&, auto& f) { WriteText(f, text); }, Expect::SetAside, "damaged"});
  ExpectEachCaseHandled(cases, "window.txt", [](const fs::path& file) {
    WindowState s = WindowState::Load(file.string());
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 720);
    EXPECT_FALSE(s.fullscreen);
    return s.Save(file.string());
  });
}

TEST(SettingsHostileFileTest, TheWindowStateSurvivesARestart) {
  const fs::path file = fs::temp_directory_path() / ("window-" + std::to_string(getpid()) + ".txt");
  for (const WindowState& s : {WindowState{800, 600, false}, WindowState{64, 16384, true}}) {
    ASSERT_TRUE(s.Save(file.string()));
    const WindowState back = WindowState::Load(file.string());
    EXPECT_EQ(back.width, s.width);
    EXPECT_EQ(back.height, s.height);
    EXPECT_EQ(back.fullscreen, s.fullscreen);
  }
  fs::remove(file);
}

// A damaged file in a folder the game cannot write: the warning says it could not be set
// aside (never that it was), and the file is not saved over.
TEST(SettingsHostileFileTest, ADamagedFileThatCannotBeSetAsideIsSaidSoAndKept) {
  const fs::path folder = fs::temp_directory_path() / ("locked-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path file = folder / "settings.json";
  std::ofstream(file) << "{\"invertY\": tru";
  chmod(file.c_str(), 0644);
  chmod(folder.c_str(), 0555);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Root renames in any folder: play the user the folder is read-only to.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    LogCapture log;
    Settings s = Settings::Load(file);
    s.invertY = true;
    const bool saved = s.Save(file);
    std::string report = saved ? "saved\n" : "kept\n";
    for (const std::string& w : log.Messages(LogLevel::Warning)) report += w + "\n";
    if (write(pipeFds[1], report.data(), report.size()) < 0) _exit(4);
    _exit(0);
  }
  close(pipeFds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
  EXPECT_TRUE(report.starts_with("kept\n")) << report;
  EXPECT_NE(report.find("is damaged (not a JSON object) and could not be set aside"), std::string::npos) << report;
  EXPECT_EQ(report.find("set aside as"), std::string::npos) << report;
  EXPECT_EQ(ReadAll(file), "{\"invertY\": tru") << "the damaged file was replaced";
  fs::remove_all(folder);
}

// Settings and the window state live in the user's config and state folders; what an older
// game left beside the saves moves there once, saying so, and nothing is lost.
TEST(SettingsPlacesTest, FilesBesideTheSavesMoveOnceToTheConfigAndStateFolders) {
  const fs::path home = fs::temp_directory_path() / ("xdg-" + std::to_string(getpid()));
  fs::remove_all(home);
  struct Env {
    const char* name;
    fs::path value;
    std::optional<std::string> saved;
  } env[] = {{"XDG_DATA_HOME", home / "data", {}}, {"XDG_CONFIG_HOME", home / "config", {}},
             {"XDG_STATE_HOME", home / "state", {}}};
  for (Env& e : env) {
    if (const char* v = std::getenv(e.name)) e.saved = v;
    setenv(e.name, e.value.c_str(), 1);
  }
  const fs::path old = home / "data" / "citygame";
  const std::string store = (old / "prefs.db").string();
  fs::create_directories(old);
  const fs::path settingsNow = home / "config" / "citygame" / "settings.json";
  const fs::path windowNow = home / "state" / "citygame" / "window.txt";

  struct Case {
    const char* name;
    std::function<fs::path()> place;
    fs::path now;
  };
  const Case cases[] = {{"settings", [&] { return Settings::FileFor(store); }, settingsNow},
                        {"window state", [&] { return fs::path(WindowState::FileFor(store)); }, windowNow}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path before = old / c.now.filename();
    std::ofstream(before) << "the player's own";
    LogCapture log;
    EXPECT_EQ(c.place(), c.now);
    EXPECT_FALSE(fs::exists(before));
    EXPECT_EQ(ReadAll(c.now), "the player's own");
    const auto info = log.Messages(LogLevel::Info);
    ASSERT_EQ(info.size(), 1u) << ::testing::PrintToString(info);
    EXPECT_NE(info[0].find("moved from \"" + before.string() + "\" to \"" + c.now.string() + "\""), std::string::npos)
        << info[0];
    // Once: a second start finds nothing to move and says nothing.
    EXPECT_EQ(c.place(), c.now);
    EXPECT_EQ(log.Messages(LogLevel::Info).size(), 1u);
    // Both places hold one (an older game ran again): the old one goes beside the new one.
    std::ofstream(before) << "written by an older game";
    EXPECT_EQ(c.place(), c.now);
    EXPECT_EQ(ReadAll(c.now), "the player's own");
    std::vector<fs::path> beside;
    for (const auto& e : fs::directory_iterator(c.now.parent_path()))
      if (e.path().filename().string().starts_with(c.now.filename().string() + ".old-")) beside.push_back(e.path());
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(ReadAll(beside[0]), "written by an older game");
    // Something hostile at the old place stays there.
    fs::create_directory(before);
    EXPECT_EQ(c.place(), c.now);
    EXPECT_TRUE(fs::is_directory(before));
    EXPECT_EQ(log.Messages(LogLevel::Warning).size(), 1u);
    fs::remove(before);
  }
  // A store the user chose keeps its files beside it.
  EXPECT_EQ(Settings::FileFor((home / "mine" / "prefs.db").string()), home / "mine" / "settings.json");
  EXPECT_EQ(WindowState::FileFor((home / "mine" / "prefs.db").string()), (home / "mine" / "window.txt").string());
  for (Env& e : env) {
    if (e.saved)
      setenv(e.name, e.saved->c_str(), 1);
    else
      unsetenv(e.name);
  }
  fs::remove_all(home);
}
