/*
 * Finds the last modal screen in a snapshot of the drawing order, then judges controls by their
 * position relative to it.
 */
#include "kits/input/ModalRule.h"

#include <algorithm>

#include "platform/GameObject.h"
#include "platform/World.h"
#include "platform/ui/UiElements.h"
#include "platform/ui/UiLayout.h"
#include "platform/ui/UiRect.h"

bool IsModalScreen(const GameObject& go) {
  if (const UiRect* r = go.GetComponent<UiRect>(); r && r->modal && r->enabled()) return true;
  const UiElement* e = go.GetComponent<UiElement>();
  return e && e->modal && e->enabled();
}

ModalRule::ModalRule(World& world) : order_(UiLayout::DrawOrder(world)) {
  for (size_t i = order_.size(); i-- > 0;)
    if (IsModalScreen(*order_[i])) {
      first_ = i;
      front_ = order_[i];
      break;
    }
}

const GameObject* ModalRule::Blocking(const GameObject& control) const {
  if (!front_) return nullptr;
  const auto from = order_.begin() + static_cast<std::ptrdiff_t>(first_);
  // The search starts at the modal screen itself, so that screen passes. A control absent from the
  // order counts as blocked, just like one drawn behind.
  return std::find(from, order_.end(), &control) != order_.end() ? nullptr : front_;
}

const GameObject* ModalPanelBlocking(World& world, const GameObject& control) {
  return ModalRule(world).Blocking(control);
}
