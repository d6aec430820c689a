#pragma once
// The settings screen's widgets (key bindings, mouse, window, volumes), drawn over the scene's
// settings screen (the object with UiRole SettingsScreen) while it is shown, and the settings
// file they are kept in: settings.json in the data folder, saved as they change.

#include <SDL2/SDL.h>

#include <filesystem>
#include <string>

#include "app/Settings.h"

class WindowSession;

class SettingsScreen {
 public:
  explicit SettingsScreen(WindowSession& session) : session_(session) {}

  /// Reads the settings file beside the save store (none for a store in memory).
  void Load();
  const Settings& Current() const { return settings_; }
  /// True while the scene's settings screen is shown.
  static bool Open();
  /// Hides the scene's settings screen.
  static void Close();
  /// The next key pressed becomes the action's (as the action's key button does).
  void StartRebinding(std::string action) { rebinding_ = std::move(action); }
  bool Rebinding() const { return !rebinding_.empty(); }
  /// The graphics box: stores the level as the first-launch choice does; the next scene load
  /// applies it.
  static void ChooseGraphics(int level);
  /// While rebinding: takes a key press as the action's new key (Escape cancels); true when
  /// the event was taken.
  bool HandleRebindKey(const SDL_Event& e);
  /// The next gamepad button pressed becomes the action's (as its pad button does).
  void StartPadRebinding(std::string action) { padRebinding_ = std::move(action); }
  /// While rebinding a pad button: takes a button press as the action's; true when taken.
  bool HandleRebindPad(const SDL_Event& e);
  /// Draws the widgets (inside the UI renderer's frame).
  void Draw();
  /// What the Resolution box read when last drawn ("1280x720").
  const std::string& ResolutionShown() const { return resolutionShown_; }

 private:
  void Save();

  WindowSession& session_;
  std::filesystem::path file_;
  Settings settings_;
  /// The action waiting for a key, or empty.
  std::string rebinding_;
  /// The action waiting for a gamepad button, or empty.
  std::string padRebinding_;
  std::string resolutionShown_;
};
