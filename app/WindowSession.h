#pragma once
// The windowed session: the session core (app/SessionCore.h) played in a desktop window, by a
// person, the autopilot or a replay, drawn from the world's render state. Its clock is real
// time, or the headless session's fixed frames when the input is recorded or replayed.
//
// Seams for the other front-end parts (set them before Run):
//  1. Overlay pass: called every frame after the 3D scene and before the swap, with the
//     window's drawable size in pixels (the screens and HUD draw there).
//  2. Event filter: every SDL_Event is offered to it first; returning true consumes the event,
//     otherwise the default key/mouse mapping feeds the input kit.
//  3. Audio: an AudioBackend handed to the audio system, and a per-frame update called after
//     the world's step with the active main camera (the listener; may be null).
// Start and stop hooks run once with the window and its GL context current (after the world
// and its systems exist, before they are destroyed).

#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/HeadlessSession.h"
#include "app/SessionCore.h"
#include "kits/input/InputSources.h"
#include "runtime/render/SceneRenderer.h"
#include "runtime/window/GameWindow.h"

class AudioBackend;
class Autopilot;
class Camera;
class World;
class GameSystems;

/// What a windowed session opens and how it runs.
struct WindowSessionOptions {
  /// Every option of the session core, as for the headless session; its `seconds` limits the
  /// run only when `secondsLimit` is set.
  SessionOptions session;
  /// Window size in screen coordinates; 0: the remembered size (else 1280x720).
  int width = 0;
  int height = 0;
  /// -1: the remembered mode; 0 windowed; 1 fullscreen.
  int fullscreen = -1;
  bool autopilot = false;
  bool vsync = true;
  /// Frames per second at most (0: no cap beyond vsync).
  int frameCap = 0;
  /// Stop after session.seconds of real time (tests and demos); otherwise run until closed.
  bool secondsLimit = false;
  /// Step the game by this many seconds each frame instead of the measured time (tests: the
  /// same game time per frame however fast the machine draws); 0: real time.
  float fixedFrameTime = 0;
};

class WindowSession {
 public:
  using OverlayPass = std::function<void(int drawableWidth, int drawableHeight)>;
  using EventFilter = GameWindow::EventFilter;
  using AudioUpdate = std::function<void(const Camera* listener)>;
  using Hook = std::function<void(WindowSession&)>;
  /// Called after each frame's swap-ready image is drawn (tests take screenshots here);
  /// returning false ends the session.
  using FrameProbe = std::function<bool(WindowSession&)>;

  explicit WindowSession(WindowSessionOptions options);
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  void SetOverlayPass(OverlayPass pass) { overlay_ = std::move(pass); }
  void SetEventFilter(EventFilter filter) { filter_ = std::move(filter); }
  /// The backend (not owned) plays the audio system's voices; `update` runs once per frame.
  void SetAudio(AudioBackend* backend, AudioUpdate update) {
    audioBackend_ = backend;
    audioUpdate_ = std::move(update);
  }
  void SetStartHook(Hook hook) { onStart_ = std::move(hook); }
  void SetStopHook(Hook hook) { onStop_ = std::move(hook); }
  void SetFrameProbe(FrameProbe probe) { probe_ = std::move(probe); }
  /// While paused the autopilot's input is dropped (tests script the game by hand meanwhile).
  void SetAutopilotPaused(bool paused) { autopilotPaused_ = paused; }

  /// Opens the window and plays until it is closed, Ctrl+C, or the time limit; returns the
  /// exit status (0 ran, 1 logged an error, 2 could not start).
  int Run();

  // Valid while Run is running (hooks, probes).
  GameWindow& Window() { return *window_; }
  SceneRenderer& Renderer() { return *renderer_; }
  World& GetWorld() { return core_->GetWorld(); }
  GameSystems& Systems() { return core_->Systems(); }
  /// Real seconds since the first frame.
  double Elapsed() const { return elapsed_; }
  /// The save store's file (its folder is the data folder; empty for a store in memory).
  const std::string& StorePath() const { return storePath_; }
  /// The input source the window's events feed (null while the autopilot or a replay plays).
  InteractiveInput* Interactive() { return interactive_; }
  /// The autopilot playing in the window, or null.
  const Autopilot* Pilot() const { return core_ ? core_->Pilot() : nullptr; }
  long long Frames() const { return frames_; }

 private:
  WindowSessionOptions options_;
  OverlayPass overlay_;
  EventFilter filter_;
  AudioBackend* audioBackend_ = nullptr;
  AudioUpdate audioUpdate_;
  Hook onStart_, onStop_;
  FrameProbe probe_;
  std::unique_ptr<GameWindow> window_;
  std::unique_ptr<SceneRenderer> renderer_;
  SessionCore* core_ = nullptr;
  std::string storePath_;
  InteractiveInput* interactive_ = nullptr;
  bool autopilotPaused_ = false;
  double elapsed_ = 0;
  long long frames_ = 0;
};

/// The window when a display is reachable, else one line saying so and the headless session.
int RunWindowOrHeadless(WindowSessionOptions options);


