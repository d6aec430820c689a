#include "kits/ads/AppLovinEvents.h"

#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/World.h"

namespace {
/// Destroyed this frame: the component, its object or an ancestor (only the destroyed root
/// is marked until the end of the frame).
bool Doomed(const Component& c) {
  if (c.IsDestroying()) return true;
  for (const Transform* t = &c.transform(); t; t = t->Parent())
    if (t->gameObject().IsDestroying()) return true;
  return false;
}
}  // namespace

int AppLovinEvents::Deliver(World& world, std::string_view text) {
  std::vector<Component*> receivers;
  world.FindAll(receivers);
  const MethodArg arg{std::string(text)};
  int called = 0;
  for (Component* c : receivers) {
    // Checked at each call: a handler may destroy later receivers (destruction is deferred).
    if (Doomed(*c)) continue;
    const MethodInfo* m = c->GetTypeInfo().FindMethod(HandlerMethod);
    if (!m || m->argKind != detail::MethodArgKind<std::string>::value) continue;
    c->CallMethod(HandlerMethod, arg);
    ++called;
  }
  return called;
}
