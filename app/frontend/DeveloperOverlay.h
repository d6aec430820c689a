#pragma once
// The developer overlay F3 toggles: frame time, the scene's frame rate averaged over a second and
// the resolution scale it is drawn at, the main thread's and the GL driver threads' CPU a frame,
// UI draw calls, objects, mouse look, autopilot. While shown it logs the frame figures each second.

#include <SDL2/SDL.h>

struct RenderStats;
class UiRenderer;
class WindowSession;

class DeveloperOverlay {
 public:
  /// True while shown.
  bool Shown() const { return shown_; }
  /// F3 toggles it; true when the event was that key.
  bool HandleEvent(const SDL_Event& e);
  /// Measures the frame time; call once per drawn frame.
  void Tick(double now);
  /// Draws it (inside the UI renderer's frame) when shown.
  void Draw(const WindowSession& session, const UiRenderer& ui, bool mouseLook);

 private:
  void LogSecond(const RenderStats& scene, double now);
  double loggedSeconds_ = 0;
  bool shown_ = false;
  double lastFrameSeconds_ = 0;
  float frameMs_ = 0;
};
