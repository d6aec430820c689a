#pragma once
// The one modal rule for on-screen controls, for presses by name (the autopilot, recordings,
// code) and by pointer (clicks and touches) alike: while a modal screen is shown, the frontmost
// one in drawing order cuts off every control drawn behind it. Controls on it, under it or drawn
// in front of it may fire; with none shown every control may. A screen is modal when its UiRect
// or its UiElement says so.
//
//   ModalRule rule(world);                                   // once per press
//   if (const GameObject* screen = rule.Blocking(control)) { /* drop the press */ }

#include <cstddef>
#include <vector>

class GameObject;
class World;

/// True when the object's UiRect or (enabled) UiElement marks it modal.
bool IsModalScreen(const GameObject& go);

class ModalRule {
 public:
  /// Reads the world's drawing order now (the world's canvases, back to front).
  explicit ModalRule(World& world);

  /// The frontmost shown modal screen, or nullptr when none is shown.
  GameObject* Front() const { return front_; }
  /// The screen that blocks `control`, or nullptr when it may fire.
  const GameObject* Blocking(const GameObject& control) const;
  /// The shown objects back to front; those from FirstReachable() on are not cut off.
  const std::vector<GameObject*>& Order() const { return order_; }
  size_t FirstReachable() const { return first_; }

 private:
  std::vector<GameObject*> order_;
  size_t first_ = 0;
  GameObject* front_ = nullptr;
};

/// The screen that blocks `control` now, or nullptr (one control; reads the world's order).
const GameObject* ModalPanelBlocking(World& world, const GameObject& control);
