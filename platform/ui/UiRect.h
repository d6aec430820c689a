#pragma once
// Where a UI object sits on screen, relative to its parent's rectangle (or to the window for
// the top of a UI tree), laid out against the reference resolution and scaled to the window:
//   {"type": "UiRect", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
//    "offset": [-20, -20], "size": [160, 60]}
// Coordinates run from the bottom-left corner, y up, as pointer positions do. On an axis
// whose two anchors meet, `size` is the object's size in reference pixels; on an axis whose
// anchors differ, the object spans the anchors and `size` is added to that span. The pivot
// (a fraction of the object's own size) sits at the point of the anchor box the pivot names,
// moved by `offset` reference pixels.

#include "platform/Engine.h"

class UiRect : public Component {
  COMPONENT(UiRect)
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 offset;
  Vec2 size{100, 40};
  /// A screen that takes every click and touch while it is shown: nothing drawn before it
  /// (behind it) receives a pointer press (a dialog above the shop, an ad, the pause menu).
  bool modal = false;
  /// On a modal screen: a press on none of its controls still reaches the pointer (the big
  /// map pans; beside the shop's panel a thumb walks), while the controls behind stay out.
  bool passesPointer = false;

  /// "" when the anchors, pivot and size make a rectangle; otherwise what is wrong.
  std::string Problem() const;

  static void Describe(TypeBuilder<UiRect>& b) {
    b.Field("anchorMin", &UiRect::anchorMin)
        .Field("anchorMax", &UiRect::anchorMax)
        .Field("pivot", &UiRect::pivot)
        .Field("offset", &UiRect::offset)
        .Field("size", &UiRect::size)
        .Field("modal", &UiRect::modal)
        .Field("passesPointer", &UiRect::passesPointer)
        .Check("rect", [](const UiRect& r) { return r.Problem(); });
  }
};
