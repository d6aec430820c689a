// The window's size as the player gets it on the virtual display, which runs no window manager:
// F11 fills the display and comes back, a full-screen request nobody carried out changes
// nothing on the screen, a size chosen in the settings stays on the display, and in every case the screens are laid out for the size the window
// has and the settings' Resolution box reads it. Screenshots: build/dev/screens/window_size_*.png.

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "app/UiFrontEnd.h"
#include "runtime/window/X11Window.h"
#include "tests/window/VirtualDisplay.h"
#include "tests/window/WindowHarness.h"

namespace {

void PressF11(WindowSession& s) {
  SDL_Event e{};
  e.key.windowID = SDL_GetWindowID(s.Window().Handle());
  e.key.keysym.sym = SDLK_F11;
  e.key.keysym.scancode = SDL_SCANCODE_F11;
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

}  // namespace

TEST(WindowSize, TheScreensAreLaidOutForTheSizeTheWindowHasAfterEachFullScreenChange) {
  ASSERT_FALSE(VirtualDisplay::Shared().Name().empty()) << VirtualDisplay::Shared().Error();
  struct Case {
    const char* name;
    // Asks for the change on the frame `in` frames after the settings screen opened.
    void (*act)(WindowSession&, int in);
    // The size the window then has; 0x0: the display's.
    int width, height;
    bool fullscreen;
    // Opens full screen (as a remembered full-screen mode does) instead of at 800x600.
    bool opensFullscreen = false;
  };
  const Case cases[] = {
      {"f11", [](WindowSession& s, int in) { if (in == 0) PressF11(s); }, 0, 0, true},
      {"f11_twice", [](WindowSession& s, int in) { if (in == 0 || in == 6) PressF11(s); }, 800, 600, false},
      // What SDL does alone on a bare X server: it records the change, the window keeps its size.
      {"request_not_carried_out",
       [](WindowSession& s, int in) { if (in == 0) SDL_SetWindowFullscreen(s.Window().Handle(), SDL_WINDOW_FULLSCREEN_DESKTOP); },
       800, 600, true},
      // As the Resolution box does: a size grown past the display's edge is moved back onto it.
      {"resolution_box", [](WindowSession& s, int in) { if (in == 0) s.Window().SetSize(1280, 720); }, 1280, 720, false},
      {"resolution_too_big", [](WindowSession& s, int in) { if (in == 0) s.Window().SetSize(16384, 16384); }, 0, 0, false},
      {"opened_full_screen", [](WindowSession&, int) {}, 0, 0, true, true},
      {"opened_full_screen_then_f11", [](WindowSession& s, int in) { if (in == 0) PressF11(s); }, 800, 600, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowSessionOptions options = TestWindowOptions(TempFolder(std::string("window-size-") + c.name));
    options.autopilot = false;
    options.width = 800;
    options.height = 600;
    options.fullscreen = c.opensFullscreen ? 1 : 0;
    WindowSession session(std::move(options));
    UiFrontEnd screens(session, kUiFont);
    int stage = 0;
    long long frame = 0, opened = 0;
    session.SetFrameProbe([&](WindowSession& s) {
      ++frame;
      World& w = s.GetWorld();
      if (frame > 1500) {
        ADD_FAILURE() << "stuck at stage " << stage;
        return false;
      }
      if (stage == 0 && frame > 5 && Shown(w, "Canvas/Graphics Selection")) ClickAt(s, "Canvas/Graphics Selection/MediumGraphics"), stage = 1;
      if (stage == 1 && Shown(w, "Canvas/Main Menu")) ClickAt(s, "Canvas/Main Menu/Settings"), stage = 2;
      if (stage == 2 && Shown(w, "Canvas/SettingsScreen")) stage = 3, opened = frame;
      if (stage != 3) return true;
      const int in = static_cast<int>(frame - opened);
      c.act(s, in);
      if (in < 12) return true;
      // What the display server says the window is.
      SDL_Rect real{};
      EXPECT_TRUE(X11WindowGeometry(s.Window().Handle(), real));
      const int realWidth = real.w, realHeight = real.h;
      SDL_Rect display{};
      SDL_GetDisplayBounds(0, &display);
      EXPECT_EQ(realWidth, c.width ? c.width : display.w);
      EXPECT_EQ(realHeight, c.height ? c.height : display.h);
      EXPECT_TRUE(real.x >= 0 && real.y >= 0 && real.x + real.w <= display.w && real.y + real.h <= display.h)
          << "the window lies off the display at " << real.x << "," << real.y;
      EXPECT_EQ(s.Window().Fullscreen(), c.fullscreen);
      int drawableWidth = 0, drawableHeight = 0, width = 0, height = 0;
      s.Window().DrawableSize(drawableWidth, drawableHeight);
      s.Window().WindowSize(width, height);
      EXPECT_EQ(drawableWidth, realWidth);
      EXPECT_EQ(drawableHeight, realHeight);
      EXPECT_EQ(width, realWidth);
      EXPECT_EQ(height, realHeight);
      // The widgets' layout (the settings screen is laid out in it).
      const ImVec2 layout = ImGui::GetIO().DisplaySize;
      EXPECT_EQ(static_cast<int>(layout.x), realWidth);
      EXPECT_EQ(static_cast<int>(layout.y), realHeight);
      EXPECT_EQ(screens.SettingsWidgets().ResolutionShown(), std::to_string(realWidth) + "x" + std::to_string(realHeight));
      SaveScreenshot(ReadScreen(s), std::string("window_size_") + c.name);
      stage = 4;
      return false;
    });
    EXPECT_EQ(session.Run(), 0);
    EXPECT_EQ(stage, 4);
  }
}
