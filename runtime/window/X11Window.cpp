/*
 * Talks to the X server through Xlib about a window SDL made: reads its geometry, looks for a
 * window manager, or moves and resizes it. Each of the three calls first goes through X11Of, which
 * turns the SDL window into an X display and window id and refuses one that is not on X11. Builds
 * of SDL without X11 get stubs with the same signatures, so callers need no platform checks.
 */
#include "runtime/window/X11Window.h"

#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool X11Of(SDL_Window* window, Display*& display, Window& handle) {
  SDL_SysWMinfo info;
  // SDL reads this version to learn the struct's layout; without it the query fails.
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  handle = info.info.x11.window;
  return display != nullptr && handle != 0;
}

}  // namespace

bool X11WindowGeometry(SDL_Window* window, SDL_Rect& geometry) {
  Display* display = nullptr;
  Window handle = 0;
  if (!X11Of(window, display, handle)) return false;
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (XGetGeometry(display, handle, &root, &x, &y, &w, &h, &border, &depth) == 0) return false;
  geometry = {x, y, static_cast<int>(w), static_cast<int>(h)};
  return true;
}

bool X11WithoutWindowManager(SDL_Window* window) {
  Display* display = nullptr;
  Window handle = 0;
  if (!X11Of(window, display, handle)) return false;
  // A window manager following the desktop conventions names its check window on the root.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  // The lookup does not create the atom (its last argument is True), so none here means no client
  // has set the property.
  if (check == 0) return true;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                        &count, &after, &data);
  const bool found = status == Success && type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return !found;
}

bool X11PlaceWindow(SDL_Window* window, const SDL_Rect& where) {
  Display* display = nullptr;
  Window handle = 0;
  if (!X11Of(window, display, handle) || where.w <= 0 || where.h <= 0) return false;
  XMoveResizeWindow(display, handle, where.x, where.y, static_cast<unsigned>(where.w), static_cast<unsigned>(where.h));
  // Waits for the server, so a geometry read right after sees the new size.
  XSync(display, False);
  return true;
}

#else

bool X11WindowGeometry(SDL_Window*, SDL_Rect&) { return false; }
bool X11WithoutWindowManager(SDL_Window*) { return false; }
bool X11PlaceWindow(SDL_Window*, const SDL_Rect&) { return false; }

#endif
