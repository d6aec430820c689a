#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context, its events mapped to the
// input feed (platform/input/InputSource.h, the input kit's interactive source).
//
// Seam for other front-end parts: an event filter. Every SDL_Event is offered first to the
// filter; when it returns true the event is consumed and the default key/mouse mapping never
// sees it (on-screen controls, modal screens, mouse-look and key bindings plug in there).

#include <SDL2/SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/input/InputSource.h"
#include "runtime/sdl/SdlSubsystem.h"

struct WindowOptions {
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  /// Swap on the display's refresh (adaptive when the driver offers it).
  bool vsync = true;
  std::string title = "City Game";
};

/// Why a window could not be opened.
enum class WindowError { None, NoDisplay, NoOpenGL, OldOpenGL };

class GameWindow {
 public:
  /// Offered every event before the default mapping; true consumes it.
  using EventFilter = std::function<bool(const SDL_Event&)>;

  /// Opens the window and its GL context; on failure returns nullptr with `error` and a
  /// one-line `message` saying what was found.
  static std::unique_ptr<GameWindow> Open(const WindowOptions& options, WindowError& error, std::string& message);
  /// True when SDL can reach a video display (X11 or Wayland) from this process.
  static bool DisplayAvailable();
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  void SetEventFilter(EventFilter filter) { filter_ = std::move(filter); }
  /// Drains the event queue: filter first, then keys and mouse into `input` (may be null).
  /// Returns false once the window was asked to close.
  bool PumpEvents(InputFeed* input);
  /// Presents the frame.
  void Swap();
  /// Size of the drawable area in pixels (differs from the window size on high-DPI screens).
  void DrawableSize(int& width, int& height) const;
  /// True while the window has keyboard focus.
  bool Focused() const { return focused_; }
  /// True once focus was lost since the last call (clears the flag).
  bool TakeFocusLost();
  bool Fullscreen() const;
  void SetFullscreen(bool on);
  /// The window size in screen coordinates (what is remembered between runs).
  void WindowSize(int& width, int& height) const;
  /// The GL version the context reports ("3.3 (Mesa ...)").
  const std::string& GlVersion() const { return glVersion_; }

  SDL_Window* Handle() const { return window_; }
  SDL_GLContext Context() const { return context_; }

  /// The game's key code for an SDL key, 0 when the game has none for it.
  static int MapKey(SDL_Keycode key);

 private:
  GameWindow() = default;
  /// Held for the window's life (declared first: released last).
  std::unique_ptr<SdlSubsystem> video_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  EventFilter filter_;
  bool focused_ = true;
  bool focusLost_ = false;
  std::string glVersion_;
};
