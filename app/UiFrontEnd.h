#pragma once
// The screens in the window: hooks the front end's parts into the session's seams and orders
// them: the canvases (app/frontend/CanvasPainter), the flash and pointer when the player is
// hurt (HurtFeedback), the ad on screen (AdScreen), the settings screen and its file
// (SettingsScreen), the F3 developer overlay (DeveloperOverlay), the mouse, keyboard and touch
// input (ScreenInput) and the gamepad (Gamepad). The objects they need are found by component
// (UiRole, UiMapView, UiButton...), never by path.

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "app/Gamepad.h"
#include "app/Settings.h"
#include "app/frontend/AdScreen.h"
#include "app/frontend/DeveloperOverlay.h"
#include "app/frontend/HurtFeedback.h"
#include "app/frontend/ScreenInput.h"
#include "app/frontend/SettingsScreen.h"
#include "platform/Math.h"
#include "platform/ui/Sprite.h"

/// The font the screens use (Debian's fonts-dejavu-core).
inline constexpr const char* kUiFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class UiRenderer;
class WindowSession;

class UiFrontEnd {
 public:
  /// Hooks itself into the session's start, stop, overlay and event seams. The settings file
  /// is settings.json in the save store's folder (none for a store in memory).
  UiFrontEnd(WindowSession& session, std::string fontFile);
  ~UiFrontEnd();
  UiFrontEnd(const UiFrontEnd&) = delete;
  UiFrontEnd& operator=(const UiFrontEnd&) = delete;

  /// The settings in use (tests read the rebinding back).
  const Settings& CurrentSettings() const { return settings_.Current(); }
  /// True while the mouse turns the camera (relative mode).
  bool MouseLook() const { return input_.MouseLook(); }
  /// The gamepad (tests read its focus).
  const Gamepad& Pad() const { return gamepad_; }
  /// What draws the screens (tests read what the last frame drew); nullptr before the window starts.
  const UiRenderer* Renderer() const { return renderer_.get(); }
  /// Where an ad's close button sits in a window of this size (pixels from the bottom left).
  static Rect AdCloseRect(Vec2 window) { return AdScreen::CloseRect(window); }
  /// The settings screen's key button was pressed: the next key pressed becomes the action's.
  void StartRebinding(std::string action) { settings_.StartRebinding(std::move(action)); }
  /// The settings screen's pad button was pressed: the next gamepad button becomes the action's.
  void StartPadRebinding(std::string action) { settings_.StartPadRebinding(std::move(action)); }

  /// Offered every window event first; true consumes it.
  bool HandleEvent(const SDL_Event& e);
  /// Draws the screens into a drawable of this size.
  void Draw(int width, int height);

 private:
  void Start();
  void Stop();
  Vec2 WindowSize() const;
  GamepadHost PadHost();

  WindowSession& session_;
  std::string fontFile_;
  SettingsScreen settings_;
  DeveloperOverlay overlay_;
  HurtFeedback hurt_;
  ScreenInput input_;
  Gamepad gamepad_;
  std::unique_ptr<UiRenderer> renderer_;
  bool quitSent_ = false;
};
