#pragma once
// Where a UI object sits on screen, relative to its parent's rectangle (or to the window for
// the top of a UI tree), laid out against the reference resolution and scaled to the window:
//   {"type": "UiRect", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
//    "offset": [-20, -20], "size": [160, 60],
//    "portrait": {"anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "offset": [0, 40]}}
// Coordinates run from the bottom-left corner, y up, as pointer positions do. On an axis
// whose two anchors meet, `size` is the object's size in reference pixels; on an axis whose
// anchors differ, the object spans the anchors and `size` is added to that span. The pivot
// (a fraction of the object's own size) sits at the point of the anchor box the pivot names,
// moved by `offset` reference pixels. In a window taller than wide the members `portrait`
// gives replace the others (a screen rearranged for a phone held upright).

#include <cmath>
#include <limits>

#include "platform/Engine.h"

/// The five numbers that place a rectangle in its parent.
struct UiPlacement {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 offset;
  Vec2 size{100, 40};

  /// "" when the anchors, pivot and size make a rectangle; otherwise what is wrong.
  std::string Problem() const;
};

/// A placement's members for portrait windows; a member a file leaves out keeps the
/// landscape value.
struct UiPortraitPlacement {
  static constexpr float Unset = std::numeric_limits<float>::quiet_NaN();
  Vec2 anchorMin{Unset, Unset};
  Vec2 anchorMax{Unset, Unset};
  Vec2 pivot{Unset, Unset};
  Vec2 offset{Unset, Unset};
  Vec2 size{Unset, Unset};

  /// `landscape` with the members given here put in its place.
  UiPlacement Over(const UiPlacement& landscape) const;

  static void Describe(TypeBuilder<UiPortraitPlacement>& b) {
    b.Field("anchorMin", &UiPortraitPlacement::anchorMin)
        .Field("anchorMax", &UiPortraitPlacement::anchorMax)
        .Field("pivot", &UiPortraitPlacement::pivot)
        .Field("offset", &UiPortraitPlacement::offset)
        .Field("size", &UiPortraitPlacement::size);
  }
};

class UiRect : public Component {
  COMPONENT(UiRect)
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 offset;
  Vec2 size{100, 40};
  /// What changes in a portrait window (nothing by default).
  UiPortraitPlacement portrait;
  /// A screen that takes every click and touch while it is shown: nothing drawn before it
  /// (behind it) receives a pointer press (a dialog above the shop, an ad, the pause menu).
  bool modal = false;
  /// On a modal screen: a press on none of its controls still reaches the pointer (the big
  /// map pans; beside the shop's panel a thumb walks), while the controls behind stay out.
  bool passesPointer = false;

  /// The placement in a landscape (or square) window, or in a portrait one.
  UiPlacement Placement(bool inPortrait) const;
  /// "" when the landscape placement makes a rectangle; otherwise what is wrong.
  std::string Problem() const;
  /// "" when the portrait placement makes a rectangle; otherwise what is wrong.
  std::string PortraitProblem() const;

  static void Describe(TypeBuilder<UiRect>& b) {
    b.Field("anchorMin", &UiRect::anchorMin)
        .Field("anchorMax", &UiRect::anchorMax)
        .Field("pivot", &UiRect::pivot)
        .Field("offset", &UiRect::offset)
        .Field("size", &UiRect::size)
        .Field("portrait", &UiRect::portrait)
        .Field("modal", &UiRect::modal)
        .Field("passesPointer", &UiRect::passesPointer)
        .Check("rect", [](const UiRect& r) { return r.Problem(); })
        // Declared after the field of the same name, which the loader finds first when it
        // reads a file; a failure names the field a designer wrote.
        .Check("portrait", [](const UiRect& r) { return r.PortraitProblem(); });
  }
};
