#pragma once
// The shipped city at one graphics level in a real window, for the renderer's benchmarks: the
// level chosen in the menu as a player chooses it, the game played past the swing-bubble intro
// (the follow camera is the main one), a window without vsync and a renderer drawing the level
// as the window does. Needs an X display; without DISPLAY it starts its own Xvfb (Mesa's
// software renderer, on two rasteriser threads unless LP_NUM_THREADS says otherwise).

#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/ShippedGameScene.h"
#include "platform/Application.h"
#include "runtime/render/SceneRenderer.h"
#include "runtime/window/GameWindow.h"
#include "tests/window/VirtualDisplay.h"

/// A display for the window: DISPLAY, else the benchmark's own virtual one; throws without either.
inline void EnsureDisplay() {
  setenv("LP_NUM_THREADS", "2", 0);  // read when the first context is made
  const char* d = std::getenv("DISPLAY");
  if ((d == nullptr || *d == 0) && VirtualDisplay::Shared().Name().empty())
    throw std::runtime_error(VirtualDisplay::Shared().Error());
}

struct CityWindow {
  /// `level` 0 (low) to 3 (ultra); throws when the window or the renderer cannot start.
  CityWindow(int level, int width, int height) : game(7) {
    MainMenu& menu = game.Menu();
    const std::array<void (MainMenu::*)(), 4> levels = {&MainMenu::SetLowGraphics, &MainMenu::SetMediumGraphics,
                                                        &MainMenu::SetHighGraphics, &MainMenu::SetUltraGraphics};
    (menu.*levels.at(static_cast<size_t>(level)))();
    game.Play();
    game.Seconds(8);
    WindowOptions wo;
    wo.width = width;
    wo.height = height;
    wo.vsync = false;
    WindowError error = WindowError::None;
    std::string message;
    window = GameWindow::Open(wo, error, message);
    if (!window) throw std::runtime_error(message);
    renderer = std::make_unique<SceneRenderer>();
    if (!renderer->Init(message)) throw std::runtime_error(message);
    renderer->SetSettings(RenderSettingsFor(Application::ActiveQualityPreset()));
  }

  ShippedGame game;
  std::unique_ptr<GameWindow> window;
  std::unique_ptr<SceneRenderer> renderer;
};
