#pragma once
// Draws every canvas of the running scene from the UI kit's state: texts (with a soft shadow),
// images and sprites, value bars, buttons,
// modal screens over a dimmed window, and maps (the map camera's picture, or its markers
// until the camera has drawn).

#include "platform/Math.h"
#include "kits/input/ModalRule.h"  // IsModalScreen, the one rule of what is modal
#include "platform/ui/Sprite.h"

class GameObject;
class SceneRenderer;
class UiRenderer;

class CanvasPainter {
 public:
  CanvasPainter(UiRenderer& ui, const SceneRenderer& scene) : ui_(ui), scene_(scene) {}
  /// Draws the canvases into a drawable of this size.
  void Draw(Vec2 size);

 private:
  void DrawObject(GameObject& go, const Rect& r, float scale);
  void DrawMap(GameObject& view, const Rect& r);

  UiRenderer& ui_;
  const SceneRenderer& scene_;
};

