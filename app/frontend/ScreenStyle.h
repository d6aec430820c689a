#pragma once
// The colours the front end draws its own panels, buttons and bars in, and its smallest text.

#include "platform/Math.h"

namespace ScreenStyle {
inline constexpr Color Dim{0, 0, 0, 0.55f};
inline constexpr Color Panel{0.11f, 0.13f, 0.19f, 0.96f};
inline constexpr Color Button{0.16f, 0.24f, 0.38f, 0.9f};
inline constexpr Color ButtonEdge{1, 1, 1, 0.55f};
inline constexpr Color BarBack{0.08f, 0.08f, 0.1f, 0.85f};
inline constexpr Color BarFill{0.3f, 0.8f, 0.35f, 1};
/// No text is drawn smaller, in window pixels, however small the window.
inline constexpr float MinimumText = 14;
/// A text size of the reference layout at the window's scale, never below the smallest.
inline float TextPixels(float referencePixels, float scale) {
  return referencePixels * scale < MinimumText ? MinimumText : referencePixels * scale;
}
}  // namespace ScreenStyle
