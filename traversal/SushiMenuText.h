#pragma once
// The main menu's label with the number of completed sushi challenges.

#include "platform/Engine.h"
#include "platform/ui/UiText.h"

class SushiMenuText : public Component {
  COMPONENT(SushiMenuText)
 public:
  Ref<UiText> sushiText;

  static void Describe(TypeBuilder<SushiMenuText>& b) { b.Field("sushiText", &SushiMenuText::sushiText); }

  void Start() override;
};
