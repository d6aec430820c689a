// Gamepad buttons in the settings: every action that is not on a stick or trigger has a
// button of its own, a rebinding swaps and survives a restart, and a file naming no such
// button keeps the default.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/GamepadButtons.h"
#include "app/Settings.h"

namespace {

namespace fs = std::filesystem;

TEST(PadBindings, EveryButtonActionHasItsOwnButtonByDefault) {
  const Settings s;
  std::set<int> used;
  // On the sticks and the triggers instead: walking, steering, firing and accelerating.
  const std::set<std::string> onSticks = {"forward", "back", "left", "right", "fire"};
  // The HUD's own controls (map zoom, side mission, weapon slots, the house ad): the pad reaches
  // them with its focus, as it reaches every on-screen control; buttons are too few for them.
  const std::set<std::string> byFocus = {"zoomIn",      "zoomOut",     "sideMission",  "unarm",         "equipPistol",
                                         "equipRifle",  "equipSniper", "equipShotgun", "removeWeapons", "houseAd"};
  for (const KeyBinding& b : s.bindings) {
    SCOPED_TRACE(b.action);
    if (onSticks.count(b.action) || byFocus.count(b.action)) {
      EXPECT_EQ(b.padButton, PadButton::None);
      continue;
    }
    EXPECT_NE(b.padButton, PadButton::None);
    EXPECT_TRUE(used.insert(b.padButton).second) << PadButtonName(b.padButton) << " is bound twice";
    // The d-pad moves the focus on the screens: no action may need it.
    EXPECT_LT(b.padButton, PadButton::DpadUp);
    EXPECT_EQ(s.ForPadButton(b.padButton), &b);
  }
}

TEST(PadBindings, ButtonNamesReadBack) {
  for (int b = 0; b < PadButton::Count; ++b) EXPECT_EQ(PadButtonFromName(PadButtonName(b)), b) << b;
  EXPECT_EQ(PadButtonFromName("Turbo"), PadButton::None);
  EXPECT_EQ(PadButtonName(PadButton::None), "-");
}

TEST(PadBindings, ARebindingSwapsAndSurvivesARestartAndABadNameKeepsTheDefault) {
  const fs::path folder = fs::temp_directory_path() / ("pad_bindings_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "settings.json";
  Settings s;
  const int jump = s.Find("jump")->padButton;
  s.RebindPad("getInOut", jump);  // jump takes get in / out's old button
  EXPECT_EQ(s.Find("getInOut")->padButton, jump);
  EXPECT_EQ(s.Find("jump")->padButton, DefaultPadButton("getInOut"));
  s.RebindPad("fire", PadButton::RightShoulder);  // next weapon had it and fire had none
  EXPECT_EQ(s.Find("nextWeapon")->padButton, PadButton::None);
  ASSERT_TRUE(s.Save(file));

  const Settings back = Settings::Load(file);
  for (const char* action : {"getInOut", "jump", "fire", "nextWeapon", "pause"})
    EXPECT_EQ(back.Find(action)->padButton, s.Find(action)->padButton) << action;

  std::ofstream(file) << R"({"padBindings": {"pause": "Turbo", "map": 7, "jump": "X"}})";
  const Settings odd = Settings::Load(file);
  EXPECT_EQ(odd.Find("pause")->padButton, PadButton::Start);
  EXPECT_EQ(odd.Find("map")->padButton, PadButton::Back);
  EXPECT_EQ(odd.Find("jump")->padButton, PadButton::X);
  EXPECT_EQ(odd.Find("ropeTornado")->padButton, PadButton::A);  // swapped with jump
  fs::remove_all(folder);
}

}  // namespace
