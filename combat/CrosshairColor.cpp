/*
 * Casts a ray through the screen centre each frame and tints the crosshair by the struck object's
 * tag, while hit flashes run separately as timed routines.
 */
#include "combat/CrosshairColor.h"

#include "platform/physics/Physics.h"

namespace {
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr double kFlashSeconds = 0.15;
constexpr Vec3 kScreenCentre{0.5f, 0.5f, 0};
}  // namespace

void CrosshairColor::Awake() {
  // A holder already being destroyed counts as gone, so its successor can register before the
  // removal completes.
  if (CrosshairColor* live = instance.Get(); !live || live->IsDestroying()) instance = this;
}

void CrosshairColor::Start() { cam = Camera::Main(); }

void CrosshairColor::Initialize() { cam = Camera::Main(); }

void CrosshairColor::Update() {
  RaycastHit hit;
  if (!Physics::Raycast(cam->ViewportPointToRay(kScreenCentre), hit, kInfinity, kDefaultRaycastLayers)) return;
  // The hit transform is the body's object when the collider has a body.
  const GameObject& aimed = hit.transform->gameObject();
  SetCrosshairColor(aimed.CompareTag("Enemy") || aimed.CompareTag("Vehicle") ? kRed : kWhite);
}

void CrosshairColor::SetCrosshairColor(Color color) {
  for (const Ref<UiImage>& image : crosshairs) image->color = color;
}

void CrosshairColor::ShowHitIcon() { StartRoutine(HitIconCoroutine()); }

Routine CrosshairColor::HitIconCoroutine() {
  hitIcon->SetActive(true);
  co_await WaitForSeconds(kFlashSeconds);
  // Flashes share one icon: with hits at 0 and 0.1 s, the first routine hides it at about 0.15 s,
  // cutting the second flash short.
  hitIcon->SetActive(false);
}
