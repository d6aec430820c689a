/*
 * Turns anchored rectangles into window coordinates and finds what takes a press. Resolve climbs
 * from an object to its canvas, then solves each rectangle inside its parent's, with one scale
 * taken from the window; a window taller than wide uses the portrait values where they are set.
 * Visible canvases are listed back to front, and a press is tried from the front until a button
 * holds the point or the modal limit is reached. Solved rectangles are not stored, so a resized
 * window counts from the next call.
 */
#include "platform/ui/UiLayout.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "kits/input/ModalRule.h"
#include "platform/input/UiButton.h"
#include "platform/ui/Ui.h"

namespace {
bool InUnit(Vec2 v) { return v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1; }

// For a parent from 0 to 1000, both anchors and the pivot at 0.5, offset 10, size 200 and scale 2:
// the size is 400, the pivot lies at 500 + 20 = 520, and the result starts at 520 - 200 = 320.
float SolveAxis(float parentMin, float parentSize, float aMin, float aMax, float pivot, float offset, float size,
                float scale, float& outSize) {
  float lo = parentMin + aMin * parentSize;
  float hi = parentMin + aMax * parentSize;
  // Size adds to the span between the anchors, so a negative one is a margin: anchors 0 and 1 over
  // 1000 with size -40 at scale 1 leave 960.
  outSize = std::max(0.0f, (hi - lo) + size * scale);
  float pivotAt = lo + pivot * (hi - lo) + offset * scale;
  return pivotAt - pivot * outSize;
}

bool ShownButton(const UiButton* b) { return b && b->enabled() && b->gameObject().ActiveInHierarchy(); }

// Parents come before their children, so children are drawn over them. An inactive object takes
// its whole subtree out.
void CollectCanvas(GameObject& go, std::vector<GameObject*>& out) {
  if (!go.ActiveInHierarchy() || go.IsDestroying()) return;
  out.push_back(&go);
  for (Transform* child : go.transform().Children()) CollectCanvas(child->gameObject(), out);
}
}  // namespace

std::string UiPlacement::Problem() const {
  if (!InUnit(anchorMin) || !InUnit(anchorMax)) return "anchors are fractions of the parent, from 0 to 1";
  if (anchorMin.x > anchorMax.x || anchorMin.y > anchorMax.y) return "anchorMin lies beyond anchorMax";
  // Each axis is checked by itself: a rectangle may stretch across and still need a height.
  if ((anchorMin.x == anchorMax.x && size.x <= 0) || (anchorMin.y == anchorMax.y && size.y <= 0))
    return "a rectangle between meeting anchors needs a positive size";
  return "";
}

UiPlacement UiPortraitPlacement::Over(const UiPlacement& landscape) const {
  // NaN in x marks the whole pair as not set; y is not looked at, so a pair is replaced as one.
  auto pick = [](Vec2 portrait, Vec2 otherwise) { return std::isnan(portrait.x) ? otherwise : portrait; };
  return {pick(anchorMin, landscape.anchorMin), pick(anchorMax, landscape.anchorMax), pick(pivot, landscape.pivot),
          pick(offset, landscape.offset), pick(size, landscape.size)};
}

UiPlacement UiRect::Placement(bool inPortrait) const {
  const UiPlacement landscape{anchorMin, anchorMax, pivot, offset, size};
  return inPortrait ? portrait.Over(landscape) : landscape;
}

std::string UiRect::Problem() const { return Placement(false).Problem(); }

std::string UiRect::PortraitProblem() const {
  std::string problem = Placement(true).Problem();
  return problem.empty() ? problem : "in a portrait window " + problem;
}

std::string UiRectProblem(const Component& control) {
  const GameObject& go = control.gameObject();
  if (!go.GetComponentInParent<UiCanvas>()) return "";
  if (go.GetComponent<UiRect>()) return "";
  return fmt::format("'{}' is a UI control without a rectangle (a UiRect component)", go.name);
}

// A name that finds no object hides the canvas, just as an inactive object does.
bool UiCanvas::Visible() const {
  if (!gameObject().ActiveInHierarchy()) return false;
  if (visibleWith.empty()) return true;
  GameObject* with = World::HasCurrent() ? World::Current().Find(visibleWith) : nullptr;
  return with && with->ActiveInHierarchy();
}

// A square window counts as landscape.
bool UiLayout::Portrait(Vec2 window) { return window.y > window.x; }

Vec2 UiLayout::Reference(Vec2 window) {
  return Portrait(window) ? Vec2{ReferenceSize.y, ReferenceSize.x} : ReferenceSize;
}

float UiLayout::Scale(Vec2 window) {
  const Vec2 reference = Reference(window);
  // The smaller ratio makes the whole reference fit: with a reference of 1000 by 500, a window of
  // 2000 by 600 gives min(2, 1.2) = 1.2.
  return std::max(0.0f, std::min(window.x / reference.x, window.y / reference.y));
}

Rect UiLayout::Solve(const UiRect& rect, const Rect& parent, float scale, bool inPortrait) {
  const UiPlacement r = rect.Placement(inPortrait);
  Rect out;
  out.x = SolveAxis(parent.x, parent.width, r.anchorMin.x, r.anchorMax.x, r.pivot.x, r.offset.x, r.size.x, scale,
                    out.width);
  out.y = SolveAxis(parent.y, parent.height, r.anchorMin.y, r.anchorMax.y, r.pivot.y, r.offset.y, r.size.y, scale,
                    out.height);
  return out;
}

// A canvas starts from the full window whatever it hangs under, and an object without a UiRect
// passes its parent's rectangle on unchanged. The scale comes from the window at every level and
// is not multiplied down the tree.
Rect UiLayout::Resolve(const GameObject& object, Vec2 window) {
  Rect parent{0, 0, window.x, window.y};
  if (const Transform* p = object.transform().Parent(); p && !object.GetComponent<UiCanvas>())
    parent = Resolve(p->gameObject(), window);
  const UiRect* rect = object.GetComponent<UiRect>();
  return rect ? Solve(*rect, parent, Scale(window), Portrait(window)) : parent;
}

std::vector<GameObject*> UiLayout::DrawOrder() {
  if (!World::HasCurrent()) return {};
  return DrawOrder(World::Current());
}

std::vector<GameObject*> UiLayout::DrawOrder(World& world) {
  std::vector<GameObject*> out;
  // The typed query visits only canvases (a walk of every city object with a cast was a sixth
  // of the window's main thread); it keeps object order, so equal sort orders stay as before.
  std::vector<UiCanvas*> canvases;
  world.FindAll(canvases);
  std::erase_if(canvases, [](const UiCanvas* c) { return c->gameObject().IsDestroying(); });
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
  // The test reads i before lowering it, so 5 objects with the first reachable at 2 visit 4, 3, 2,
  // and an empty order ends without wrapping below 0.
  for (size_t i = order.size(); i-- > rule.FirstReachable();) {
    GameObject* go = order[i];
    if (!go->GetComponent<UiRect>()) continue;
    UiButton* b = go->GetComponent<UiButton>();
    if (!ShownButton(b)) continue;
    if (!RectContains(UiLayout::Resolve(*go, window), point)) continue;
    if (button) *button = b;
    return go;
  }
  // With no button at the point the rule's front object is the answer, so TakesPress can be true
  // while ButtonAt returns null.
  return rule.Front();
}
}  // namespace

UiButton* UiLayout::ButtonAt(Vec2 point, Vec2 window) {
  UiButton* b = nullptr;
  PressTarget(point, window, &b);
  return b;
}

bool UiLayout::TakesPress(Vec2 point, Vec2 window) { return PressTarget(point, window, nullptr) != nullptr; }

Rect CoverRegion(const Rect& picture, float targetAspect) {
  // Written as a negation so that a NaN aspect is turned away too.
  if (picture.width <= 0 || picture.height <= 0 || !(targetAspect > 0)) return picture;
  Rect r = picture;
  // Cuts the longer side evenly at both ends: 400 by 200 at aspect 1 keeps a width of 200 starting
  // 100 further in.
  if (picture.width / picture.height > targetAspect) {
    r.width = picture.height * targetAspect;
    r.x += (picture.width - r.width) / 2;
  } else {
    r.height = picture.width / targetAspect;
    r.y += (picture.height - r.height) / 2;
  }
  return r;
}

// The far edges are left out, so of two rectangles side by side only one holds a point on their
// common edge.
bool RectContains(const Rect& a, Vec2 p) { return p.x >= a.x && p.x < a.x + a.width && p.y >= a.y && p.y < a.y + a.height; }

// Rectangles that merely touch do not overlap.
bool RectsOverlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Slack is how far the inner rectangle may stick out on each side and still count as inside.
bool RectInside(const Rect& inner, const Rect& outer, float slack) {
  return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
         inner.x + inner.width <= outer.x + outer.width + slack && inner.y + inner.height <= outer.y + outer.height + slack;
}
