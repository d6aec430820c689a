#pragma once
// The developer overlay F3 toggles: frame time, UI draw calls, objects, mouse look, autopilot.

#include <SDL2/SDL.h>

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
  void Draw(const WindowSession& session, const UiRenderer& ui, bool mouseLook) const;

 private:
  bool shown_ = false;
  double lastFrameSeconds_ = 0;
  float frameMs_ = 0;
};
