// The settings file: a rebinding and the other settings survive a restart, unknown keys and
// bad values are passed over, a damaged file is set aside with a warning, and a key press
// becomes the game key of the action bound to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/Settings.h"
#include "platform/input/Input.h"
#include "runtime/LogCapture.h"

namespace {

namespace fs = std::filesystem;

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
  s.invertY = true;
  s.windowMode = WindowMode::Fullscreen;
  s.width = 1600, s.height = 900;
  s.musicVolume = 0.25f;
  ASSERT_TRUE(s.Save(file));

  Settings back = Settings::Load(file);
  EXPECT_EQ(back.Find("jump")->key, KeyCode::J);
  EXPECT_EQ(back.Find("fire")->key, KeyCode::Space);
  EXPECT_EQ(back.Find("walk") , nullptr);
  EXPECT_EQ(back.Find("forward")->key, KeyCode::W);
  EXPECT_FLOAT_EQ(back.mouseSensitivity, 2.5f);
  EXPECT_TRUE(back.invertY);
  EXPECT_EQ(back.windowMode, WindowMode::Fullscreen);
  EXPECT_EQ(back.width, 1600);
  EXPECT_EQ(back.height, 900);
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
  Write(R"({"mouseSensitivity": "fast", "invertY": true, "musicVolume": 7, "futureOption": [1, 2],
            "bindings": {"jump": "J", "teleport": "X", "fire": "NoSuchKey", "run": 3}})");
  LogCapture log;
  Settings s = Settings::Load(file);
  Settings defaults;
  EXPECT_FLOAT_EQ(s.mouseSensitivity, defaults.mouseSensitivity);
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
