/*
 * Holds a character on a wall from the moment a climb starts until it jumps, loses the wall,
 * reaches the ground or is disabled. Meanwhile its rigidbody is kinematic and each step moves the
 * transform directly, then casts a ray to see whether the wall is still there. Every way out goes
 * through ExitClimb, which restores the body and the animator flag.
 */
#include "platform/character/FreeClimb.h"

#include "kits/character/Ground.h"
#include "platform/character/Animator.h"
#include "platform/physics/Rigidbody.h"

namespace {
void SetClimbingBool(GameObject& o, bool value) {
  if (Animator* animator = o.GetComponentInChildren<Animator>()) animator->SetBool(AnimatorParameters::kClimbing, value);
}
}  // namespace

void FreeClimb::OnDisable() { ExitClimb(); }

bool FreeClimb::TryStartClimb() {
  if (!IsActiveAndEnabled() || climbing_) return false;
  const Vec3 chest = transform().GetPosition() + Vec3::Up() * chestHeight;
  RaycastHit hit;
  if (!Physics::Raycast(chest, kit::Flat(transform().Forward()), hit, reach)) return false;
  if (!hit.collider || hit.collider->transform().IsChildOf(transform())) return false;
  if (!hit.collider->gameObject().CompareTag(climbableTag)) return false;
  return StartClimb(hit.normal);
}

bool FreeClimb::StartClimb(Vec3 wallNormal) {
  if (!IsActiveAndEnabled()) return false;
  wallNormal_ = wallNormal;
  const Vec3 facing = kit::Flat(-wallNormal);
  if (facing.SqrMagnitude() > 0) transform().SetRotation(Quat::LookRotation(facing));
  // A call during a climb only updates the normal and facing. Going on would save the kinematic
  // state set below as the one to restore, and the body would stay kinematic after the climb.
  if (climbing_) return true;
  climbing_ = true;
  if (auto* rb = gameObject().GetComponent<Rigidbody>()) {
    wasKinematic_ = rb->IsKinematic();
    rb->SetVelocity(Vec3::Zero());
    rb->SetKinematic(true);
  }
  SetClimbingBool(gameObject(), true);
  return true;
}

void FreeClimb::ClimbStep(Vec2 input, bool jump) {
  if (!climbing_) return;
  if (jump) {
    ExitClimb();
    return;
  }
  Transform& t = transform();
  const float step = climbSpeed * Time::DeltaTime();
  t.SetPosition(t.GetPosition() + (Vec3::Up() * input.y + kit::Flat(t.Right()) * input.x) * step);

  const Vec3 chest = t.GetPosition() + Vec3::Up() * chestHeight;
  RaycastHit hit;
  // Reaches half as far again as the ray that starts a climb, so a wall caught at the limit of
  // reach is not lost on the next step.
  const bool wall = Physics::Raycast(chest, kit::Flat(t.Forward()), hit, reach * 1.5f) && hit.collider &&
                    hit.collider->gameObject().CompareTag(climbableTag);
  if (!wall) {
    // Over the top: step onto the ledge.
    ExitClimb();
    // Only upward input steps onto the ledge; leaving the wall sideways or downwards just lets go.
    if (input.y > 0) t.SetPosition(t.GetPosition() + Vec3::Up() * chestHeight + kit::Flat(t.Forward()) * reach);
    return;
  }
  // Saved before the ground ray below reuses hit.
  wallNormal_ = hit.normal;
  // Climbing down onto the ground ends the climb.
  if (input.y < 0 && Physics::Raycast(chest, Vec3::Down(), hit, chestHeight + 0.05f) && hit.collider &&
      !hit.collider->transform().IsChildOf(t))
    ExitClimb();
}

void FreeClimb::ExitClimb() {
  if (!climbing_) return;
  climbing_ = false;
  if (auto* rb = gameObject().GetComponent<Rigidbody>()) rb->SetKinematic(wasKinematic_);
  SetClimbingBool(gameObject(), false);
}
