#pragma once
// The layout solver: turns UiRect components into window rectangles, and finds what a pointer
// press at a window point reaches. Window points are pixels from the bottom-left corner.

#include <vector>

#include "platform/Math.h"
#include "platform/ui/Sprite.h"

class GameObject;
class UiButton;
class UiRect;
class World;

struct UiLayout {
  /// The resolution scene rectangles are laid out against in a landscape window; a portrait
  /// window turns it upright (720 x 1280).
  static constexpr Vec2 ReferenceSize{1280, 720};

  /// True for a window taller than wide: rectangles take their portrait placement.
  static bool Portrait(Vec2 window);
  /// The reference resolution for the window's orientation.
  static Vec2 Reference(Vec2 window);
  /// Reference pixels to window pixels: the largest scale at which the whole reference
  /// screen of the window's orientation fits in it (the short side spans 720 at the most), so
  /// that a phone held upright lays its screens out for its width instead of shrinking the
  /// landscape ones.
  static float Scale(Vec2 window);
  /// The rectangle of `rect` inside `parent` (window pixels) at `scale`, in the placement
  /// of the orientation.
  static Rect Solve(const UiRect& rect, const Rect& parent, float scale, bool inPortrait = false);
  /// The window rectangle of an object: its UiRect solved inside its nearest ancestor's
  /// rectangle; an object without a UiRect takes its parent's (the window at the top).
  static Rect Resolve(const GameObject& object, Vec2 window);

  /// Objects of the world's canvases in drawing order (back to front), active ones only.
  static std::vector<GameObject*> DrawOrder();
  /// The same for a given world (the current one above).
  static std::vector<GameObject*> DrawOrder(World& world);
  /// The on-screen control a press at `point` reaches: the frontmost active, enabled button
  /// whose rectangle holds the point and that the modal rule lets fire
  /// (kits/input/ModalRule.h); nullptr when none (a press on a modal screen's empty area also
  /// reaches nothing).
  static UiButton* ButtonAt(Vec2 point, Vec2 window);
  /// True when a press at `point` lands on some shown UI rectangle that takes presses (a
  /// button or a modal screen): such a press must not also turn the camera.
  static bool TakesPress(Vec2 point, Vec2 window);
};

/// The middle part of a picture region that has the target's proportions (width / height):
/// what a picture filling the target without stretching shows.
Rect CoverRegion(const Rect& picture, float targetAspect);
/// True when `a` holds the point (edges included on the low side).
bool RectContains(const Rect& a, Vec2 p);
/// True when the two rectangles share some area.
bool RectsOverlap(const Rect& a, const Rect& b);
/// True when `inner` lies wholly inside `outer` (a tolerance of `slack` pixels).
bool RectInside(const Rect& inner, const Rect& outer, float slack = 0.5f);
