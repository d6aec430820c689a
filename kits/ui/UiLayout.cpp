#include "platform/ui/UiLayout.h"

#include <algorithm>
#include <fmt/format.h>

#include "kits/input/ModalRule.h"
#include "platform/input/UiButton.h"
#include "platform/ui/Ui.h"

namespace {
bool InUnit(Vec2 v) { return v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1; }

float SolveAxis(float parentMin, float parentSize, float aMin, float aMax, float pivot, float offset, float size,
                float scale, float& outSize) {
  float lo = parentMin + aMin * parentSize;
  float hi = parentMin + aMax * parentSize;
  outSize = std::max(0.0f, (hi - lo) + size * scale);
  float pivotAt = lo + pivot * (hi - lo) + offset * scale;
  return pivotAt - pivot * outSize;
}

bool ShownButton(const UiButton* b) { return b && b->enabled() && b->gameObject().ActiveInHierarchy(); }

void CollectCanvas(GameObject& go, std::vector<GameObject*>& out) {
  if (!go.ActiveInHierarchy() || go.IsDestroying()) return;
  out.push_back(&go);
  for (Transform* child : go.transform().Children()) CollectCanvas(child->gameObject(), out);
}
}  // namespace

std::string UiRect::Problem() const {
  if (!InUnit(anchorMin) || !InUnit(anchorMax)) return "anchors are fractions of the parent, from 0 to 1";
  if (anchorMin.x > anchorMax.x || anchorMin.y > anchorMax.y) return "anchorMin lies beyond anchorMax";
  if ((anchorMin.x == anchorMax.x && size.x <= 0) || (anchorMin.y == anchorMax.y && size.y <= 0))
    return "a rectangle between meeting anchors needs a positive size";
  return "";
}

std::string UiRectProblem(const Component& control) {
  const GameObject& go = control.gameObject();
  if (!go.GetComponentInParent<UiCanvas>()) return "";
  if (go.GetComponent<UiRect>()) return "";
  return fmt::format("'{}' is a UI control without a rectangle (a UiRect component)", go.name);
}

bool UiCanvas::Visible() const {
  if (!gameObject().ActiveInHierarchy()) return false;
  if (visibleWith.empty()) return true;
  GameObject* with = World::HasCurrent() ? World::Current().Find(visibleWith) : nullptr;
  return with && with->ActiveInHierarchy();
}

float UiLayout::Scale(Vec2 window) {
  return std::max(0.0f, std::min(window.x / ReferenceSize.x, window.y / ReferenceSize.y));
}

Rect UiLayout::Solve(const UiRect& r, const Rect& parent, float scale) {
  Rect out;
  out.x = SolveAxis(parent.x, parent.width, r.anchorMin.x, r.anchorMax.x, r.pivot.x, r.offset.x, r.size.x, scale,
                    out.width);
  out.y = SolveAxis(parent.y, parent.height, r.anchorMin.y, r.anchorMax.y, r.pivot.y, r.offset.y, r.size.y, scale,
                    out.height);
  return out;
}

Rect UiLayout::Resolve(const GameObject& object, Vec2 window) {
  Rect parent{0, 0, window.x, window.y};
  if (const Transform* p = object.transform().Parent(); p && !object.GetComponent<UiCanvas>())
    parent = Resolve(p->gameObject(), window);
  const UiRect* rect = object.GetComponent<UiRect>();
  return rect ? Solve(*rect, parent, Scale(window)) : parent;
}

std::vector<GameObject*> UiLayout::DrawOrder() {
  if (!World::HasCurrent()) return {};
  return DrawOrder(World::Current());
}

std::vector<GameObject*> UiLayout::DrawOrder(World& world) {
  std::vector<GameObject*> out;
  std::vector<UiCanvas*> canvases;
  for (GameObject* go : world.AllObjects())
    if (UiCanvas* c = go->GetComponent<UiCanvas>(); c && !go->IsDestroying()) canvases.push_back(c);
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const UiCanvas* a, const UiCanvas* b) { return a->sortOrder < b->sortOrder; });
  for (UiCanvas* c : canvases)
    if (c->Visible()) CollectCanvas(c->gameObject(), out);
  return out;
}

namespace {
// Walks back to front and returns the frontmost object that takes a press at the point.
GameObject* PressTarget(Vec2 point, Vec2 window, UiButton** button) {
  if (button) *button = nullptr;
  if (!World::HasCurrent()) return nullptr;
  // The same rule as presses by name: the frontmost shown modal screen cuts off everything
  // drawn before it.
  const ModalRule rule(World::Current());
  const std::vector<GameObject*>& order = rule.Order();
  for (size_t i = order.size(); i-- > rule.FirstReachable();) {
    GameObject* go = order[i];
    if (!go->GetComponent<UiRect>()) continue;
    UiButton* b = go->GetComponent<UiButton>();
    if (!ShownButton(b)) continue;
    if (!RectContains(UiLayout::Resolve(*go, window), point)) continue;
    if (button) *button = b;
    return go;
  }
  return rule.Front();
}
}  // namespace

UiButton* UiLayout::ButtonAt(Vec2 point, Vec2 window) {
  UiButton* b = nullptr;
  PressTarget(point, window, &b);
  return b;
}

bool UiLayout::TakesPress(Vec2 point, Vec2 window) { return PressTarget(point, window, nullptr) != nullptr; }

bool RectContains(const Rect& a, Vec2 p) { return p.x >= a.x && p.x < a.x + a.width && p.y >= a.y && p.y < a.y + a.height; }

bool RectsOverlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool RectInside(const Rect& inner, const Rect& outer, float slack) {
  return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
         inner.x + inner.width <= outer.x + outer.width + slack && inner.y + inner.height <= outer.y + outer.height + slack;
}
