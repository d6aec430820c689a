/*
 * Turns one frame of player input into turning, aiming, climbing, walking and jumping, and tracks
 * whether the player sits in a vehicle. SetInput stores the input and Update consumes it, leaving
 * the body alone while CanMove refuses. Movement goes through the Rigidbody's velocity, so a
 * kinematic body is not walked. Awake must run first, since it finds or adds the body and the
 * capsule that the other methods use.
 */
#include "platform/character/PlayerCharacter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kits/character/Ground.h"
#include "platform/character/Animator.h"
#include "platform/character/FreeClimb.h"
#include "platform/character/KitObjectNames.h"
#include "platform/character/PlayerHealth.h"
#include "platform/character/Ragdoll.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace {
Ref<PlayerCharacter>& Slot() {
  static Ref<PlayerCharacter> slot;
  return slot;
}

// Shortens only vectors longer than 1, so a diagonal is no faster than a straight walk while a
// half-pushed stick stays slow: (3, 4) becomes (0.6, 0.8), (0.3, 0) is unchanged.
Vec2 ClampLength(Vec2 v) {
  float m = std::sqrt(v.x * v.x + v.y * v.y);
  return m > 1 ? Vec2(v.x / m, v.y / m) : v;
}
}  // namespace

PlayerCharacter* PlayerCharacter::Instance() { return Slot().Get(); }

void PlayerCharacter::Awake() {
  // The first live player keeps the slot. A later one takes it over only when the holder is gone
  // or already being destroyed.
  if (PlayerCharacter* live = Slot().Get(); !live || live->IsDestroying()) Slot() = this;
  GameObject& o = gameObject();
  o.name = std::string(KitObjectNames::Player);
  o.tag = "Player";
  if (!transform().Parent()) o.world().DontDestroyOnLoad(&o);

  Rigidbody* rb = o.GetComponent<Rigidbody>();
  if (!rb) rb = o.AddComponent<Rigidbody>();
  rb->freezeRotation = true;
  body_ = rb;
  CapsuleCollider* capsule = o.GetComponent<CapsuleCollider>();
  if (!capsule) {
    capsule = o.AddComponent<CapsuleCollider>();
    capsule->radius = 0.3f;
    capsule->height = 1.8f;
    capsule->center = {0, 0.9f, 0};
  }
  capsule_ = capsule;
}

void PlayerCharacter::OnEnable() { input_ = {}; }

void PlayerCharacter::OnDisable() {
  // Input left over from before the pause must not fire a jump or a step when the component is
  // enabled again.
  input_ = {};
  look_ = {};
  StopWalking();
}

void PlayerCharacter::SetInput(const PlayerInput& input) {
  const bool jump = input_.jump;  // an on-screen jump this frame is kept
  input_ = input;
  input_.jump |= jump;
}

bool PlayerCharacter::CanMove() const {
  if (inVehicle) return false;
  const GameObject& o = gameObject();
  if (auto* r = o.GetComponent<Ragdoll>(); r && r->IsActive()) return false;
  if (auto* h = o.GetComponent<PlayerHealth>(); h && h->IsDead()) return false;
  return true;
}

void PlayerCharacter::Update() {
  // Taking the input also clears it, even when the player cannot move: a jump pressed while lying
  // down is dropped, not saved for later.
  const PlayerInput in = std::exchange(input_, PlayerInput{});
  look_ = {in.turn, in.look};
  if (!CanMove()) return;
  const Vec2 move = ClampLength(in.move);

  FreeClimb* climb = gameObject().GetComponent<FreeClimb>();
  // While climbing, FreeClimb has sole control: no turning, aiming or velocity is applied below.
  if (climb && climb->IsClimbing()) {
    climb->ClimbStep(move, in.jump);
    return;
  }
  if (in.turn != 0) {
    const float yaw = transform().GetEulerAngles().y + in.turn * turnRate;
    transform().SetRotation(Quat::Euler(0, yaw, 0));
  }
  aimPitch = std::clamp(aimPitch + in.look * turnRate, minAimPitch, maxAimPitch);
  if (climb && move.y > 0.5f && climb->TryStartClimb()) return;

  Rigidbody* rb = body_.Get();
  if (!rb || rb->IsKinematic()) return;
  const float speed = in.run ? runSpeed : walkSpeed;
  const Vec3 planar = (kit::Flat(transform().Forward()) * move.y + kit::Flat(transform().Right()) * move.x) * speed;
  // Only x and z are replaced. The vertical speed is kept, so falling continues while the player
  // steers in the air.
  Vec3 v = rb->GetVelocity();
  v.x = planar.x;
  v.z = planar.z;
  const bool grounded = IsGrounded();
  if (in.jump && grounded) v.y = jumpSpeed;
  rb->SetVelocity(v);

  if (Animator* animator = gameObject().GetComponentInChildren<Animator>()) {
    // Speeds go to the animator as a share of runSpeed: walking forward at 2 with a runSpeed of 5
    // gives 0.4. The floor of 0.01 avoids dividing by zero.
    animator->SetFloat(AnimatorParameters::kForward, move.y * speed / std::max(runSpeed, 0.01f));
    animator->SetFloat(AnimatorParameters::kStrafe, move.x * speed / std::max(runSpeed, 0.01f));
    animator->SetBool(AnimatorParameters::kOnGround, grounded);
  }
}

void PlayerCharacter::StopWalking() {
  Rigidbody* rb = body_.Get();
  if (!rb || rb->IsKinematic()) return;
  Vec3 v = rb->GetVelocity();
  rb->SetVelocity({0, v.y, 0});
}

bool PlayerCharacter::IsGrounded() const {
  float radius = 0.3f;
  Vec3 feet = GetPosition();
  if (const CapsuleCollider* c = capsule_.Get()) {
    radius = c->radius;
    // The capsule's lowest point: with the default centre 0.9 and height 1.8 that is the object's
    // origin. The test sphere is a little narrower than the capsule, 0.27 for a radius of 0.3, so
    // a wall touching the side is less likely to count as ground.
    feet = transform().TransformPoint(c->center - Vec3::Up() * (c->height * 0.5f));
  }
  return kit::StandsOnGround(transform(), feet, radius * 0.9f);
}

void PlayerCharacter::TakeDamage(DamageInfo& damage) {
  auto* health = gameObject().GetComponent<PlayerHealth>();
  if (!health) return;
  health->lastHitHasSender = static_cast<bool>(damage.sender.Get());
  if (health->lastHitHasSender) health->lastHitFrom = damage.sender->GetPosition();
  health->TakeDamage(damage.value);
}

void PlayerCharacter::SetInVehicle(bool value) {
  if (value == inVehicle) return;
  Rigidbody* rb = body_.Get();
  if (value) {
    // Must come before SetKinematic, because StopWalking leaves a kinematic body untouched.
    StopWalking();
    inVehicle = true;
    if (rb) {
      bodyWasKinematic_ = rb->IsKinematic();
      rb->SetKinematic(true);
    }
    std::vector<Collider*> colliders;
    gameObject().GetComponentsInChildren(colliders);
    for (Collider* c : colliders)
      if (c->enabled()) {
        c->SetEnabled(false);
        // Only colliders that were on are remembered, so leaving the vehicle does not enable one
        // that was off before.
        switchedOff_.emplace_back(c);
      }
  } else {
    inVehicle = false;
    if (rb) rb->SetKinematic(bodyWasKinematic_);
    for (const Ref<Collider>& c : switchedOff_)
      if (Collider* live = c.Get()) live->SetEnabled(true);
    switchedOff_.clear();
  }
  if (Animator* animator = gameObject().GetComponentInChildren<Animator>()) animator->SetBool(AnimatorParameters::kInVehicle, inVehicle);
}
