#include "kits/input/ModalRule.h"

#include <algorithm>

#include "platform/GameObject.h"
#include "platform/World.h"
#include "platform/ui/UiElements.h"

std::vector<const GameObject*> ShownModalPanels(World& world) {
  std::vector<const GameObject*> shown;
  std::vector<UiElement*> elements;
  for (GameObject* go : world.AllObjects()) {
    if (go->IsDestroying() || !go->ActiveInHierarchy()) continue;
    elements.clear();
    go->GetComponents(elements);
    if (std::any_of(elements.begin(), elements.end(), [](const UiElement* e) { return e->modal && e->enabled(); }))
      shown.push_back(go);
  }
  return shown;
}

const GameObject* ModalPanelBlocking(const std::vector<const GameObject*>& shownModals, const GameObject& control) {
  if (shownModals.empty()) return nullptr;
  for (const Transform* t = &control.transform(); t; t = t->Parent())
    if (std::find(shownModals.begin(), shownModals.end(), &t->gameObject()) != shownModals.end()) return nullptr;
  return shownModals.front();
}

const GameObject* ModalPanelBlocking(World& world, const GameObject& control) {
  return ModalPanelBlocking(ShownModalPanels(world), control);
}
