#include "platform/input/UiButton.h"

#include "kits/input/InputSystem.h"

namespace {
MethodArg ArgumentFor(const UiButton& b, size_t kind) {
  switch (kind) {
    case 1: return b.intArgument;
    case 2: return b.floatArgument;
    case 3: return b.boolArgument;
    case 4: return b.stringArgument;
    default: return {};
  }
}
}  // namespace

const std::string& UiButton::Name() const { return buttonName.empty() ? gameObject().name : buttonName; }

void UiButton::Press() {
  if (!method.empty()) CallTarget();
  // The call may itself switch screens (a purchase hides its dialog): the button's own
  // screens come after it so that the scene's wiring has the last word.
  for (const Ref<GameObject>& screen : hide)
    if (GameObject* go = screen.Get()) go->SetActive(false);
  for (const Ref<GameObject>& screen : show)
    if (GameObject* go = screen.Get()) go->SetActive(true);
  if (keyCode == KeyCode::None) return;
  if (InputSystem* input = InputSystem::Current())
    input->TapKey(keyCode);
  else
    Log::Warning("On-screen control '{}' has no input system to raise key {}", Name(), keyCode);
}

void UiButton::CallTarget() {
  GameObject* receiver = target.Get();
  if (!receiver) {
    Log::Warning("On-screen control '{}' has no target for '{}'", Name(), method);
    return;
  }
  for (Component* c : receiver->Components()) {
    if (c->IsDestroying()) continue;
    const TypeInfo& info = c->GetTypeInfo();
    if (!component.empty() && info.name != component) continue;
    // The method's declared argument type picks the configured argument: a mismatched
    // variant would make the call do nothing.
    if (const MethodInfo* m = info.FindMethod(method)) {
      c->CallMethod(method, ArgumentFor(*this, m->argKind));
      return;
    }
  }
  Log::Warning("On-screen control '{}': no {} on '{}' has a method '{}'", Name(),
               component.empty() ? std::string("component") : component, receiver->name, method);
}

void RegisterInputTypes(World& world) { world.RegisterComponent<UiButton>(); }
