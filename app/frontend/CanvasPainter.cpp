/*
 * Paints the UI objects in draw order and labels buttons with the key bound to them. Draw first
 * resolves the rectangles into placed_, then for each object chooses a key cap's place, draws the
 * object and puts the cap on top. PlaceKeyCap only measures: it may shrink the label's area, which
 * DrawObject then uses, and it relies on placed_ being filled for this frame. Rectangles have
 * their origin at the bottom left, so a larger y is higher up.
 */
#include "app/frontend/CanvasPainter.h"

#include <algorithm>
#include <cmath>

#include "app/Settings.h"
#include "app/frontend/ScreenStyle.h"
#include "platform/input/UiButton.h"
#include "platform/physics/Camera.h"
#include "platform/ui/Ui.h"
#include "runtime/render/SceneRenderer.h"
#include "runtime/ui/UiRenderer.h"

namespace {

Color MarkerColor(std::string_view name) {
  if (name == "PlayerMarker") return {0.2f, 0.6f, 1, 1};
  if (name == "MissionMarker") return {0.2f, 0.95f, 0.3f, 1};
  if (name == "TargetMarker") return {1, 0.25f, 0.25f, 1};
  if (name == "ShopMarker") return {0.75f, 0.35f, 1, 1};
  return {1, 1, 1, 1};
}

}  // namespace

// The object itself and its ancestors count, so a label or icon nested in a touch-only button is
// hidden along with it.
bool IsTouchOnly(const GameObject& go) {
  for (const Transform* t = &go.transform(); t; t = t->Parent())
    if (const UiButton* b = t->gameObject().GetComponent<UiButton>(); b && b->touchOnly) return true;
  return false;
}

void CanvasPainter::Draw(Vec2 size) {
  const float scale = UiLayout::Scale(size);
  // Every drawn object's rectangle first: a key cap that leaves its control keeps off the others.
  placed_.clear();
  for (GameObject* go : UiLayout::DrawOrder())
    if (!touchControlsHidden_ || !IsTouchOnly(*go)) placed_.push_back({go, UiLayout::Resolve(*go, size)});
  for (const Placed& p : placed_) {
    // The label has the full rectangle unless PlaceKeyCap takes part of it for the cap.
    Rect label = p.rect;
    const std::optional<KeyCap> cap = PlaceKeyCap(*p.object, p.rect, scale, label);
    ui_.SetOwner(p.object);
    DrawObject(*p.object, p.rect, label, scale);
    if (cap) {
      ui_.FillRect(cap->rect, {0, 0, 0, 0.6f}, 4 * scale);
      ui_.DrawText(cap->rect, cap->name, cap->pixels, {1, 0.9f, 0.45f, 1}, TextAlignment::Center, false);
    }
  }
  ui_.SetOwner(nullptr);
}

// Objects without a button, bar or non-empty text, such as panels and pictures, do not block a
// cap. The control itself is skipped.
bool CanvasPainter::ClearOfControls(const Rect& r, const GameObject& self) const {
  const Rect window{0, 0, static_cast<float>(ui_.Width()), static_cast<float>(ui_.Height())};
  if (!RectInside(r, window)) return false;
  for (const Placed& p : placed_) {
    if (p.object == &self) continue;
    const UiText* text = p.object->GetComponent<UiText>();
    const bool control = p.object->GetComponent<UiButton>() || p.object->GetComponent<ValueBar>() ||
                         (text && !text->text.empty());
    if (control && RectsOverlap(r, p.rect)) return false;
  }
  return true;
}

// Tries places from best to worst: the corner, beside the label, under the cap, outside the
// control, then clamped over the corner. Only the beside and under cases change label. Objects
// without a button or a shown key get no cap.
std::optional<CanvasPainter::KeyCap> CanvasPainter::PlaceKeyCap(const GameObject& go, const Rect& r, float scale,
                                                               Rect& label) const {
  const UiButton* button = go.GetComponent<UiButton>();
  if (!button) return std::nullopt;
  const KeyBinding* b = settings_.ShownOn(button->Name());
  if (!b || b->key == 0) return std::nullopt;
  // A small key cap in the control's top right corner, readable at every window size.
  KeyCap cap{{}, KeyName(b->key), ScreenStyle::TextPixels(15, scale)};
  const float width = ui_.TextWidth(cap.name, cap.pixels) + cap.pixels * 0.8f;
  const float height = cap.pixels * 1.25f;
  const float gap = std::max(1.0f, 2 * scale);
  cap.rect = {r.x + r.width - width - gap, r.y + r.height - height - gap, width, height};
  const UiText* text = go.GetComponent<UiText>();
  const float textPixels = text ? ScreenStyle::TextPixels(static_cast<float>(text->fontSize), scale) : 0;
  auto box = [&](const Rect& in) {
    return text && !text->text.empty() ? ui_.TextBox(in, text->text, textPixels, text->alignment, text->wrap) : Rect{};
  };
  const Rect own = box(r);
  // A labelled control shares its area only when at least twice the cap's height: a 20 pixel cap
  // needs 40 pixels. Without a label the corner is tried at any size.
  if (cap.rect.height <= r.height * 0.5f || !text || text->text.empty()) {
    if (!RectsOverlap(cap.rect, own)) return cap;
    // Beside the label, when it still fits on as many lines in what is left of the width.
    Rect beside = r;
    // One gap separates label and cap, the other keeps the cap off the edge: a width of 200 with a
    // 30 pixel cap and gaps of 2 leaves 166, and the cap starts at 168.
    beside.width = r.width - width - 2 * gap;
    const Rect narrowed = box(beside);
    // A greater height means the text wrapped onto more lines, and a box starting left of the area
    // means it no longer fits. One pixel of slack is allowed.
    if (narrowed.height <= own.height && narrowed.x >= beside.x - 1 && !RectsOverlap(narrowed, cap.rect)) {
      cap.rect.y = r.y + (r.height - height) / 2;
      label = beside;
      return cap;
    }
    // Under the cap, when the label's lines fit below it.
    if (r.height - height - gap >= own.height) {
      // Only the height shrinks, which cuts the strip at the top where the cap sits: 60 high with
      // a 20 pixel cap and a gap of 2 leaves 38.
      label.height = r.height - height - gap;
      return cap;
    }
  }
  // On a control too small to share (small windows keep the cap's text size): just outside
  // it, where no other control is and the window holds it.
  const Rect outside[] = {
      {r.x + r.width - width, r.y + r.height + gap, width, height},
      {r.x - width - gap, r.y + (r.height - height) / 2, width, height},
      {r.x + r.width + gap, r.y + (r.height - height) / 2, width, height},
      {r.x + r.width - width, r.y - height - gap, width, height},
  };
  // The order is above, left, right, below; the first clear place wins.
  for (const Rect& at : outside)
    if (ClearOfControls(at, go)) {
      cap.rect = at;
      return cap;
    }
  // Crowded all round: over the control's corner, inside the window.
  const Rect window{0, 0, static_cast<float>(ui_.Width()), static_cast<float>(ui_.Height())};
  // The inner max keeps the upper bound from falling under 0 when the cap is larger than the
  // window, as std::clamp needs ordered bounds.
  cap.rect.x = std::clamp(cap.rect.x, 0.0f, std::max(0.0f, window.width - cap.rect.width));
  cap.rect.y = std::clamp(cap.rect.y, 0.0f, std::max(0.0f, window.height - cap.rect.height));
  return cap;
}

// Layers go from back to front: the modal backdrop, one of bar, sprite, map or plain colour, the
// button's plate, then the text.
void CanvasPainter::DrawObject(GameObject& go, const Rect& r, const Rect& label, float scale) {
  UiRenderer& ui = ui_;
  const UiImage* image = go.GetComponent<UiImage>();
  const UiButton* button = go.GetComponent<UiButton>();
  const ValueBar* bar = go.GetComponent<ValueBar>();
  const UiText* text = go.GetComponent<UiText>();
  if (IsModalScreen(go) && !image) {
    const Rect window{0, 0, static_cast<float>(ui.Width()), static_cast<float>(ui.Height())};
    ui.FillRect(window, ScreenStyle::Dim);
    // A modal screen that fills the window to within a pixel gets the dimming alone, without a
    // panel or border.
    if (r.width < window.width - 1 || r.height < window.height - 1) {
      ui.FillRect(r, ScreenStyle::Panel, 12 * scale);
      ui.OutlineRect(r, ScreenStyle::ButtonEdge, 2 * scale, 12 * scale);
    }
  }
  if (bar) {
    ui.FillRect(r, ScreenStyle::BarBack, 4 * scale);
    Rect fill = r;
    fill.width = r.width * bar->Fill();
    // On a bar the image only lends its colour to the fill; its sprite is not drawn.
    if (fill.width > 0) ui.FillRect(fill, image ? image->color : ScreenStyle::BarFill, 4 * scale);
  } else if (image && image->sprite) {
    ui.DrawSprite(r, *image->sprite, image->color, image->preserveAspect);
  } else if (go.GetComponent<UiMapView>()) {
    DrawMap(go, r);
  } else if (image && !button) {
    ui.FillRect(r, image->color);
  }
  if (button && !(image && image->sprite)) {
    ui.FillRect(r, ScreenStyle::Button, 10 * scale);
    ui.OutlineRect(r, ScreenStyle::ButtonEdge, 2 * scale, 10 * scale);
    // A button with an image but neither sprite nor text would be a blank plate, so it gets a
    // cross.
    if (!text && image) ui.DrawText(r, "X", ScreenStyle::TextPixels(36, scale), Color::White(), TextAlignment::Center, false);
  }
  if (text && !text->text.empty()) {
    // Never below a readable size, however small the window.
    const float px = ScreenStyle::TextPixels(static_cast<float>(text->fontSize), scale);
    // A soft shadow keeps HUD texts readable over a bright street.
    Rect shadow = label;
    // Right and down, by at least one pixel so that the shadow survives small scales. Its alpha
    // follows the text's, so both fade together.
    shadow.x += std::max(1.0f, 2 * scale);
    shadow.y -= std::max(1.0f, 2 * scale);
    ui.DrawText(shadow, text->text, px, {0, 0, 0, 0.7f * text->color.a}, text->alignment, text->wrap);
    ui.DrawText(label, text->text, px, text->color, text->alignment, text->wrap);
  }
}

void CanvasPainter::DrawMap(GameObject& view, const Rect& r) {
  UiRenderer& ui = ui_;
  ui.FillRect(r, {0.12f, 0.16f, 0.13f, 0.92f}, 6);
  ui.OutlineRect(r, ScreenStyle::ButtonEdge, 2, 6);
  const Camera* cam = view.GetComponent<UiMapView>()->camera.Get();
  if (!cam) return;
  if (unsigned id = scene_.CameraTexture(cam->targetTexture)) {
    ui.DrawGlTexture(r, id);
    // The texture covers the first outline, so it is drawn again.
    ui.OutlineRect(r, ScreenStyle::ButtonEdge, 2, 6);
    return;
  }
  // Before the map camera has drawn: the markers alone.
  const Vec3 centre = cam->gameObject().transform().GetPosition();
  // The size is half the visible height. The absolute value and the minimum of 1 prevent a
  // mirrored map and a division by zero. With size 50 and a map 200 pixels high, one metre is 2
  // pixels.
  const float half = std::max(1.0f, std::fabs(cam->orthographicSize));
  const float pixelsPerMetre = (r.height / 2) / half;
  for (GameObject* go : World::Current().AllObjects()) {
    const int layer = go->GetLayer();
    // The range check comes first because shifting by a negative or too large layer is undefined.
    if (layer < 0 || layer > 31 || !(cam->cullingMask & (1 << layer)) || !go->ActiveInHierarchy()) continue;
    const Vec3 p = go->transform().GetPosition();
    // World x and z become map x and y; height is ignored.
    Vec2 at{r.x + r.width / 2 + (p.x - centre.x) * pixelsPerMetre, r.y + r.height / 2 + (p.z - centre.z) * pixelsPerMetre};
    const float dot = std::max(5.0f, r.height / 40);
    // Markers beyond the map's range stay at its edge, so their direction can still be read.
    at.x = std::clamp(at.x, r.x + dot, r.x + r.width - dot);
    at.y = std::clamp(at.y, r.y + dot, r.y + r.height - dot);
    // The dot value is half the side and also the corner radius, which makes the square a disc.
    ui.FillRect({at.x - dot, at.y - dot, 2 * dot, 2 * dot}, MarkerColor(go->name), dot);
  }
}
