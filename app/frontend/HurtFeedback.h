#pragma once
// What the player sees when hurt: the window's edges flash red for a moment on each hit, and
// a red pointer at the edge turns towards where the last hit came from (from the camera's view).

#include "platform/Math.h"
#include "platform/ui/Sprite.h"

class UiRenderer;

class HurtFeedback {
 public:
  /// Notices new hits on the player (its PlayerHealth) at this time (seconds).
  void Update(double now);
  /// Draws the flash and the pointer while they last (inside the UI renderer's frame).
  void Draw(UiRenderer& ui, Vec2 size) const;

  /// Seconds the flash and the pointer last after a hit.
  static constexpr double FlashSeconds = 0.35;
  static constexpr double PointerSeconds = 1.5;

 private:
  const void* player_ = nullptr;  // the PlayerHealth last seen (a new scene starts over)
  int hitsSeen_ = 0;
  double now_ = 0;
  double hitAt_ = -100;
  bool hasDirection_ = false;
  Vec3 from_;
};
