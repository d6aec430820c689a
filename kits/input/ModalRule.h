#pragma once
// The modal rule for on-screen controls: while a panel marked modal (UiElement::modal) is
// shown, a control fires only when it lies under a shown modal panel. The input system applies
// it to presses by name; a window's pointer hit-testing applies it to clicks and touches with
// the same functions, so that a question on screen cannot be bypassed by the controls behind it.
//
//   std::vector<const GameObject*> modals = ShownModalPanels(world);   // once per click
//   if (const GameObject* panel = ModalPanelBlocking(modals, control)) { /* drop the click */ }

#include <vector>

class GameObject;
class World;

/// The objects of every modal UiElement that is active in the hierarchy, in world order.
std::vector<const GameObject*> ShownModalPanels(World& world);

/// The panel that blocks `control` (the first of `shownModals`), or nullptr when the control
/// may fire: none is shown, or the control is one of them or lies under one of them. Being
/// under any shown modal panel is enough, so two panels shown at once never lock every control.
const GameObject* ModalPanelBlocking(const std::vector<const GameObject*>& shownModals, const GameObject& control);

/// The same for one control, reading the world's shown modal panels.
const GameObject* ModalPanelBlocking(World& world, const GameObject& control);
