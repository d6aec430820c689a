/*
 * Moves a character along a world vector: it turns towards the vector, sets the body's velocity or
 * shifts the transform, and reports pace and crouch to the animator. The die trigger ends this for
 * good, since nothing here clears stopped_. It is looked for both in Update and at the start of
 * Move, so a dead character halts even if nobody moves it.
 */
#include "platform/character/CharacterLocomotion.h"

#include <cmath>

#include "kits/character/Ground.h"
#include "platform/character/Animator.h"
#include "platform/physics/Rigidbody.h"

void CharacterLocomotion::Start() {
  animator_ = gameObject().GetComponentInChildren<Animator>();
  body_ = gameObject().GetComponent<Rigidbody>();
}

void CharacterLocomotion::Update() { CheckDie(); }

bool CharacterLocomotion::CheckDie() {
  if (stopped_) return true;
  // Move may come before Start (another component's Start); look the parts up then.
  if (!animator_) animator_ = gameObject().GetComponentInChildren<Animator>();
  Animator* animator = animator_.Get();
  if (!animator || !animator->WasTriggered(AnimatorParameters::kDie)) return false;
  stopped_ = true;
  animator->SetFloat(AnimatorParameters::kForward, 0);
  if (Rigidbody* rb = body_.Get(); rb && !rb->IsKinematic()) {
    // Only the sideways speed is cleared; a character that dies in the air goes on falling.
    Vec3 v = rb->GetVelocity();
    rb->SetVelocity({0, v.y, 0});
  }
  return true;
}

void CharacterLocomotion::Move(Vec3 worldVector, bool crouch, bool jump) {
  if (!body_) body_ = gameObject().GetComponent<Rigidbody>();
  if (CheckDie()) return;
  // Keeps diagonals from being faster: (1, 0, 1) becomes about (0.71, 0, 0.71).
  const Vec3 v = Vec3::ClampMagnitude(worldVector, 1.0f);
  const Vec3 planar(v.x, 0, v.z);
  const float pace = moveSpeedMultiplier * (crouch ? 0.5f : 1.0f);
  const Vec3 velocity = planar * (walkSpeed * pace);
  Transform& t = transform();
  const float dt = Time::DeltaTime();

  // A near-zero vector has no direction to look in, so the character keeps its facing.
  if (planar.SqrMagnitude() > 1e-8f) {
    const Quat target = Quat::LookRotation(planar);
    const float angle = Quat::Angle(t.GetRotation(), target);
    const float maxTurn = turnSpeed * dt;
    // At a turnSpeed of 360 and a frame of 0.02 s, maxTurn is 7.2 degrees; a target 90 degrees
    // away is approached by 0.08 of the arc. The first case also covers an angle of 0, which must
    // not be divided by.
    t.SetRotation(angle <= maxTurn ? target : Quat::Slerp(t.GetRotation(), target, maxTurn / angle));
  }

  if (movesObject) {
    Rigidbody* rb = body_.Get();
    if (rb && !rb->IsKinematic()) {
      Vec3 bodyVelocity = rb->GetVelocity();
      bodyVelocity.x = velocity.x;
      bodyVelocity.z = velocity.z;
      if (jump && OnGround()) bodyVelocity.y = jumpSpeed;
      rb->SetVelocity(bodyVelocity);
    } else {
      t.SetPosition(t.GetPosition() + velocity * dt);
    }
  }

  if (Animator* animator = animator_.Get()) {
    animator->SetFloat(AnimatorParameters::kForward, planar.Magnitude() * pace);
    animator->SetBool(AnimatorParameters::kCrouch, crouch);
  }
}

bool CharacterLocomotion::OnGround() const { return kit::StandsOnGround(transform(), transform().GetPosition(), 0.25f); }
