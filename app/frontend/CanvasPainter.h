#pragma once
// Draws every canvas of the running scene from the UI kit's state: texts (with a soft shadow),
// images and sprites, value bars, buttons,
// modal screens over a dimmed window, maps (the map camera's picture, or its markers until the
// camera has drawn) and, on each control a key binding presses or stands for, its key. Touch-only
// controls are left out while the player uses the mouse and keys.

#include <optional>
#include <string>
#include <vector>

#include "app/frontend/ScreenStyle.h"
#include "platform/Math.h"
#include "kits/input/ModalRule.h"  // IsModalScreen, the one rule of what is modal
#include "platform/ui/Sprite.h"

class GameObject;
class SceneRenderer;
class UiRenderer;
struct Settings;

class CanvasPainter {
 public:
  CanvasPainter(UiRenderer& ui, const SceneRenderer& scene, const Settings& settings, bool touchControlsHidden)
      : ui_(ui), scene_(scene), settings_(settings), touchControlsHidden_(touchControlsHidden) {}
  /// Draws the canvases into a drawable of this size.
  void Draw(Vec2 size);

 private:
  /// The key a control shows: where, its name and its text size.
  struct KeyCap {
    Rect rect;
    std::string name;
    float pixels;
  };
  /// Where the key cap of a control goes (none for a control without a shown key); moves its
  /// label (`label`, the control's rectangle to begin with) down when the cap would cover it.
  std::optional<KeyCap> PlaceKeyCap(const GameObject& go, const Rect& r, float scale, Rect& label) const;
  /// Draws an object's rectangle `r`; its text goes in `label`.
  void DrawObject(GameObject& go, const Rect& r, const Rect& label, float scale);
  void DrawMap(GameObject& view, const Rect& r);
  /// True when `r` lies inside the window and over no drawn control but `self`.
  bool ClearOfControls(const Rect& r, const GameObject& self) const;

  struct Placed {
    GameObject* object;
    Rect rect;
  };

  UiRenderer& ui_;
  const SceneRenderer& scene_;
  const Settings& settings_;
  bool touchControlsHidden_;
  /// This frame's drawn objects and their rectangles, in drawing order.
  std::vector<Placed> placed_;
};

/// True for an object that is, or lies under, a touch-only control.
bool IsTouchOnly(const GameObject& go);

/// The smallest text the screens draw, in window pixels.
inline constexpr float kMinimumTextPixels = ScreenStyle::MinimumText;
