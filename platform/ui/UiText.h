#pragma once
// A line of UI text: what it says, its colour and its font size. Plain state that tests read
// and a renderer draws.

#include <string>

#include "platform/Engine.h"

class UiText : public Component {
  COMPONENT(UiText)
 public:
  std::string text;
  Color color = Color::White();
  int fontSize = 14;

  static void Describe(TypeBuilder<UiText>& b) {
    b.Field("text", &UiText::text).Field("color", &UiText::color).Field("fontSize", &UiText::fontSize);
  }
};
