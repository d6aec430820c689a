/*
 * Drives a windowed game session from a test, or the game executable as a child process, and gives
 * back what it drew or printed. In the in-process path, RunWindowed makes sure the shared display
 * is up, then builds the session and installs the test's callback as its frame probe; PlayIntoCity
 * layers scene tracking and a frame budget on that. Inside the callback a test can grab pixels
 * into a Picture, judge them with the colour counters, look up objects by path and queue clicks.
 * RunGame instead goes through the shell and collects exit status and output from files in a
 * temporary folder.
 */
#include "tests/window/WindowHarness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/ui/UiLayout.h"
#include "runtime/render/SceneRenderer.h"
#include "tests/window/VirtualDisplay.h"

// Mesa's software driver and the system bus library keep a few allocations until exit that the
// leak checker cannot see freed; only those libraries are excused, never our own code.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this hook by its unmangled name, hence the C linkage. It covers only this
  // process; RunGame writes a list for its child.
  return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libGLX_mesa.so\n";
}

int Picture::CountNear(float r, float g, float b, int tolerance) const {
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (Near(x, y, r, g, b, tolerance)) ++n;
  return n;
}

// Compares red, green and blue and ignores alpha. The limit is inclusive: 0.5 becomes 127.5, so a
// tolerance of 3 accepts bytes 125 to 130. Coordinates are not range-checked, so callers must stay
// inside the picture.
bool Picture::Near(int x, int y, float r, float g, float b, int tolerance) const {
  const uint8_t* p = At(x, y);
  const float want[3] = {r * 255, g * 255, b * 255};
  for (int c = 0; c < 3; ++c)
    if (std::abs(static_cast<float>(p[c]) - want[c]) > static_cast<float>(tolerance)) return false;
  return true;
}

int Picture::DistinctColours() const {
  std::set<uint32_t> seen;
  // Each pixel packs into a 15-bit key, five bits per channel: (255, 8, 0) gives 31, 1, 0 and so
  // 31776. The bound skips an incomplete last pixel and gives 0 for an empty picture.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    seen.insert((static_cast<uint32_t>(rgba[i] >> 3) << 10) | (static_cast<uint32_t>(rgba[i + 1] >> 3) << 5) | (rgba[i + 2] >> 3));
  return static_cast<int>(seen.size());
}

std::string TempFolder(const std::string& tag) {
  auto dir = std::filesystem::temp_directory_path() / ("citygame-window-" + tag + "-" + std::to_string(getpid()));
  // The process id keeps parallel test processes apart, but reusing a tag within one process wipes
  // the earlier folder.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

WindowSessionOptions TestWindowOptions(const std::string& dataDir, uint64_t seed) {
  WindowSessionOptions o;
  o.session.assets = GAME_SOURCE_DIR "/assets";
  o.session.dataDir = dataDir;
  o.session.seed = seed;
  o.width = 1280;
  o.height = 720;
  o.fullscreen = 0;
  o.autopilot = true;
  o.vsync = false;
  // At this step the 3000-frame budget in PlayIntoCity comes to 100 seconds of game time.
  o.fixedFrameTime = 1.0f / 30.0f;
  o.application.linkMode = LinkMode::Record;  // no browser from a test
  return o;
}

int RunWindowed(WindowSessionOptions options, const std::function<bool(WindowSession&)>& step) {
  // Must come before the session is built, because starting the display is what sets DISPLAY for
  // this process.
  VirtualDisplay& display = VirtualDisplay::Shared();
  if (display.Name().empty()) {
    ADD_FAILURE() << "no virtual display: " << display.Error();
    return -1;
  }
  WindowSession session(std::move(options));
  session.SetFrameProbe(step);
  return session.Run();
}

Picture ReadScreen(WindowSession& session) {
  Picture p;
  session.Window().DrawableSize(p.width, p.height);
  SceneRenderer::ReadScreen(p.width, p.height, p.rgba);
  return p;
}

Picture ReadCameraTexture(WindowSession& session, const std::string& name) {
  Picture p;
  session.Renderer().ReadCameraTexture(name, p.width, p.height, p.rgba);
  return p;
}

std::string SaveScreenshot(const Picture& picture, const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(GAME_BINARY_DIR) / "screens";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / (name + ".png")).string();
  EXPECT_TRUE(SceneRenderer::WritePng(path, picture.width, picture.height, picture.rgba)) << path;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

GameOutcome RunGame(const std::string& env, const std::string& args) {
  const std::string dir = TempFolder("cli");
  // The sanitized build reports leaks here without failing the run: the driver is unloaded before
  // the check and cannot be named; the in-process window tests check our own code for leaks.
  // Thread-local storage is not scanned: the sanitizer's scan of a display driver's unloaded
  // dynamic TLS crashes it on the way out (losing what the game had printed), and the loader's
  // blocks that only TLS points to are then suppressed.
  const std::string supp = dir + "/lsan.supp";
  // The temporary stream closes at the end of this statement, so the list is on disk before the
  // child starts.
  std::ofstream(supp) << "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libGLX_mesa.so\nleak:ld-linux-x86-64.so.2\n";
  // `env` goes first so its options precede any assignment, and LSAN_OPTIONS after it so this
  // value wins. The shell parses both strings, so callers do their own quoting.
  const std::string cmd = "env " + env + " LSAN_OPTIONS=exitcode=0:use_tls=0:suppressions=" + supp + " " + CITYGAME_EXE + " " + args + " >" + dir +
                          "/out.txt 2>" + dir + "/err.txt";
  GameOutcome o;
  const int raw = std::system(cmd.c_str());
  // system() returns a wait status, not the exit code; -1 stands for a shell that did not exit
  // normally.
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = ReadFile(dir + "/out.txt");
  o.err = ReadFile(dir + "/err.txt");
  return o;
}

void PlayIntoCity(const std::string& tag, int settleFrames, const std::function<bool(WindowSession&, int)>& inCity,
                  bool handsOffInCity) {
  // Starting at -1 makes the first city frame number 0, and makes the final check fail even for a
  // settleFrames of 0 if the city never appears.
  int cityFrames = -1;
  long long frames = 0;
  const int status = RunWindowed(TestWindowOptions(TempFolder(tag)), [&](WindowSession& s) {
    ++frames;
    if (handsOffInCity && s.GetWorld().ActiveSceneIndex() == kGameScene) s.SetAutopilotPaused(true);
    // The budget counts city frames too, so inCity has to return false before it runs out.
    if (frames > 3000) {
      ADD_FAILURE() << "the autopilot did not reach the city";
      return false;
    }
    if (s.GetWorld().ActiveSceneIndex() != kGameScene) return true;
    ++cityFrames;
    if (cityFrames < settleFrames) return true;
    // The callback's number starts at 0 once settling is over: with settleFrames 10, city frame 10
    // passes 0.
    return inCity(s, cityFrames - settleFrames);
  });
  EXPECT_EQ(status, 0);
  EXPECT_GE(cityFrames, settleFrames) << "never reached the city";
}

void ExpectDrawn(const Picture& p, const std::string& what) {
  EXPECT_GT(p.DistinctColours(), 40) << what << " looks blank";
  EXPECT_LT(p.CountNear(kSkyColor[0], kSkyColor[1], kSkyColor[2], 3), p.width * p.height * 9 / 10) << what << " is only sky";
  int black = p.CountNear(0, 0, 0, 4);
  EXPECT_LT(black, p.width * p.height / 2) << what << " is mostly black";
}

// Rebuilds each object's path from its parents and compares it whole, so a bare child name does
// not match. With duplicate paths the first in the world's order wins.
GameObject* ByPath(World& world, const std::string& path) {
  for (GameObject* go : world.AllObjects()) {
    std::string p = go->name;
    for (const Transform* t = go->transform().Parent(); t; t = t->Parent()) p = t->gameObject().name + "/" + p;
    if (p == path) return go;
  }
  return nullptr;
}

bool Shown(World& world, const std::string& path) {
  GameObject* go = ByPath(world, path);
  return go && go->ActiveInHierarchy();
}

void ClickAt(WindowSession& s, const std::string& path) {
  GameObject* go = ByPath(s.GetWorld(), path);
  // A failed assertion returns from this function only; the calling test carries on.
  ASSERT_NE(go, nullptr) << path;
  int ww = 0, wh = 0;
  s.Window().WindowSize(ww, wh);
  const Rect r = UiLayout::Resolve(*go, {static_cast<float>(ww), static_cast<float>(wh)});
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SDL_GetWindowID(s.Window().Handle());
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  e.button.x = static_cast<int>(r.x + r.width / 2);
  // Layout measures y from the bottom, SDL from the top: in a 720-high window, a control at y 100
  // with height 40 is clicked at 600.
  e.button.y = static_cast<int>(static_cast<float>(wh) - (r.y + r.height / 2));
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

Material* AddFlatMaterial(World& world, const std::string& name, Color color) {
  auto m = std::make_unique<Material>();
  m->name = name;
  m->color = color;
  m->emission = 1;
  // Ownership moves to the world, so the returned pointer is only borrowed.
  return static_cast<Material*>(world.AddAsset(Material::AssetKind, std::move(m)));
}

// Does not start the virtual display itself, and returns null after recording the failure, so
// callers check before use.
std::unique_ptr<GameWindow> SmallWindow() {
  WindowError error = WindowError::None;
  std::string message;
  WindowOptions wo;
  wo.width = 320;
  wo.height = 200;
  auto window = GameWindow::Open(wo, error, message);
  EXPECT_NE(window, nullptr) << message;
  return window;
}
