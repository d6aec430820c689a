#pragma once
// A line of UI text: what it says, its colour and its font size. Plain state that tests read
// and a renderer draws.

#include <string>

#include <string_view>
#include <vector>

#include "platform/Engine.h"
#include "platform/ui/UiCanvas.h"

/// Where lines sit across the text's rectangle.
enum class TextAlignment { Left, Center, Right };
inline std::vector<std::string_view> EnumNames(TextAlignment) { return {"Left", "Center", "Right"}; }

class UiText : public Component {
  COMPONENT(UiText)
 public:
  std::string text;
  Color color = Color::White();
  /// Pixels at the reference resolution; drawn scaled with the layout.
  int fontSize = 14;
  TextAlignment alignment = TextAlignment::Center;
  /// Breaks lines at spaces to stay within the rectangle's width (otherwise one line).
  bool wrap = true;

  static void Describe(TypeBuilder<UiText>& b) {
    b.Field("text", &UiText::text)
        .Field("color", &UiText::color)
        .Field("fontSize", &UiText::fontSize)
        .Field("alignment", &UiText::alignment)
        .Field("wrap", &UiText::wrap)
        .Check("rect", [](const UiText& c) { return UiRectProblem(c); });
  }
};
