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
/// A head with less room than this (metres) is inside a wall: the camera stays at the head.
constexpr float kLeastRoom = 0.05f;
/// Looked-through colliders a sight line passes before it gives up, and the skip past each.
constexpr int kSightHits = 8;
constexpr float kSightSkip = 0.02f;
/// Share of the distance the set shoulder keeps before the others are tried, and the metres
/// further back another must let the camera stay to be taken instead.
constexpr float kRoomyShare = 0.8f;
constexpr float kShoulderSwapGain = 0.75f;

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

bool FollowCamera::Blocked(Vec3 at, float radius) {
  found_.clear();
  Physics::OverlapSphere(at, radius, found_, kDefaultRaycastLayers);
  return std::any_of(found_.begin(), found_.end(), [&](const Collider* c) { return !LooksThrough(*c); });
}

float FollowCamera::RoomAt(Vec3 at) {
  if (!Blocked(at, collisionRadius)) return collisionRadius;
  float free = 0, blocked = collisionRadius;
  for (int i = 0; i < kRefinements; ++i) {
    const float mid = (free + blocked) / 2;
    (Blocked(at, mid) ? blocked : free) = mid;
  }
  return free;
}

float FollowCamera::FreeDistance(Vec3 from, Vec3 to, float radius) {
  const Vec3 d = to - from;
  const float length = d.Magnitude();
  if (collisionRadius <= 0 || length < 1e-4f) return length;
  if (radius < kLeastRoom) return 0;
  const Vec3 dir = d / length;
  // A head against a wall has less room than the sphere: the sphere is only as wide as the room
  // there, so it does not start blocked and still slides out along the wall.
  auto blocked = [&](float s) { return Blocked(from + dir * s, radius); };
  // Steps a little under the sphere's width: every point of the path lies within the radius
  // of a step's centre, so no wall, however thin, falls between two of them.
  float free = 0;
  const float step = radius * 1.8f;
  for (float s = step;; s += step) {
    const float at = std::min(s, length);
    if (blocked(at)) {
      float stop = at;
      for (int i = 0; i < kRefinements; ++i) {
        const float mid = (free + stop) / 2;
        (blocked(mid) ? stop : free) = mid;
      }
      return free;
    }
    free = at;
    if (at >= length) return length;
  }
}

bool FollowCamera::InSight(Vec3 eye, Vec3 point) {
  Vec3 d = point - eye;
  float left = d.Magnitude();
  if (left < 1e-4f) return true;
  const Vec3 dir = d / left;
  RaycastHit hit;
  // Props and the target itself are looked through; anything else on the line hides the target.
  for (int i = 0; i < kSightHits && left > 0 && Physics::Raycast(eye, dir, hit, left, kDefaultRaycastLayers); ++i) {
    if (!LooksThrough(*hit.collider)) return false;
    eye = hit.point + dir * kSightSkip;
    left -= hit.distance + kSightSkip;
  }
  return true;
}

float FollowCamera::SightDistance(Vec3 pivot, Vec3 view, float free, Vec3 feet) {
  // The shoulder leg and the view leg each stay clear of walls, but at a corner the straight
  // line from the camera back to the body can still cross one (the corner inside the bend).
  const Vec3 head = feet + Vec3::Up() * lookHeight, body = feet + Vec3::Up() * (lookHeight * 0.55f);
  auto sees = [&](float d) {
    const Vec3 eye = pivot - view * d;
    return InSight(eye, head) && InSight(eye, body);
  };
  if (sees(free)) return free;
  float near = 0;
  for (int i = 0; i < kRefinements + 2; ++i) {
    const float mid = (near + free) / 2;
    (sees(mid) ? near : free) = mid;
  }
  return near;
}

float FollowCamera::ViewDistance(Vec3 head, Vec3 right, Vec3 view, float room, Vec3 feet, float side) {
  const Vec3 shoulder = right * (shoulderOffset * side);
  const float length = shoulder.Magnitude();
  const float out = length > 1e-4f ? FreeDistance(head, head + shoulder, room) : 0;
  pivot_ = length > 1e-4f ? head + shoulder * (out / length) : head;
  const float free = FreeDistance(pivot_, pivot_ - view * distance, room);
  return collisionRadius > 0 ? SightDistance(pivot_, view, free, feet) : free;
}

float FollowCamera::BestShoulder(Vec3 head, Vec3 right, Vec3 view, float room, Vec3 feet) {
  const float set = ViewDistance(head, right, view, room, feet, 1);
  if (set >= distance * kRoomyShare || shoulderOffset == 0) return 1;
  float best = 1, bestDistance = set;
  for (float side : {-1.0f, 0.0f}) {
    const float d = ViewDistance(head, right, view, room, feet, side);
    if (d > bestDistance + kShoulderSwapGain) best = side, bestDistance = d;
  }
  return best;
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

  // The shoulder the camera looks over: the set one, but where a wall beside the player leaves
  // it little room (the shoulder leg ends against the wall, the view leg starts blocked) the
  // other shoulder or none at all, whichever lets the camera stay back furthest. It moves
  // between them gently.
  const float room = collisionRadius > 0 ? RoomAt(head) : 0;
  const float want = BestShoulder(head, right, view, room, feet);
  side_ = snap ? want : side_ + (want - side_) * Ease(followSharpness, dt);
  float free = ViewDistance(head, right, view, room, feet, side_);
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
