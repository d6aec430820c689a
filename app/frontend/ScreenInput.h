#pragma once
// The window's mouse, keyboard and touch events as the game takes them: presses of on-screen
// controls, camera motion, the walking stick and the game's keys through the player's bindings.
//
// - A press reaches only the frontmost screen (UiLayout::ButtonAt); a press on a control does
//   not also reach the pointer the camera reads.
// - The mouse is in relative mode (hidden, turning the camera) while controls with UiRole
//   MouseLookControls are shown, and released while a modal screen, an ad, a PointerPanel or
//   the settings are shown, and in scenes without such controls.
// - A touch in the lower left of the city that lands on no control is a walking stick.

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/ui/Sprite.h"

struct Settings;
class UiRenderer;
class WindowSession;

class ScreenInput {
 public:
  ScreenInput(WindowSession& session, const Settings& settings) : session_(session), settings_(settings) {}

  /// Where a thumb put down in the city (on no control) is a walking stick: the lower left.
  static Rect StickZone(Vec2 window) { return {0, 0, window.x * 0.4f, window.y * 0.6f}; }
  /// True while the mouse turns the camera (relative mode).
  bool MouseLook() const { return mouseLook_; }
  /// Takes the event; true consumes it.
  bool HandleEvent(const SDL_Event& e);
  /// Captures or releases the mouse for what is shown now; call after each drawn frame.
  void UpdateMouseLook();
  /// Lets go of the mouse (the window closes).
  void Release();
  /// Draws the walking stick while a thumb holds it (inside the UI renderer's frame).
  void DrawStick(Vec2 size) const;

 private:
  bool PressAt(Vec2 windowPoint);
  bool PressFirstShown(const std::vector<std::string>& buttons);
  /// The walking stick: walks by how far the thumb is dragged from where it went down (the
  /// walk keys it holds).
  void MoveStick(Vec2 at);
  Vec2 WindowSize() const;
  /// Pointer motion scale of the camera: the sensitivity, and Invert Y on the vertical.
  Vec2 LookScale() const;

  WindowSession& session_;
  const Settings& settings_;
  bool mouseLook_ = false;
  bool mouseOnControl_ = false;  // the left button went down on an on-screen control
  SDL_FingerID stickFinger_ = -1;
  bool stickDown_ = false;
  Vec2 stickOrigin_, stickAt_;
  int stickKeys_[4] = {0, 0, 0, 0};  // the game keys held: forward, back, left, right
  /// Fingers that went down on a control: their motion does not turn the camera.
  std::vector<SDL_FingerID> fingersOnControls_;
  SDL_FingerID cameraFinger_ = -1;
  bool cameraFingerDown_ = false;
};
