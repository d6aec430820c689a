// The screens are kept in a layer that is drawn again only when what they show changes, and laid
// over the scene in the pass that scales it to the window. In the shipped city: a HUD text that
// changes, and a minimap whose camera draws something else, reach the window within the frames
// the change takes to be drawn, however long the rest of the screens stay the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/UiFrontEnd.h"
#include "app/WindowSession.h"
#include "platform/physics/Camera.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiLayout.h"
#include "platform/ui/UiMapView.h"
#include "runtime/render/SceneRenderer.h"
#include "runtime/ui/UiRenderer.h"
#include "tests/window/VirtualDisplay.h"
#include "tests/window/WindowHarness.h"

namespace {

/// Pixels of `p` inside `r` (window pixels from the bottom left) within `tolerance` of the colour.
int CountNear(const Picture& p, const Rect& r, const uint8_t rgb[3], int tolerance) {
  int n = 0;
  const int x0 = std::max(0, static_cast<int>(r.x)), x1 = std::min(p.width, static_cast<int>(r.x + r.width));
  const int y0 = std::max(0, static_cast<int>(r.y)), y1 = std::min(p.height, static_cast<int>(r.y + r.height));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* c = p.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4;
      if (std::abs(c[0] - rgb[0]) <= tolerance && std::abs(c[1] - rgb[1]) <= tolerance && std::abs(c[2] - rgb[2]) <= tolerance) ++n;
    }
  return n;
}

/// One change to what the screens show, and where and in which colour it must then appear.
struct LayerCase {
  const char* name;
  /// Makes the change once the screens have stayed the same a while; returns the rectangle
  /// (window pixels) the new colour must fill a share of.
  std::function<Rect(WindowSession&, const UiRenderer&)> change;
  uint8_t colour[3];
  /// Share of the rectangle's pixels that must show it.
  float share;
  /// Frames the change may take to be drawn (the map cameras draw every few frames).
  int frames;
};

TEST(ScreenLayerTest, ChangesToTheScreensReachTheWindowWhileTheRestStaysAsItWas) {
  const LayerCase cases[] = {
      {"a HUD text turned red",
       [](WindowSession&, const UiRenderer& ui) {
         // The longest text on the screen that belongs to a HUD object.
         const UiRenderer::DrawnText* longest = nullptr;
         for (const UiRenderer::DrawnText& t : ui.Texts())
           if (t.owner != nullptr && (longest == nullptr || t.lines.width > longest->lines.width)) longest = &t;
         if (longest == nullptr) return Rect{};
         auto* owner = static_cast<const GameObject*>(longest->owner);
         if (UiText* text = const_cast<GameObject*>(owner)->GetComponent<UiText>()) text->color = {1, 0, 0, 1};
         return longest->lines;
       },
       {255, 0, 0}, 0.04f, 1},
      {"the minimap's camera drawing nothing but its background",
       [](WindowSession& s, const UiRenderer&) {
         Rect at{};
         s.GetWorld().ForEach<UiMapView>([&](UiMapView& view) {
           Camera* cam = view.camera.Get();
           if (cam == nullptr || !view.gameObject().ActiveInHierarchy() || at.width > 0) return;
           cam->cullingMask = 0;
           int w = 0, h = 0;
           s.Window().DrawableSize(w, h);
           at = UiLayout::Resolve(view.gameObject(), {static_cast<float>(w), static_cast<float>(h)});
         });
         // Its middle, inside the frame drawn round it.
         return Rect{at.x + at.width * 0.2f, at.y + at.height * 0.2f, at.width * 0.6f, at.height * 0.6f};
       },
       {38, 41, 46}, 0.5f, 4 * kMapTextureEveryFrames},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDisplay& display = VirtualDisplay::Shared();
    ASSERT_FALSE(display.Name().empty()) << display.Error();
    WindowSession session(TestWindowOptions(TempFolder("screen-layer")));
    UiFrontEnd screens(session, kUiFont);
    long long inCity = -1, changedAt = -1, frame = 0;
    Rect where{};
    int before = 0, after = -1;
    session.SetFrameProbe([&](WindowSession& s) {
      ++frame;
      if (s.GetWorld().ActiveSceneIndex() != kGameScene) return frame < 3000;
      if (inCity < 0) inCity = frame;
      if (frame - inCity < 60) return true;
      if (changedAt < 0) {
        s.SetAutopilotPaused(true);  // the HUD and the map stay as they are but for the change
        if (frame - inCity < 90) return true;
        where = c.change(s, *screens.Renderer());
        before = CountNear(ReadScreen(s), where, c.colour, 12);
        changedAt = frame;
        return true;
      }
      const int now = CountNear(ReadScreen(s), where, c.colour, 12);
      if (frame - changedAt < c.frames && now < c.share * where.width * where.height) return true;
      after = now;
      return false;
    });
    EXPECT_EQ(session.Run(), 0);
    ASSERT_GT(where.width * where.height, 100.0f) << "nothing to change was found";
    EXPECT_LT(before, c.share * where.width * where.height) << "the colour was there before the change";
    EXPECT_GE(after, c.share * where.width * where.height)
        << "the window still shows the screens as they were, " << after << " pixels of " << where.width * where.height;
  }
}

}  // namespace
