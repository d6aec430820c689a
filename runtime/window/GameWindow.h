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
  /// Size of the drawable area in pixels (differs from the window size on high-DPI screens):
  /// the size the window really has, as measured after the last events and requests.
  void DrawableSize(int& width, int& height) const;
  /// True while the window has keyboard focus.
  bool Focused() const { return focused_; }
  /// True once focus was lost since the last call (clears the flag).
  bool TakeFocusLost();
  bool Fullscreen() const;
  /// Full screen on the desktop's resolution, or back to the window's last size. Without a
  /// window manager to carry the request out (a bare X server), the window is placed over the
  /// display (and back) directly.
  void SetFullscreen(bool on);
  /// The window size in screen coordinates (what is remembered between runs): the real one,
  /// which after a full-screen request nobody carried out is not what SDL records.
  void WindowSize(int& width, int& height) const;
  /// Resizes the window, no larger than the display's usable area (while full screen: the size
  /// it comes back to).
  void SetSize(int width, int height);
  /// The usable area of the window's display (without panels and docks) in screen coordinates.
  SDL_Rect UsableArea() const;
  /// True when the size asked for at opening did not fit the display and was shrunk to it.
  bool ShrunkToDisplay() const { return shrunk_; }
  /// The GL version the context reports ("3.3 (Mesa ...)").
  const std::string& GlVersion() const { return glVersion_; }

  SDL_Window* Handle() const { return window_; }
  SDL_GLContext Context() const { return context_; }

  /// The game's key code for an SDL key, 0 when the game has none for it.
  static int MapKey(SDL_Keycode key);

 private:
  GameWindow() = default;
  /// Reads the window's real size (SDL's record, corrected by the display server's).
  void MeasureSize();
  /// Places the window over the display (or back where it was) when no window manager runs
  /// to carry out a full-screen change.
  void PlaceWithoutWindowManager(bool fullscreen, const SDL_Rect& windowed);
  /// Held for the window's life (declared first: released last).
  std::unique_ptr<SdlSubsystem> video_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  EventFilter filter_;
  bool focused_ = true;
  bool focusLost_ = false;
  bool shrunk_ = false;
  // The measured sizes: screen coordinates and drawable pixels.
  int width_ = 0, height_ = 0, drawableWidth_ = 0, drawableHeight_ = 0;
  /// Where the window was before it was placed over the display by hand (no window manager).
  SDL_Rect placedFrom_{};
  std::string glVersion_;
};
