#pragma once
// A gamepad as SDL's virtual joystick driver gives one (SDL's own button and axis numbering),
// for window tests: plugged in, its buttons and axes set, pulled out.

#include <SDL2/SDL.h>

#include <cmath>

class VirtualPad {
 public:
  /// Attaches and opens the pad (the game's controller subsystem sees it plugged in).
  bool Plug() {
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    joystick_ = index_ >= 0 ? SDL_JoystickOpen(index_) : nullptr;
    return joystick_ != nullptr;
  }
  void Unplug() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
  }
  void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
  /// An axis from -1 to 1 (a stick's y is positive downwards, as SDL reports it).
  void Axis(SDL_GameControllerAxis a, float value) {
    SDL_JoystickSetVirtualAxis(joystick_, a, static_cast<Sint16>(std::lround(value * 32767)));
  }
  ~VirtualPad() { Unplug(); }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};
