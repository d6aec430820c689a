#pragma once
// The screens in the window: draws every canvas of the running scene from the UI kit's state
// (texts, images, value bars, buttons, modal screens), the ads on screen with their countdown
// and close button, the settings screen and the F3 developer overlay; and turns the window's
// mouse, keyboard and touch events into presses of on-screen controls, camera motion and the
// game's keys through the player's key bindings.
//
// - A press reaches only the frontmost screen (UiLayout::ButtonAt); a press on a control does
//   not also reach the pointer the camera reads.
// - The mouse is in relative mode (hidden, turning the camera) while on foot or driving, and
//   released while a modal screen, an ad, the weapons panel or the settings are shown, and in
//   the menu scene.
// - A touch in the lower left of the city that lands on no control is a walking stick.
// - Settings live in settings.json in the data folder and are saved as they change.

#include <SDL2/SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Gamepad.h"
#include "app/Settings.h"
#include "platform/Math.h"
#include "platform/ui/Sprite.h"

/// The font the screens use (Debian's fonts-dejavu-core).
inline constexpr const char* kUiFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class UiRenderer;
class WindowSession;
class World;
class GameObject;

class UiFrontEnd {
 public:
  /// Hooks itself into the session's start, stop, overlay and event seams. The settings file
  /// is settings.json in the save store's folder (none for a store in memory).
  UiFrontEnd(WindowSession& session, std::string fontFile);
  ~UiFrontEnd();
  UiFrontEnd(const UiFrontEnd&) = delete;
  UiFrontEnd& operator=(const UiFrontEnd&) = delete;

  /// The settings in use (tests read the rebinding back).
  const Settings& CurrentSettings() const { return settings_; }
  /// True while the mouse turns the camera (relative mode).
  bool MouseLook() const { return mouseLook_; }
  /// The gamepad (tests read its focus).
  const Gamepad& Pad() const { return gamepad_; }
  /// Where an ad's close button sits in a window of this size (pixels from the bottom left).
  static Rect AdCloseRect(Vec2 window);
  /// The settings screen's key button was pressed: the next key pressed becomes the action's.
  void StartRebinding(std::string action) { rebinding_ = std::move(action); }

  /// Offered every window event first; true consumes it.
  bool HandleEvent(const SDL_Event& e);
  /// Draws the screens into a drawable of this size.
  void Draw(int width, int height);

 private:
  void Start();
  void Stop();
  void DrawObject(GameObject& go, const Rect& r, float scale);
  void DrawMap(GameObject& view, const Rect& r);
  void DrawAd();
  void DrawSettings();
  void DrawDeveloperOverlay();
  void UpdateHealthBar();
  void UpdateMouseLook();
  bool PressAt(Vec2 windowPoint);
  bool PressFirstShown(const std::vector<std::string>& buttons);
  bool SettingsOpen() const;
  Vec2 WindowSize() const;
  void SaveSettings();
  GamepadHost PadHost();

  WindowSession& session_;
  std::filesystem::path settingsFile_;
  std::string fontFile_;
  Settings settings_;
  std::unique_ptr<UiRenderer> renderer_;
  Gamepad gamepad_;
  /// The action waiting for a gamepad button in the settings screen, or empty.
  std::string padRebinding_;
  bool developerOverlay_ = false;
  bool mouseLook_ = false;
  /// The action waiting for a key in the settings screen, or empty.
  std::string rebinding_;
  /// Fingers that went down on a control: their motion does not turn the camera.
  /// The walking stick: a finger that went down in the lower left of the city away from every
  /// control walks by how far it is dragged from where it went down (the walk keys it holds).
  void MoveStick(Vec2 at);
  SDL_FingerID stickFinger_ = -1;
  bool stickDown_ = false;
  Vec2 stickOrigin_, stickAt_;
  int stickKeys_[4] = {0, 0, 0, 0};  // the game keys held: forward, back, left, right
  std::vector<SDL_FingerID> fingersOnControls_;
  SDL_FingerID cameraFinger_ = -1;
  bool cameraFingerDown_ = false;
  double lastFrameSeconds_ = 0;
  float frameMs_ = 0;
};
