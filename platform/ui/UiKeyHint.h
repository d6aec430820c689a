#pragma once
// The key a control answers to, shown on it: the player's key for the named action (the
// window's key bindings), drawn in the control's corner:
//   {"type": "UiKeyHint", "action": "jump"}

#include <string>

#include "platform/Engine.h"
#include "platform/ui/UiCanvas.h"

class UiKeyHint : public Component {
  COMPONENT(UiKeyHint)
 public:
  /// The binding's action name ("jump", "map", "sideMission").
  std::string action;

  static void Describe(TypeBuilder<UiKeyHint>& b) {
    b.Field("action", &UiKeyHint::action).Check("rect", [](const UiKeyHint& c) { return UiRectProblem(c); });
  }
};
