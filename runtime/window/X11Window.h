#pragma once
// What the X server itself says about an SDL window, for the cases where SDL's own record is
// wrong: SDL takes a full-screen request as carried out even when no window manager runs to
// carry it out (plain Xvfb, a bare X session), so its window size is then one the window does
// not have. Every call answers false and does nothing off X11 (Wayland, other drivers).

#include <SDL2/SDL.h>

/// The window's place (from its parent's corner: the screen's without a window manager) and
/// size in pixels as the X server has them.
bool X11WindowGeometry(SDL_Window* window, SDL_Rect& geometry);
/// True when the window is on X11 and no window manager runs on its screen (none announces
/// itself on the root window), so nobody acts on full-screen requests.
bool X11WithoutWindowManager(SDL_Window* window);
/// Moves and resizes the window on the server (no window manager to ask) and waits for the
/// server to have done it.
bool X11PlaceWindow(SDL_Window* window, const SDL_Rect& where);
