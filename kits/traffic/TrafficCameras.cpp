#include <cmath>

#include "platform/physics/Camera.h"
#include "platform/traffic/TrafficCameras.h"

Camera* FollowCamera::GetCamera() const { return gameObject().GetComponent<Camera>(); }

void FollowCamera::SyncCamera(bool on) const {
  if (Camera* c = GetCamera()) c->SetEnabled(on);
}

// Awake runs for a disabled component too: a camera configured off starts with its Camera off.
void FollowCamera::Awake() { SyncCamera(enabled()); }

void PlayerCamera::Awake() {
  if (!target)
    if (GameObject* player = World::Current().FindWithTag("Player")) target = &player->transform();
  FollowCamera::Awake();
}

void FollowCamera::OnEnable() {
  SyncCamera(true);
  Snap();
}

void FollowCamera::OnDisable() { SyncCamera(false); }

namespace {
Vec3 Behind(const Transform& target, float distance, float height) {
  Vec3 f = target.Forward();
  Vec3 flat = Vec3(f.x, 0, f.z).Normalized();
  if (flat == Vec3::Zero()) flat = Vec3::Forward();
  return target.GetPosition() - flat * distance + Vec3::Up() * height;
}
}  // namespace

void FollowCamera::Snap() {
  Transform* t = target.Get();
  if (!t) return;
  transform().SetPosition(Behind(*t, distance, height));
  transform().LookAt(t->GetPosition() + Vec3::Up() * lookHeight);
}

void FollowCamera::Follow() {
  Transform* t = target.Get();
  if (!t) return;
  const float dt = Time::DeltaTime();
  Vec3 goal = Behind(*t, distance, height);
  float k = followSharpness <= 0 ? 1.0f : 1.0f - std::exp(-followSharpness * dt);
  transform().SetPosition(Vec3::Lerp(transform().GetPosition(), goal, k));
  transform().LookAt(t->GetPosition() + Vec3::Up() * lookHeight);
}
