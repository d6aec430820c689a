#pragma once
// Screens and panels shown and hidden by name. An element is the object that carries a
// UiElement; showing activates it, hiding deactivates it. Elements placed inactive in a scene
// are found too (they never ran Awake: the lookup walks all of the world's objects).

#include <string>
#include <string_view>

#include "platform/Engine.h"
#include "platform/ui/UiCanvas.h"

class UiElement : public Component {
  COMPONENT(UiElement)
 public:
  /// The name it is shown and hidden by; empty: the object's name.
  std::string elementName;
  std::string category = "My UI";
  /// While shown, on-screen controls outside this panel do not fire (a question that must be
  /// answered first, such as a purchase confirmation); see kits/input/ModalRule.h.
  bool modal = false;

  const std::string& Name() const { return elementName.empty() ? gameObject().name : elementName; }

  static void Describe(TypeBuilder<UiElement>& b) {
    b.Field("elementName", &UiElement::elementName)
        .Field("category", &UiElement::category)
        .Field("modal", &UiElement::modal)
        .Check("rect", [](const UiElement& c) { return UiRectProblem(c); });
  }
};

struct UiElements {
  /// Activates every element of that name and category; an unknown name logs a warning.
  static void Show(std::string_view name, std::string_view category);
  /// Deactivates every element of that name and category; an unknown name logs a warning.
  static void Hide(std::string_view name, std::string_view category);
  /// True when an element of that name and category is active itself (its own flag).
  static bool IsShown(std::string_view name, std::string_view category);
};
