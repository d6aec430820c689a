#include "platform/traffic/TrafficCameras.h"

#include <algorithm>
#include <cmath>

#include "platform/character/PlayerCharacter.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace {
/// Static shapes narrower than this (both ways across) are looked through: poles, bins, hydrants.
constexpr float kSmallWidth = 1.0f;
/// Halvings that find where between the last free and the first blocked step the sphere touches.
constexpr int kRefinements = 5;

float Ease(float sharpness, float dt) { return sharpness <= 0 ? 1.0f : 1.0f - std::exp(-sharpness * dt); }

Vec3 Along(float yaw, float pitch) {
  const float y = yaw * Mathf::Deg2Rad, p = pitch * Mathf::Deg2Rad;
  return {std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
}

Vec3 WorldScale(const Transform& t) {
  Vec3 s = t.GetLocalScale();
  for (const Transform* p = t.Parent(); p; p = p->Parent()) s = Vec3::Scale(s, p->GetLocalScale());
  return s;
}

float WidthAcross(const Collider& c) {
  const Vec3 s = WorldScale(c.transform());
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) return std::max(box->size.x * std::fabs(s.x), box->size.z * std::fabs(s.z));
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) return 2 * sphere->radius * std::max(std::fabs(s.x), std::fabs(s.z));
  if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) return 2 * capsule->radius * std::max(std::fabs(s.x), std::fabs(s.z));
  return kSmallWidth * 100;  // meshes are ground and walls
}
}  // namespace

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

float FollowCamera::TargetYaw() const {
  const Transform* t = target.Get();
  if (!t) return 0;
  const Vec3 f = t->Forward();
  if (std::fabs(f.x) + std::fabs(f.z) < 1e-5f) return t->GetEulerAngles().y;
  return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

bool FollowCamera::LooksThrough(const Collider& c) const {
  if (const Transform* t = target.Get(); t && c.HitTransform().IsChildOf(t->Root())) return true;
  if (const Rigidbody* body = c.AttachedRigidbody()) return body->mass < lookThroughMass;
  return WidthAcross(c) < kSmallWidth;
}

bool FollowCamera::Blocked(Vec3 at) {
  found_.clear();
  Physics::OverlapSphere(at, collisionRadius, found_, kDefaultRaycastLayers);
  return std::any_of(found_.begin(), found_.end(), [&](const Collider* c) { return !LooksThrough(*c); });
}

float FollowCamera::FreeDistance(Vec3 from, Vec3 to) {
  const Vec3 d = to - from;
  const float length = d.Magnitude();
  if (collisionRadius <= 0 || length < 1e-4f) return length;
  const Vec3 dir = d / length;
  // Steps of half the radius: no wall is thin enough to fall between two of them.
  const float step = collisionRadius * 0.5f;
  float free = 0;
  if (Blocked(from)) return 0;
  for (float s = step;; s += step) {
    const float at = std::min(s, length);
    if (Blocked(from + dir * at)) {
      float blocked = at;
      for (int i = 0; i < kRefinements; ++i) {
        const float mid = (free + blocked) / 2;
        (Blocked(from + dir * mid) ? blocked : free) = mid;
      }
      return free;
    }
    free = at;
    if (at >= length) return length;
  }
}

void FollowCamera::Follow(float yaw, float pitch, bool snap) {
  const Transform* t = target.Get();
  if (!t) return;
  const float dt = Time::DeltaTime();
  snap = snap || !placed_;
  const Vec3 feet = t->GetPosition();
  const float wantHeight = feet.y + lookHeight;
  pivotHeight_ = snap ? wantHeight : pivotHeight_ + (wantHeight - pivotHeight_) * Ease(heightSharpness, dt);
  const Vec3 head{feet.x, pivotHeight_, feet.z};
  const Vec3 right = Vec3::Cross(Vec3::Up(), Along(yaw, 0));
  const Vec3 view = Along(yaw, pitch);

  const float shoulder = std::fabs(shoulderOffset);
  const Vec3 side = shoulderOffset < 0 ? right * -1.0f : right;
  pivot_ = head + side * std::max(0.0f, FreeDistance(head, head + side * shoulder));
  const float free = FreeDistance(pivot_, pivot_ - view * distance);
  // In at once before a wall, back out gently once it is clear.
  current_ = snap || free < current_ ? free : current_ + (free - current_) * Ease(followSharpness, dt);
  placed_ = true;
  transform().SetPositionAndRotation(pivot_ - view * current_, Quat::LookRotation(view));
}

void PlayerCamera::Track(bool snap) {
  const PlayerCharacter* pc = target ? target->gameObject().GetComponent<PlayerCharacter>() : nullptr;
  Follow(TargetYaw(), pc ? pc->aimPitch : 0.0f, snap);
}

void VehicleCamera::Track(bool snap) {
  const float dt = Time::DeltaTime();
  const float yaw = TargetYaw();
  baseYaw_ = snap ? yaw : baseYaw_ + Mathf::WrapAngle(yaw - baseYaw_) * Ease(turnSharpness, dt);
  if (snap) yawOffset_ = pitchOffset_ = restingFor_ = 0;
  const PlayerCharacter* pc = PlayerCharacter::Instance();
  const Vec2 look = pc ? pc->LookInput() : Vec2{};
  if (look.x != 0 || look.y != 0) {
    yawOffset_ = Mathf::WrapAngle(yawOffset_ + look.x * pc->turnRate);
    pitchOffset_ = std::clamp(restPitch + pitchOffset_ + look.y * pc->turnRate, minPitch, maxPitch) - restPitch;
    restingFor_ = 0;
  } else if ((restingFor_ += dt) >= returnDelay) {
    const float k = Ease(returnSharpness, dt);
    yawOffset_ -= yawOffset_ * k;
    pitchOffset_ -= pitchOffset_ * k;
  }
  Follow(baseYaw_ + yawOffset_, restPitch + pitchOffset_, snap);
}
