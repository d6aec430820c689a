// Keys by SDL's names: every key a keyboard has can be bound and reads back from the settings
// file under its SDL name, and files written with the older names still load.

#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/Settings.h"
#include "platform/input/Input.h"

namespace {

namespace fs = std::filesystem;

TEST(KeyNames, KeysTheGameHasNoCodeForAreNamedBySdlAndReadBack) {
  const struct {
    SDL_Keycode key;
    const char* name;
  } cases[] = {
      {SDLK_F5, "F5"},           {SDLK_KP_7, "Keypad 7"},      {SDLK_LSHIFT, "Left Shift"},
      {SDLK_RCTRL, "Right Ctrl"}, {SDLK_COMMA, ","},            {SDLK_w, "W"},
      {SDLK_SPACE, "Space"},     {SDLK_UP, "Up"},              {SDLK_INSERT, "Insert"},
      {SDLK_LALT, "Left Alt"},   {SDLK_PAGEDOWN, "PageDown"},  {SDLK_CAPSLOCK, "CapsLock"},
  };
  for (const auto& c : cases) {
    const int code = KeyCodeFromSdl(c.key);
    EXPECT_NE(code, 0) << c.name;
    EXPECT_EQ(KeyName(code), c.name);
    EXPECT_EQ(KeyFromName(c.name), code) << c.name;
    EXPECT_EQ(SdlKeyFromCode(code), c.key) << c.name;
  }
  // The kit's codes for the keys the game reads are kept.
  EXPECT_EQ(KeyCodeFromSdl(SDLK_LSHIFT), KeyCode::LeftShift);
  EXPECT_EQ(KeyCodeFromSdl(SDLK_RIGHT), KeyCode::RightArrow);
  EXPECT_EQ(KeyCodeFromSdl(SDLK_t), KeyCode::T);
  // A layout letter whose code point is one of the kit's codes stays its own key.
  EXPECT_NE(KeyCodeFromSdl(0x105), KeyCode::LeftShift);
  EXPECT_EQ(SdlKeyFromCode(KeyCodeFromSdl(0x105)), 0x105);
}

TEST(KeyNames, OlderNamesStillRead) {
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"LeftShift", KeyCode::LeftShift},     {"RightShift", KeyCode::RightShift}, {"LeftControl", KeyCode::LeftControl},
      {"RightControl", KeyCode::RightControl}, {"Up", KeyCode::UpArrow},         {"Return", KeyCode::Return},
      {"J", KeyCode::J},                     {"7", KeyCode::Digit7},             {"Key116", KeyCode::T},
      {"NoSuchKey", 0},                      {"Key99999999999", 0},              {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyFromName(c.name), c.code) << c.name;
}

TEST(KeyNames, AnyKeyBoundInTheSettingsSurvivesTheFileAndOldFilesLoad) {
  const fs::path folder = fs::temp_directory_path() / ("keynames_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "settings.json";

  Settings s;
  s.Rebind("jump", KeyCodeFromSdl(SDLK_F5));
  s.Rebind("fire", KeyCodeFromSdl(SDLK_KP_0));
  ASSERT_TRUE(s.Save(file));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"F5\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Keypad 0\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Left Shift\""), std::string::npos) << text;
  Settings back = Settings::Load(file);
  EXPECT_EQ(back.Find("jump")->key, KeyCodeFromSdl(SDLK_F5));
  EXPECT_EQ(back.GameKeyFor(KeyCodeFromSdl(SDLK_F5)), KeyCode::Space);
  EXPECT_EQ(back.GameKeyFor(KeyCodeFromSdl(SDLK_KP_0)), KeyCode::LeftControl);

  // A file written before SDL's names.
  std::ofstream(file) << R"({"bindings": {"run": "RightControl", "fire": "LeftShift", "jump": "Key116"}})";
  Settings old = Settings::Load(file);
  EXPECT_EQ(old.Find("run")->key, KeyCode::RightControl);
  EXPECT_EQ(old.Find("fire")->key, KeyCode::LeftShift);
  EXPECT_EQ(old.Find("jump")->key, KeyCode::T);
  fs::remove_all(folder);
}

}  // namespace
