#pragma once
// Runs the real windowed session on the shared virtual display for tests: the shipped scenes,
// a temporary save store, the autopilot (or scripted input) and a per-frame step that checks,
// acts and takes screenshots (PNG files kept in the build folder's screens/ for people to open).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/WindowSession.h"
#include "platform/render/Render.h"
#include "runtime/window/GameWindow.h"

/// A read-back picture: RGBA rows bottom to top.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  /// The pixel at (x, y) from the bottom-left corner.
  const uint8_t* At(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4; }
  /// Pixels within `tolerance` (per channel, 0-255) of the colour.
  int CountNear(float r, float g, float b, int tolerance) const;
  /// Distinct colours after dropping each channel's low 3 bits.
  int DistinctColours() const;
  /// True when the pixel at (x, y) is within `tolerance` of the colour.
  bool Near(int x, int y, float r, float g, float b, int tolerance) const;
};

/// Options for a test session: autopilot, 1280x720, fixed frame time, store under `dataDir`.
WindowSessionOptions TestWindowOptions(const std::string& dataDir, uint64_t seed = 1);

/// Runs a session; `step` sees every frame after it is drawn and ends the run by returning false.
/// Returns the session's exit status; fails the test when the virtual display is missing.
int RunWindowed(WindowSessionOptions options, const std::function<bool(WindowSession&)>& step);

/// The back buffer of the frame just drawn.
Picture ReadScreen(WindowSession& session);
/// A camera texture ("MiniMap", "BigMap").
Picture ReadCameraTexture(WindowSession& session, const std::string& name);
/// Writes the picture to <build>/screens/<name>.png; returns the path.
std::string SaveScreenshot(const Picture& picture, const std::string& name);
/// A fresh folder under the system's temporary folder.
std::string TempFolder(const std::string& tag);

/// What the game executable did: its exit status and what it printed.
struct GameOutcome {
  int status = -1;
  std::string out, err;
};
/// Runs the game executable under `env` (options such as -u first, then assignments) with
/// `args`, in a fresh folder of its own.
GameOutcome RunGame(const std::string& env, const std::string& args);
/// A file's whole text ("" when missing).
std::string ReadFile(const std::string& path);

/// The scene index of the city.
inline constexpr int kGameScene = 1;

/// Runs the autopilot into the city, then calls `inCity` every frame (with the number of frames
/// since the city was entered) until it returns false or the frame budget runs out; with
/// `handsOffInCity` the autopilot lets go of the controls once in the city.
void PlayIntoCity(const std::string& tag, int settleFrames, const std::function<bool(WindowSession&, int)>& inCity,
                  bool handsOffInCity = false);

/// A picture is "drawn" when it holds a real scene: many colours, not one flat fill.
void ExpectDrawn(const Picture& p, const std::string& what);

/// The object at `path` ("HUD/PauseMenu/ResumeGame"), shown or not.
GameObject* ByPath(World& world, const std::string& path);
/// True when the object at `path` is shown (active in its hierarchy).
bool Shown(World& world, const std::string& path);
/// A left click at the middle of the control at `path`, queued as SDL events for the next frame.
void ClickAt(WindowSession& session, const std::string& path);
/// A flat, fully emissive material of one colour, added to the world's assets.
Material* AddFlatMaterial(World& world, const std::string& name, Color color);
/// A 320x200 window on the virtual display (the test fails when it cannot open).
std::unique_ptr<GameWindow> SmallWindow();
