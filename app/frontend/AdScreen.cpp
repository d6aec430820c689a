/*
 * Paints the current ad over the whole window and keeps input from what lies beneath. No state is
 * held here: each call asks AdsSystem again, so drawing and input follow the same ad. Both take
 * the button from CloseRect, which keeps the visible and the pressable area the same.
 */
#include "app/frontend/AdScreen.h"

#include <cmath>
#include <fmt/format.h>

#include "app/frontend/ScreenStyle.h"
#include "kits/ads/AdsSystem.h"
#include "platform/ui/Ui.h"
#include "runtime/ui/UiRenderer.h"

// The y axis points up, so this is the top right corner: at scale 1 a 1280 by 720 window gives x
// 1056 and y 624.
Rect AdScreen::CloseRect(Vec2 window) {
  float s = UiLayout::Scale(window);
  return {window.x - 24 * s - 200 * s, window.y - 24 * s - 72 * s, 200 * s, 72 * s};
}

bool AdScreen::Shown() {
  AdsSystem* ads = AdsSystem::Current();
  return ads && ads->OnScreen();
}

void AdScreen::Draw(UiRenderer& ui) {
  AdsSystem* ads = AdsSystem::Current();
  if (!ads) return;
  std::optional<AdOnScreen> ad = ads->OnScreen();
  if (!ad) return;
  const Vec2 size{static_cast<float>(ui.Width()), static_cast<float>(ui.Height())};
  const float s = UiLayout::Scale(size);
  const bool rewarded = ad->placementId != Advertisement::DefaultPlacementId;
  ui.FillRect({0, 0, size.x, size.y}, {0.04f, 0.04f, 0.06f, 1});
  const Rect middle{0, size.y / 2 - 60 * s, size.x, 120 * s};
  ui.DrawText(middle, rewarded ? "Rewarded video" : "Advertisement", ScreenStyle::TextPixels(56, s), Color::White(), TextAlignment::Center, false);
  const Rect below{0, size.y / 2 - 160 * s, size.x, 60 * s};
  // Rounded up, so 4.2 seconds left reads "5 s" and 0 appears only once the time is used up.
  ui.DrawText(below, fmt::format("{} s", static_cast<int>(std::ceil(ad->secondsLeft))), ScreenStyle::TextPixels(40, s), {1, 0.85f, 0.3f, 1},
              TextAlignment::Center, false);
  if (ads->CanClose()) {
    const Rect close = CloseRect(size);
    ui.FillRect(close, ScreenStyle::Button, 10 * s);
    ui.OutlineRect(close, ScreenStyle::ButtonEdge, 2 * s, 10 * s);
    ui.DrawText(close, rewarded ? "Skip" : "Close", ScreenStyle::TextPixels(30, s), Color::White(), TextAlignment::Center, false);
  }
}

bool AdScreen::HandleEvent(const SDL_Event& e, Vec2 window) {
  AdsSystem* ads = AdsSystem::Current();
  if (!ads || !ads->OnScreen()) return false;
  Vec2 at{-1, -1};
  // SDL can also report a touch as a mouse press; that copy is skipped because the finger event
  // below handles it. SDL counts y from the top, hence the flip.
  if (e.type == SDL_MOUSEBUTTONDOWN && e.button.which != SDL_TOUCH_MOUSEID)
    at = {static_cast<float>(e.button.x), window.y - static_cast<float>(e.button.y)};
  if (e.type == SDL_FINGERDOWN) at = {e.tfinger.x * window.x, (1 - e.tfinger.y) * window.y};
  if (at.x >= 0 && RectContains(CloseRect(window), at)) ads->Close();
  // Input is swallowed whether or not it hit the button, while other events, such as quitting or
  // window changes, still pass.
  return e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEMOTION ||
         e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP || e.type == SDL_FINGERMOTION || e.type == SDL_KEYDOWN ||
         e.type == SDL_KEYUP || e.type == SDL_MOUSEWHEEL;
}
