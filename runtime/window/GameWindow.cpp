#include "runtime/window/GameWindow.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "platform/input/Input.h"
#include "runtime/window/X11Window.h"

namespace {

/// The usable area of the display a window is on (the first display before there is a window).
SDL_Rect UsableBounds(SDL_Window* window) {
  const int index = window != nullptr ? std::max(SDL_GetWindowDisplayIndex(window), 0) : 0;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(index, &usable) != 0) usable = {};
  return usable;
}

/// Shrinks a size to the usable area (left alone when the display does not say); true when it did.
bool FitInto(const SDL_Rect& usable, int& width, int& height) {
  if (usable.w <= 0 || usable.h <= 0 || (width <= usable.w && height <= usable.h)) return false;
  width = std::min(width, usable.w);
  height = std::min(height, usable.h);
  return true;
}

}  // namespace

bool GameWindow::DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if ((x == nullptr || *x == 0) && (w == nullptr || *w == 0)) return false;
  return SdlSubsystem(SDL_INIT_VIDEO).Ok();
}

std::unique_ptr<GameWindow> GameWindow::Open(const WindowOptions& o, WindowError& error, std::string& message) {
  error = WindowError::None;
  auto video = std::make_unique<SdlSubsystem>(SDL_INIT_VIDEO);
  if (!video->Ok()) {
    error = WindowError::NoDisplay;
    message = fmt::format("no display: {}", video->Error());
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // A size larger than the display (a remembered one from another screen) is clamped to the
  // display's usable area: the window must fit, and its buffers stay the display's size.
  int width = o.width, height = o.height;
  std::unique_ptr<GameWindow> w(new GameWindow());
  w->shrunk_ = FitInto(UsableBounds(nullptr), width, height);
  w->video_ = std::move(video);
  w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (w->window_ == nullptr) {
    error = WindowError::NoOpenGL;
    message = fmt::format("could not open an OpenGL window: {}", SDL_GetError());
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (w->context_ == nullptr) {
    // Ask for any context to say what the driver offers instead.
    std::string wanted = SDL_GetError();
    SDL_GL_ResetAttributes();
    SDL_GLContext any = SDL_GL_CreateContext(w->window_);
    std::string found = "none";
    if (any != nullptr) {
      const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
      found = v ? v : "unknown";
      SDL_GL_DeleteContext(any);
    }
    error = WindowError::OldOpenGL;
    message = fmt::format("OpenGL 3.3 core is needed; the driver offers {} ({})", found, wanted);
    return nullptr;
  }
  const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  w->glVersion_ = v ? v : "";
  if (epoxy_gl_version() < 33) {
    error = WindowError::OldOpenGL;
    message = fmt::format("OpenGL 3.3 core is needed; the driver offers {}", w->glVersion_);
    return nullptr;
  }
  if (o.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!o.vsync) SDL_GL_SetSwapInterval(0);
  if (o.fullscreen) {
    // Opened full screen: the windowed size to come back to, centred on the display.
    const SDL_Rect display = UsableBounds(w->window_);
    w->PlaceWithoutWindowManager(true, {display.x + (display.w - width) / 2, display.y + (display.h - height) / 2, width, height});
  }
  w->MeasureSize();
  return w;
}

GameWindow::~GameWindow() {
  if (context_ != nullptr) SDL_GL_DeleteContext(context_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

int GameWindow::MapKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<int>(k);
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<int>(k);
  switch (k) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN: return KeyCode::Return;
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RCTRL: return KeyCode::RightControl;
    default: return 0;
  }
}

bool GameWindow::PumpEvents(InputFeed* input) {
  bool open = true;
  const int height = height_;
  bool windowEvent = false;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (e.type == SDL_QUIT) open = false;
    if (e.type == SDL_WINDOWEVENT) {
      windowEvent = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        focused_ = false;
        focusLost_ = true;
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        focused_ = true;
      } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        open = false;
      }
    }
    if (filter_ && filter_(e)) continue;
    if (input == nullptr) continue;
    // Pointer positions go to the game in pixels from the bottom-left corner.
    auto at = [&](int x, int y) { return Vec2{static_cast<float>(x), static_cast<float>(height - y)}; };
    switch (e.type) {
      case SDL_KEYDOWN:
        if (e.key.repeat == 0 && (e.key.keysym.sym == SDLK_F11 || (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT) != 0))) {
          SetFullscreen(!Fullscreen());
          break;
        }
        if (e.key.repeat == 0)
          if (int k = MapKey(e.key.keysym.sym)) input->KeyDown(k);
        break;
      case SDL_KEYUP:
        if (int k = MapKey(e.key.keysym.sym)) input->KeyUp(k);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) input->PointerDown(at(e.button.x, e.button.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) input->PointerUp(at(e.button.x, e.button.y));
        break;
      case SDL_MOUSEMOTION:
        input->PointerMovedTo(at(e.motion.x, e.motion.y));
        break;
      default:
        break;
    }
  }
  // After a window event only (a resize, a full-screen change SDL recorded, done or not): the
  // measurement is a round trip to the X server. Our own requests measure where they are made.
  if (windowEvent) MeasureSize();
  return open;
}

void GameWindow::Swap() { SDL_GL_SwapWindow(window_); }

void GameWindow::MeasureSize() {
  SDL_GetWindowSize(window_, &width_, &height_);
  SDL_GL_GetDrawableSize(window_, &drawableWidth_, &drawableHeight_);
  // X11 has no scaling between the two; the server has the size the window really has.
  SDL_Rect real{};
  if (X11WindowGeometry(window_, real) && (real.w != width_ || real.h != height_)) {
    width_ = drawableWidth_ = real.w;
    height_ = drawableHeight_ = real.h;
  }
}

void GameWindow::DrawableSize(int& width, int& height) const {
  width = drawableWidth_;
  height = drawableHeight_;
}

void GameWindow::WindowSize(int& width, int& height) const {
  width = width_;
  height = height_;
}

SDL_Rect GameWindow::UsableArea() const { return UsableBounds(window_); }

void GameWindow::SetSize(int width, int height) {
  FitInto(UsableArea(), width, height);
  if (Fullscreen() && placedFrom_.w > 0) {
    // Placed over the display by hand: the size to come back to.
    placedFrom_.w = width, placedFrom_.h = height;
  } else {
    SDL_SetWindowSize(window_, width, height);
    // Kept on the display: a larger window may have grown past its edge.
    const SDL_Rect usable = UsableArea();
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    if (usable.w > 0 && usable.h > 0) {
      const int inX = std::clamp(x, usable.x, usable.x + usable.w - width);
      const int inY = std::clamp(y, usable.y, usable.y + usable.h - height);
      if (inX != x || inY != y) SDL_SetWindowPosition(window_, inX, inY);
    }
  }
  MeasureSize();
}

bool GameWindow::TakeFocusLost() {
  bool lost = focusLost_;
  focusLost_ = false;
  return lost;
}

bool GameWindow::Fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void GameWindow::SetFullscreen(bool on) {
  if (on == Fullscreen()) return;
  SDL_Rect before{};
  SDL_GetWindowPosition(window_, &before.x, &before.y);
  before.w = width_, before.h = height_;
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  PlaceWithoutWindowManager(on, before);
  MeasureSize();
}

void GameWindow::PlaceWithoutWindowManager(bool fullscreen, const SDL_Rect& windowed) {
  // SDL records a full-screen change as done; with no window manager to do it, do it here.
  if (!X11WithoutWindowManager(window_)) return;
  if (fullscreen) {
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &display) == 0 && X11PlaceWindow(window_, display))
      placedFrom_ = windowed;
  } else if (placedFrom_.w > 0) {
    X11PlaceWindow(window_, placedFrom_);
    placedFrom_ = {};
  }
}
