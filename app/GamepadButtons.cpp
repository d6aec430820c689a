/*
 * Looks up pad button names, and the default button of an action, in two constant tables by linear
 * search.
 */
#include "app/GamepadButtons.h"

#include <utility>

namespace {
// The position in this table is the button's number, so the names must keep PadButton's order.
constexpr const char* kNames[PadButton::Count] = {
    "A", "B", "X", "Y", "Back", "Guide", "Start", "LeftStick", "RightStick", "LeftShoulder", "RightShoulder",
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

// Walking, steering, firing and accelerating are on the sticks and triggers.
constexpr std::pair<const char*, int> kDefaults[] = {
    {"jump", PadButton::A},          {"run", PadButton::B},
    {"ropeTornado", PadButton::X},   {"getInOut", PadButton::Y},
    {"map", PadButton::Back},        {"pause", PadButton::Start},
    {"weaponsPanel", PadButton::LeftShoulder}, {"nextWeapon", PadButton::RightShoulder},
};
}  // namespace

std::string PadButtonName(int button) {
  return button >= 0 && button < PadButton::Count ? kNames[button] : "-";
}

int PadButtonFromName(std::string_view name) {
  // The match is exact, case included; "-", which PadButtonName gives for none, comes back as
  // None.
  for (int b = 0; b < PadButton::Count; ++b)
    if (name == kNames[b]) return b;
  return PadButton::None;
}

int DefaultPadButton(std::string_view action) {
  for (const auto& [a, b] : kDefaults)
    if (action == a) return b;
  return PadButton::None;
}
