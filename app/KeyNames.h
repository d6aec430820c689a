#pragma once
// Keys as the player binds them: input kit key codes (platform/input/Input.h) for the keys the
// game reads, and SDL's own key code for every other key a keyboard has, named with SDL's key
// names ("W", "Left Shift", "Keypad 7", "F5"). Names stored before SDL's naming ("LeftShift",
// "Key300") still read back.

#include <string>
#include <string_view>

/// The key code a pressed SDL key stands for (never 0 for a real key).
int KeyCodeFromSdl(int sdlKey);
/// The SDL key of a key code.
int SdlKeyFromCode(int keyCode);
/// SDL's name of a key code, as the file and the screen show it ("Left Shift").
std::string KeyName(int keyCode);
/// The key code of a name (SDL's names, upper or lower case, and the older names), or 0.
int KeyFromName(std::string_view name);
