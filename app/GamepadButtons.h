#pragma once
// A gamepad's buttons by name, as the settings file and the settings screen show them, and the
// button each action has by default. The numbers are SDL's game controller buttons.

#include <string>
#include <string_view>

namespace PadButton {
inline constexpr int None = -1;
inline constexpr int A = 0;
inline constexpr int B = 1;
inline constexpr int X = 2;
inline constexpr int Y = 3;
inline constexpr int Back = 4;
inline constexpr int Guide = 5;
inline constexpr int Start = 6;
inline constexpr int LeftStick = 7;
inline constexpr int RightStick = 8;
inline constexpr int LeftShoulder = 9;
inline constexpr int RightShoulder = 10;
inline constexpr int DpadUp = 11;
inline constexpr int DpadDown = 12;
inline constexpr int DpadLeft = 13;
inline constexpr int DpadRight = 14;
inline constexpr int Count = 15;
}  // namespace PadButton

/// "A", "LeftShoulder", "Start"...; "-" for none.
std::string PadButtonName(int button);
/// The button of a name PadButtonName gives, or PadButton::None.
int PadButtonFromName(std::string_view name);
/// The button an action has before the player rebinds it (PadButton::None: the sticks and
/// triggers do it).
int DefaultPadButton(std::string_view action);
