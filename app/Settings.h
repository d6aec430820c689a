#pragma once
// The player's settings: key bindings, mouse and volumes, kept as a JSON file (settings.json in
// the user's config folder, or beside a store given on the command line). Unknown keys are
// ignored; a file that is not JSON (or too big to be ours) is set aside as
// settings.json.damaged-<time> with a warning and the defaults are used; a value of the wrong
// kind or out of range keeps its default. Anything at the path that is not a regular file (a
// folder, a pipe, a device, a link into /proc or /dev) is never read, moved or replaced. The
// window's size and mode are the window state's (app/WindowState), not settings.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/KeyNames.h"

/// One rebindable action and the key the player gave it.
struct KeyBinding {
  /// Stable name in the file ("jump").
  std::string action;
  /// Shown in the settings screen ("Jump").
  std::string label;
  /// The key the player presses (input kit key code).
  int key = 0;
  /// What the action does: the game's own key code for it (the key the rules read), or 0.
  int gameKey = 0;
  /// Or the on-screen controls it presses, the first one shown (pause, map, next weapon).
  std::vector<std::string> buttons;
  /// The gamepad button the player gave it (app/GamepadButtons.h), or -1.
  int padButton = -1;
  /// Other on-screen controls that stand for the action and show its key (Fire, Jump).
  std::vector<std::string> shownOn = {};
};

struct Settings {
  std::vector<KeyBinding> bindings = DefaultBindings();
  float mouseSensitivity = 1.0f;
  /// The gamepad's right stick: a rate, not a distance, so tuned apart from the mouse.
  float stickSensitivity = 1.0f;
  /// Up and down reversed for the mouse, the touch drag and the stick alike.
  bool invertY = false;
  float masterVolume = 1.0f;
  float effectsVolume = 1.0f;
  float musicVolume = 0.8f;
  /// False when the file could not be set aside or is not a file: Save leaves it alone.
  bool writable = true;

  /// Walk, run, jump, fire, get in and out, rope and tornado, weapons panel, next weapon,
  /// pause and map, on their default keys.
  static std::vector<KeyBinding> DefaultBindings();

  /// The settings of `file`; missing: defaults; damaged: set aside, a warning logged, defaults.
  static Settings Load(const std::filesystem::path& file);
  /// Writes the file (through a temporary file and a rename, so a crash leaves the old one);
  /// false with a warning when it cannot (silently when the
  /// file is not writable: Load said why).
  bool Save(const std::filesystem::path& file) const;

  /// The settings file for the store at `storePath` (see UserFileFor); for the default store
  /// one left beside it by an older game is moved to the config folder first. Empty: none.
  static std::filesystem::path FileFor(const std::string& storePath);

  /// The binding of an action, or nullptr.
  KeyBinding* Find(std::string_view action);
  const KeyBinding* Find(std::string_view action) const;
  /// The binding whose key an on-screen control shows (it presses the control, or the control
  /// stands for it), or nullptr.
  const KeyBinding* ShownOn(std::string_view control) const;
  /// The binding a pressed key triggers, or nullptr.
  const KeyBinding* ForKey(int key) const;
  /// Gives `action` the key; an action that had the key before takes the action's old key,
  /// so no key is ever bound twice.
  void Rebind(std::string_view action, int key);
  /// The same for a gamepad button: the action that had it takes `action`'s old button.
  void RebindPad(std::string_view action, int button);
  /// The binding a pressed gamepad button triggers, or nullptr.
  const KeyBinding* ForPadButton(int button) const;
  /// The game key code a physical key stands for: its action's game key when bound; none (0)
  /// for a default game key whose action moved to another key; itself otherwise.
  int GameKeyFor(int key) const;
};
