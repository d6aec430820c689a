#pragma once
// An on-screen control: pressing it calls a named method on a target object (the operations
// that "no code calls") and/or raises a key-down of a key code for one frame (the touch
// controls that stand in for keys, such as T for the rope). The input source presses it by
// name (only while it is active and enabled, as a finger could); code presses it with Press().
//
// Scene file:
//   {"type": "UiButton", "target": "GameManager", "method": "AddItem", "intArgument": 2}
//   {"type": "UiButton", "buttonName": "RopeButton", "keyCode": 116}
//   {"type": "UiButton", "buttonName": "CashOk", "hide": ["HUD/NotEnoughCash"]}

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/UiCanvas.h"

class UiButton : public Component {
  COMPONENT(UiButton)
 public:
  /// The name the input source presses it by; empty: the object's name.
  std::string buttonName;
  /// The object whose component receives the call.
  Ref<GameObject> target;
  /// Type name of the receiving component; empty: the first component that has the method.
  std::string component;
  /// The method registered in the receiver's Describe; empty: no call.
  std::string method;
  /// The argument, taken from the field matching the method's argument type.
  int intArgument = 0;
  float floatArgument = 0;
  bool boolArgument = false;
  std::string stringArgument;
  /// A key whose key-down the press raises (KeyCode::None: none).
  int keyCode = KeyCode::None;
  /// Screens the press closes (deactivates), then the ones it opens (activates): dialogs
  /// whose closing no game code does, such as a message's OK or a question's "No".
  std::vector<Ref<GameObject>> hide;
  std::vector<Ref<GameObject>> show;
  /// Stands in for a key on a touch screen: the window hides it while the player uses the
  /// mouse and keys.
  bool touchOnly = false;

  /// Calls the configured method now, then closes and opens its screens; a key-down shows in the next sampled frame (in the
  /// same frame when the input source pressed the button). Failures are logged warnings.
  void Press();
  /// The name the input source presses it by.
  const std::string& Name() const;

  static void Describe(TypeBuilder<UiButton>& b) {
    b.Field("buttonName", &UiButton::buttonName)
        .Field("target", &UiButton::target)
        .Field("component", &UiButton::component)
        .Field("method", &UiButton::method)
        .Field("intArgument", &UiButton::intArgument)
        .Field("floatArgument", &UiButton::floatArgument)
        .Field("boolArgument", &UiButton::boolArgument)
        .Field("stringArgument", &UiButton::stringArgument)
        .Field("keyCode", &UiButton::keyCode)
        .Field("hide", &UiButton::hide)
        .Field("show", &UiButton::show)
        .Field("touchOnly", &UiButton::touchOnly)
        .Check("rect", [](const UiButton& c) { return UiRectProblem(c); });
    b.Method<&UiButton::Press>("Press");
  }

 private:
  void CallTarget();
};
