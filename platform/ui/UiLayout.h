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
  /// The resolution scene rectangles are laid out against.
  static constexpr Vec2 ReferenceSize{1280, 720};

  /// Reference pixels to window pixels: the largest scale at which the whole reference
  /// screen fits in the window (so corner-anchored controls keep their reference spacing).
  static float Scale(Vec2 window);
  /// The rectangle of `rect` inside `parent` (window pixels) at `scale`.
  static Rect Solve(const UiRect& rect, const Rect& parent, float scale);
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

/// True when `a` holds the point (edges included on the low side).
bool RectContains(const Rect& a, Vec2 p);
/// True when the two rectangles share some area.
bool RectsOverlap(const Rect& a, const Rect& b);
/// True when `inner` lies wholly inside `outer` (a tolerance of `slack` pixels).
bool RectInside(const Rect& inner, const Rect& outer, float slack = 0.5f);
