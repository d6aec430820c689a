/*
 * Shows, hides and looks up UI elements by name and category, and registers the UI component and
 * asset types with a world. Each call searches the world's objects afresh and keeps no list, so
 * elements that are switched off can still be found and shown again.
 */
#include "platform/ui/UiElements.h"

#include <vector>

#include "platform/ui/Ui.h"

namespace {
/// Every live element of that name and category, active or not.
std::vector<UiElement*> Matching(std::string_view name, std::string_view category) {
  std::vector<UiElement*> found;
  // Without a world nothing matches: Show and Hide then log their warning, and IsShown answers
  // false.
  if (!World::HasCurrent()) return found;
  std::vector<UiElement*> onObject;
  for (GameObject* go : World::Current().AllObjects()) {
    if (go->IsDestroying()) continue;
    onObject.clear();
    go->GetComponents(onObject);
    for (UiElement* e : onObject)
      if (e->category == category && e->Name() == name) found.push_back(e);
  }
  return found;
}

void SetShown(std::string_view name, std::string_view category, bool shown) {
  std::vector<UiElement*> elements = Matching(name, category);
  if (elements.empty()) {
    Log::Warning("No UI element '{}' in category '{}' to {}", name, category, shown ? "show" : "hide");
    return;
  }
  // Pointers stay valid until the end of the frame, whatever OnEnable/OnDisable do.
  for (UiElement* e : elements) e->gameObject().SetActive(shown);
}
}  // namespace

void UiElements::Show(std::string_view name, std::string_view category) { SetShown(name, category, true); }
void UiElements::Hide(std::string_view name, std::string_view category) { SetShown(name, category, false); }

// One active match is enough. The object's own switch is tested, so an element under a hidden
// parent still counts as shown.
bool UiElements::IsShown(std::string_view name, std::string_view category) {
  for (UiElement* e : Matching(name, category))
    if (e->gameObject().ActiveSelf()) return true;
  return false;
}

void RegisterUiTypes(World& world) {
  world.RegisterComponent<UiText>();
  world.RegisterComponent<UiImage>();
  world.RegisterComponent<UiElement>();
  world.RegisterComponent<ValueBar>();
  world.RegisterComponent<UiRect>();
  world.RegisterComponent<UiCanvas>();
  world.RegisterComponent<UiRole>();
  world.RegisterComponent<UiMapView>();
  world.RegisterAssetType<Texture>();
  world.RegisterAssetType<Sprite>();
}
