#pragma once
// The ad on screen: the whole window with its countdown and, once the ad may be closed, its
// close (or skip) button. While an ad is shown only that button answers.

#include <SDL2/SDL.h>

#include "platform/Math.h"
#include "platform/ui/Sprite.h"

class UiRenderer;

struct AdScreen {
  /// Where the close button sits in a window of this size (pixels from the bottom left).
  static Rect CloseRect(Vec2 window);
  /// True while an ad is on screen.
  static bool Shown();
  /// Draws the ad, when one is shown.
  static void Draw(UiRenderer& ui);
  /// While an ad is shown: a press on its close button closes it; true when the event must
  /// reach nothing else (every pointer and key event while it is shown).
  static bool HandleEvent(const SDL_Event& e, Vec2 window);
};
