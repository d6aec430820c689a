#pragma once
// A gamepad through SDL's game controller API. In play (on foot or driving, nothing over the
// city) the left stick holds the walk keys (which also steer and accelerate a vehicle), the
// right stick turns and pitches the camera at a rate (the stick sensitivity and invert Y
// apply), the right trigger fires on foot and accelerates in a vehicle, the left trigger
// brakes, and the buttons do their actions through the player's pad bindings. On every other
// screen the d-pad (or the left stick) moves a visible focus through the on-screen controls a
// click could reach, A presses the focused one and B goes back (over the settings widgets,
// Dear ImGui's own gamepad navigation moves and presses). The first controller plugged in is taken up; when
// it is pulled out, another one is taken, else play in the city pauses.

#include <SDL2/SDL.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "platform/Math.h"
#include "platform/ui/Sprite.h"

class InteractiveInput;
class UiButton;
class SdlSubsystem;
class UiRenderer;

/// What the gamepad needs of the screens around it, asked for each event and frame.
struct GamepadHost {
  /// Where the game's keys go; null while the autopilot plays.
  InteractiveInput* input = nullptr;
  const Settings* settings = nullptr;
  /// The window's size in screen coordinates.
  Vec2 window;
  /// On foot or driving with nothing over the city (the mouse would turn the camera).
  bool playing = false;
  /// The game scene is running (not the menu).
  bool inCity = false;
  /// A screen of Dear ImGui widgets (the settings) is open: its own gamepad navigation moves
  /// through them (d-pad, A), B still goes back.
  bool widgetsOpen = false;
};

class Gamepad {
 public:
  Gamepad() = default;
  ~Gamepad();
  Gamepad(const Gamepad&) = delete;
  Gamepad& operator=(const Gamepad&) = delete;

  /// Takes up a controller already plugged in (the game controller subsystem is started here).
  void Start();
  /// Lets go of the controller and every key it holds.
  void Stop(const GamepadHost& host);
  /// Controller events (plugging, buttons, axes); true consumes the event.
  bool HandleEvent(const SDL_Event& e, const GamepadHost& host);
  /// Once a frame, after the world's step: the right stick turns the camera by that step's
  /// (unscaled) time at its rate; keys held for play are let go when play gives way to a screen.
  void Update(const GamepadHost& host);

  bool Connected() const { return controller_ != nullptr; }
  /// The focused on-screen control's rectangle (pixels from the bottom left), when a
  /// controller is there and a screen of controls is shown.
  std::optional<Rect> FocusRect(Vec2 window) const;
  /// Outlines the focused control (inside the UI renderer's frame, drawable of `size` pixels).
  void DrawFocus(UiRenderer& ui, Vec2 size) const;
  /// The focused control's name ("" for none).
  const std::string& FocusName() const { return focus_; }

  /// Full deflection of the right stick turns the camera this many pointer pixels a second.
  static constexpr float kTurnRate = 600.0f;
  /// Stick deflection (0-1) below which a stick is at rest.
  static constexpr float kDeadZone = 0.3f;

 private:
  void Open(int deviceIndex);
  void Hold(int key, const GamepadHost& host);
  void Release(int key, const GamepadHost& host);
  void ReleaseAll(const GamepadHost& host);
  void SetHeld(int slot, int key, bool want, const GamepadHost& host);
  void UpdatePlayKeys(const GamepadHost& host);
  void MoveFocus(int dx, int dy, Vec2 window);
  void ValidateFocus(Vec2 window);

  /// The game controller subsystem, held while the gamepad is started.
  std::unique_ptr<SdlSubsystem> subsystem_;
  SDL_GameController* controller_ = nullptr;
  SDL_JoystickID id_ = -1;
  float axes_[SDL_CONTROLLER_AXIS_MAX] = {};
  /// Game keys held and by how many of the pad's parts (a stick and a trigger may hold one key).
  std::map<int, int> held_;
  /// The key each part holds (0: none): stick forward, back, left, right, right and left trigger.
  int slots_[6] = {};
  /// Button -> the game key it holds.
  std::map<int, int> buttonKeys_;
  std::string focus_;
  /// The left stick moved the focus and has not come back to rest yet.
  bool stickNavigated_ = false;
};
