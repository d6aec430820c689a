/*
 * Lays the character on its back for recoverSeconds and then stands it up again. Activate starts
 * the LieDown routine, which ends in StandUp; active_ spans the whole time.
 */
#include "platform/character/Ragdoll.h"

#include "platform/character/Animator.h"
#include "platform/character/PlayerHealth.h"
#include "platform/physics/Rigidbody.h"

void Ragdoll::Activate() {
  if (active_) {
    // A new hit while lying restarts the wait from zero. The heading is not read again, since the
    // body is now tilted and StandUp needs the yaw from before the fall.
    StopRoutine(routine_);
  } else {
    active_ = true;
    heading_ = transform().GetEulerAngles().y;
    if (auto* rb = gameObject().GetComponent<Rigidbody>(); rb && !rb->IsKinematic()) {
      Vec3 v = rb->GetVelocity();
      rb->SetVelocity({0, v.y, 0});
    }
    // On its back: the up axis turned to point behind the heading.
    transform().SetRotation(Quat::Euler(-90, heading_, 0));
    if (auto* animator = gameObject().GetComponentInChildren<Animator>()) animator->SetBool(AnimatorParameters::kRagdoll, true);
  }
  routine_ = StartRoutine(LieDown());
}

Routine Ragdoll::LieDown() {
  co_await WaitForSeconds(recoverSeconds);
  StandUp();
}

void Ragdoll::StandUp() {
  // The dead stay down.
  if (auto* health = gameObject().GetComponent<PlayerHealth>(); health && health->IsDead()) return;
  // Reached only by the living: a dead character keeps active_ set.
  active_ = false;
  transform().SetRotation(Quat::Euler(0, heading_, 0));
  if (auto* animator = gameObject().GetComponentInChildren<Animator>()) {
    animator->SetBool(AnimatorParameters::kRagdoll, false);
    animator->SetTrigger(AnimatorParameters::kStandUp);
  }
}
