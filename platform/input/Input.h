#pragma once
// Touch and keyboard input as gameplay reads it: keys by code, one pointer (the first touch or
// the mouse) and its motion axes. The input kit samples its source once per frame, before
// anything else in the frame runs, so every query within a frame sees the same state. Without
// an input system (kits/input/InputSystem.h) every query reads as idle.

#include <functional>
#include <string>
#include <string_view>

#include "platform/Math.h"

class World;

/// Key codes as the game passes them. Letters are their lower-case ASCII codes (T is 116,
/// V is 118), digits their ASCII digits; keys without a character sit above 255.
namespace KeyCode {
inline constexpr int None = 0;
inline constexpr int Backspace = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;

inline constexpr int Digit0 = '0', Digit1 = '1', Digit2 = '2', Digit3 = '3', Digit4 = '4';
inline constexpr int Digit5 = '5', Digit6 = '6', Digit7 = '7', Digit8 = '8', Digit9 = '9';

inline constexpr int A = 'a', B = 'b', C = 'c', D = 'd', E = 'e', F = 'f', G = 'g', H = 'h', I = 'i';
inline constexpr int J = 'j', K = 'k', L = 'l', M = 'm', N = 'n', O = 'o', P = 'p', Q = 'q', R = 'r';
inline constexpr int S = 's', T = 't', U = 'u', V = 'v', W = 'w', X = 'x', Y = 'y', Z = 'z';

inline constexpr int UpArrow = 256;
inline constexpr int DownArrow = 257;
inline constexpr int LeftArrow = 258;
inline constexpr int RightArrow = 259;
inline constexpr int LeftShift = 260;
inline constexpr int RightShift = 261;
inline constexpr int LeftControl = 262;
inline constexpr int RightControl = 263;
}  // namespace KeyCode

/// Names of the axes GetAxis knows.
struct InputAxis {
  /// Horizontal pointer motion this frame (right is positive).
  static constexpr std::string_view MouseX = "Mouse X";
  /// Vertical pointer motion this frame (up is positive).
  static constexpr std::string_view MouseY = "Mouse Y";
};

struct Input {
  /// True only in the frame in which the key went down.
  static bool GetKeyDown(int keyCode);
  /// True in every frame in which the key is held, from its down frame on.
  static bool GetKey(int keyCode);
  /// True only in the frame in which the key went up.
  static bool GetKeyUp(int keyCode);

  /// "Mouse X" or "Mouse Y": the pointer's motion this frame in pixels times the input
  /// system's axis scale (0.1 unless configured). Other names read 0 and are warned about once.
  static float GetAxis(std::string_view axisName);

  /// True only in the frame in which the pointer (a touch or the left button) went down.
  static bool GetPointerDown();
  /// True while the pointer is down.
  static bool GetPointer();
  /// True only in the frame in which the pointer went up.
  static bool GetPointerUp();
  /// The pointer's position in pixels from the screen's bottom-left corner (y up).
  static Vec2 PointerPosition();
  /// The same as a viewport point: (0, 0) bottom left, (1, 1) top right (for camera rays).
  static Vec2 PointerViewportPosition();

  /// What a prompt shows for a game key code: the key the player has bound to it, as the
  /// front end names it ("E"); without a front end's names, the code's own ("F", "Space").
  static std::string KeyLabel(int keyCode);
  /// Installs the front end's names (empty: back to the codes' own).
  static void SetKeyLabels(std::function<std::string(int)> labels);
};

/// Registers the component types of the input kit that scene files name (UiButton).
void RegisterInputTypes(World& world);
