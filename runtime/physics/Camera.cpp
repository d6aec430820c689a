// Cameras: viewport rays and the main camera lookup.

#include "platform/physics/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Enabled cameras in the order they were enabled; Main() scans this instead of the scene.
std::vector<Ref<Camera>>& Enabled() {
  static std::vector<Ref<Camera>> cameras;
  return cameras;
}
}  // namespace

Ray Camera::ViewportPointToRay(Vec3 viewport) const {
  const Transform& t = transform();
  const Vec3 p = t.GetPosition();
  const Quat r = t.GetRotation();
  const float x = 2 * viewport.x - 1, y = 2 * viewport.y - 1;
  if (orthographic) {
    // A negative size flips both axes (the map camera mirrors its view this way).
    Vec3 offset{x * orthographicSize * aspect, y * orthographicSize, nearClipPlane};
    return {p + r * offset, r * Vec3::Forward()};
  }
  const float h = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  Vec3 dir{x * h * aspect, y * h, 1};
  return {p + r * (dir * nearClipPlane), (r * dir).Normalized()};
}

Camera* Camera::Main() {
  if (!World::HasCurrent()) return nullptr;
  World* world = &World::Current();
  for (const Ref<Camera>& ref : Enabled()) {
    Camera* c = ref.Get();
    if (!c || &c->gameObject().world() != world || !c->IsActiveAndEnabled() || c->IsDestroying()) continue;
    if (c->gameObject().IsDestroying() || !c->gameObject().CompareTag("MainCamera")) continue;
    return c;
  }
  return nullptr;
}

void Camera::OnEnable() { Enabled().push_back(this); }

void Camera::OnDisable() {
  auto& v = Enabled();
  v.erase(std::remove_if(v.begin(), v.end(), [this](const Ref<Camera>& r) { return !r.Get() || r.Get() == this; }),
          v.end());
}
