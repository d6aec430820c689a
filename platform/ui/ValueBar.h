#pragma once
// A bar showing a value within a range (the stat bars of the shop). The value is kept within
// [minValue, maxValue]: setting a value outside the range stores the nearest end.

#include "platform/Engine.h"
#include "platform/ui/UiCanvas.h"

class ValueBar : public Component {
  COMPONENT(ValueBar)
 public:
  float minValue = 0;
  float maxValue = 100;

  /// The value, within the range (also when the range was changed after it was set).
  float GetCurrentValue() const { return Clamped(currentValue_); }
  void SetCurrentValue(float value) { currentValue_ = Clamped(value); }
  /// How full the bar is drawn, 0 to 1 (0 for an empty range).
  float Fill() const {
    return maxValue > minValue ? (GetCurrentValue() - minValue) / (maxValue - minValue) : 0.0f;
  }

  static void Describe(TypeBuilder<ValueBar>& b) {
    b.Field("currentValue", &ValueBar::currentValue_)
        .Field("minValue", &ValueBar::minValue)
        .Field("maxValue", &ValueBar::maxValue)
        .Check("rect", [](const ValueBar& c) { return UiRectProblem(c); });
  }

 private:
  // A range given upside down reads as its maximum.
  float Clamped(float v) const { return Mathf::Clamp(v, minValue, maxValue); }
  float currentValue_ = 0;
};
