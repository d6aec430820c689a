// The game's command line with and without a display: the window opens on a display, falls back
// to the headless session without one, refuses a too-old OpenGL, and remembers its size.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/WindowSession.h"
#include "tests/window/VirtualDisplay.h"
#include "tests/window/WindowHarness.h"

namespace {

// Gives the assignment RunGame puts into the game's environment. The name is empty when the
// virtual display did not start, so the tests that call this assert on the name first.
std::string Display() { return "DISPLAY=" + VirtualDisplay::Shared().Name(); }

}  // namespace

TEST(WindowStartTest, WithoutADisplayItSaysSoAndPlaysHeadless) {
  const std::string data = TempFolder("nodisplay");
  // Both variables are taken out of the game's environment, so a desktop the tests happen to run
  // on is not picked up.
  GameOutcome o = RunGame("-u DISPLAY -u WAYLAND_DISPLAY", "--seconds 3 --data-dir " + data);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("No display found: running the headless session instead."), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("Report"), std::string::npos) << o.out;
}

TEST(WindowStartTest, ATooOldOpenGlIsNamedAndExitsWithTwo) {
  ASSERT_FALSE(VirtualDisplay::Shared().Name().empty()) << VirtualDisplay::Shared().Error();
  const std::string data = TempFolder("oldgl");
  // The override makes Mesa report version 2.1, below the 3.3 the message must name; software
  // rendering keeps Mesa in use whatever graphics card the machine has.
  GameOutcome o = RunGame(Display() + " LIBGL_ALWAYS_SOFTWARE=1 MESA_GL_VERSION_OVERRIDE=2.1", "--autopilot --seconds 2 --data-dir " + data);
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_NE(o.err.find("OpenGL 3.3"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("2.1"), std::string::npos) << "does not say what it found: " << o.err;
}

TEST(WindowStartTest, TheWindowSizeIsRememberedForTheNextRun) {
  ASSERT_FALSE(VirtualDisplay::Shared().Name().empty()) << VirtualDisplay::Shared().Error();
  const std::string data = TempFolder("remember");
  const std::string env = Display() + " LIBGL_ALWAYS_SOFTWARE=1";
  GameOutcome first = RunGame(env, "--autopilot --seconds 2 --window 800x600 --data-dir " + data);
  ASSERT_EQ(first.status, 0) << first.err;
  // Width, height, then the full-screen flag, 0 for a windowed run.
  EXPECT_EQ(ReadFile(data + "/window.txt"), "800 600 0\n");
  // No size given: the remembered one is used (and remembered again).
  GameOutcome second = RunGame(env, "--autopilot --seconds 2 --data-dir " + data);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(ReadFile(data + "/window.txt"), "800 600 0\n");
  // The separator is missing, so the run must fail and name the expected form instead of falling
  // back to the remembered 800x600.
  GameOutcome bad = RunGame(env, "--autopilot --seconds 2 --window 800by600 --data-dir " + data);
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("WxH"), std::string::npos) << bad.err;
}

TEST(WindowStartTest, ASizeLargerThanTheDisplayOpensWithinItsUsableArea) {
  ASSERT_FALSE(VirtualDisplay::Shared().Name().empty()) << VirtualDisplay::Shared().Error();
  const std::string env = Display() + " LIBGL_ALWAYS_SOFTWARE=1";
  struct Case {
    const char* name;
    const char* remembered;  // window.txt before the run ("" none)
    const char* option;
    // Only a size typed by the player earns the warning; a remembered one is reduced silently.
    bool warned;
  };
  // The virtual display is 1280x720 and has no panels.
  const Case cases[] = {
      {"remembered from an earlier run", "16384 16384 0\n", "", false},
      {"remembered taller than the display", "1000 4000 0\n", "", false},
      {"remembered full screen, coming back to a size larger than the display", "16384 16384 1\n", "", false},
      {"given on the command line", "", "--window 16384x16384 ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = TempFolder("too-big");
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the game starts.
    if (*c.remembered) std::ofstream(data + "/window.txt") << c.remembered;
    // A non-empty option ends in its own space, because --data-dir is joined straight onto it.
    GameOutcome o = RunGame(env, std::string("--autopilot --seconds 1 ") + c.option + "--data-dir " + data);
    ASSERT_EQ(o.status, 0) << o.err;
    // What the run ends at is what it opened at, and what the next one opens at.
    std::istringstream kept(ReadFile(data + "/window.txt"));
    int w = 0, h = 0;
    // The full-screen flag after the two numbers stays unread, so the full-screen case is judged
    // by its size alone.
    ASSERT_TRUE(kept >> w >> h) << ReadFile(data + "/window.txt");
    EXPECT_LE(w, 1280);
    EXPECT_LE(h, 720);
    // The lower bounds catch a size that was cut down to nothing, which the upper bounds alone
    // would pass.
    EXPECT_GE(w, 64);
    EXPECT_GE(h, 64);
    const bool warned = o.err.find("--window 16384x16384 is larger than the display's usable area; the window opens at 1280x720") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << o.err;
  }
}

// A refused text must leave both outputs at 0, even when part of it is readable: "800x" may not
// leave 800 in the width. "10x10" is well formed yet refused for its size.
TEST(WindowStartTest, WindowSizesParse) {
  struct Case {
    const char* text;
    bool ok;
    int w, h;
  } cases[] = {{"1280x720", true, 1280, 720}, {"640X480", true, 640, 480}, {"800", false, 0, 0},
               {"800x", false, 0, 0},         {"10x10", false, 0, 0},    {"800x600x", false, 0, 0},
               {"-800x600", false, 0, 0}};
  for (const Case& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(ParseWindowSize(c.text, w, h), c.ok) << c.text;
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
  }
}
