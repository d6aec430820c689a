/*
 * Drives a car by writing its rigidbody's velocity directly rather than pushing it with wheel
 * forces. Input comes as pedals (SetInput, or the keys under playerControlled) or as a speed to
 * hold (SetTargetSpeed), and the latest call decides the mode. Each Update measures the speed
 * along the heading, lets NextSpeed move the commanded speed on by one frame, writes it to the
 * body and turns the wheel models to match. Wheel colliders tell whether the car is on the ground
 * and give the radius for the spin.
 */
#include <cmath>

#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/traffic/Vehicle.h"

namespace {
/// Speed differences below this between what was commanded and what the body does are friction.
constexpr float kSlipTolerance = 1.0f;
}  // namespace

// The ray starts at the wheel's centre, so the radius is used up before suspension travel counts:
// with 0.35 and 0.2, ground up to 0.55 below is contact.
bool WheelCollider::IsGrounded() const {
  if (!IsActiveAndEnabled()) return false;
  return Physics::Raycast(transform().GetPosition(), Vec3::Down(), radius + suspensionTravel);
}

void VehicleDriveControl::Awake() {
  body_ = gameObject().GetComponent<Rigidbody>();
  if (!body_) Log::Warning("VehicleDriveControl on '{}' has no Rigidbody and cannot drive", gameObject().name);
}

void VehicleDriveControl::SetInput(float throttle, float steer, bool handbrake) {
  targetMode_ = false;
  throttle_ = Mathf::Clamp(throttle, -1, 1);
  steer_ = Mathf::Clamp(steer, -1, 1);
  handbrake_ = handbrake;
}

// A negative speed becomes 0, so this mode brakes but does not ask for reverse. It also releases
// the handbrake.
void VehicleDriveControl::SetTargetSpeed(float speed, float steer) {
  targetMode_ = true;
  targetSpeed_ = std::max(0.0f, speed);
  steer_ = Mathf::Clamp(steer, -1, 1);
  handbrake_ = false;
}

// With its wheels off, IsGrounded fails and Update stops writing velocities, which leaves the body
// to the physics.
void VehicleDriveControl::DisableWheelColliders() {
  std::vector<WheelCollider*> all;
  gameObject().GetComponentsInChildren(all, true);
  for (WheelCollider* w : all) w->SetEnabled(false);
}

bool VehicleDriveControl::IsGrounded() const {
  for (const VehicleWheel& w : wheels)
    if (WheelCollider* c = w.wheelCollider.Get(); c && c->IsGrounded()) return true;
  return false;
}

// Opposite keys held together cancel to 0. Running every frame while the player drives, this also
// replaces a target speed set elsewhere.
void VehicleDriveControl::ReadKeys() {
  auto held = [](int a, int b) { return Input::GetKey(a) || Input::GetKey(b); };
  float throttle = (held(VehicleKeys::Throttle, VehicleKeys::ThrottleAlt) ? 1.0f : 0.0f) -
                   (held(VehicleKeys::Reverse, VehicleKeys::ReverseAlt) ? 1.0f : 0.0f);
  float steer = (held(VehicleKeys::SteerRight, VehicleKeys::SteerRightAlt) ? 1.0f : 0.0f) -
                (held(VehicleKeys::SteerLeft, VehicleKeys::SteerLeftAlt) ? 1.0f : 0.0f);
  SetInput(throttle, steer, Input::GetKey(VehicleKeys::Handbrake));
}

float VehicleDriveControl::NextSpeed(float v, float dt) const {
  if (handbrake_) return Vec3::MoveTowards({v, 0, 0}, {}, brakeDeceleration * dt).x;
  if (targetMode_) {
    float target = std::min(targetSpeed_, maxSpeed);
    // Speeding up toward a target is the engine's work, slowing down (or undoing a reverse) the brakes'.
    if (v < target) return v < 0 ? std::min(target, v + brakeDeceleration * dt) : std::min(target, v + acceleration * dt);
    return std::max(target, v - brakeDeceleration * dt);
  }
  if (throttle_ > 0) {
    // Brakes out of a reverse and stops at exactly 0; the engine takes over on the next frame.
    if (v < 0) return std::min(0.0f, v + brakeDeceleration * throttle_ * dt);
    return std::min(maxSpeed, v + acceleration * throttle_ * dt);
  }
  if (throttle_ < 0) {
    // Brake to a stop first; only a stopped car reverses.
    if (v > 0.05f) return std::max(0.0f, v + brakeDeceleration * throttle_ * dt);
    // The throttle is negative here, so adding lowers the speed: from 0, with acceleration 5, full
    // reverse and a dt of 0.02, it becomes -0.1.
    return std::max(-maxReverseSpeed, v + acceleration * throttle_ * dt);
  }
  return Vec3::MoveTowards({v, 0, 0}, {}, coastDeceleration * dt).x;
}

void VehicleDriveControl::Update() {
  if (playerControlled) ReadKeys();
  Rigidbody* rb = body_.Get();
  if (!rb) return;
  Vec3 fwd = transform().Forward();
  Vec3 heading = Vec3(fwd.x, 0, fwd.z).Normalized();
  Vec3 velocity = rb->GetVelocity();
  currentSpeed = Vec3::Dot(velocity, heading);
  const float dt = Time::DeltaTime();
  if (dt > 0 && heading != Vec3::Zero() && IsGrounded()) {
    // The body's ground friction takes a little speed every step; that loss is not the
    // driver's, a larger change (a crash) is.
    float from = std::fabs(currentSpeed - commanded_) < kSlipTolerance ? commanded_ : currentSpeed;
    // With 10 commanded and 9.7 measured, driving goes on from 10; after a crash down to 4, it
    // goes on from 4.
    commanded_ = NextSpeed(from, dt);
    // A car turns only while it rolls, and the other way in reverse. At speed 10, 30 degrees of
    // steering and a wheel base of 2.5, the rate is 10 * 0.577 / 2.5, about 2.3 radians a second.
    float yawRate = commanded_ * std::tan(steer_ * maxSteerAngle * Mathf::Deg2Rad) / std::max(wheelBase, 0.1f);
    // Sideways speed is dropped, so the car does not drift; the vertical part is kept for gravity
    // and bumps.
    rb->SetVelocity(heading * commanded_ + Vec3(0, velocity.y, 0));
    rb->SetAngularVelocity({0, yawRate, 0});
  } else if (dt > 0) {
    // Off the ground the command follows the body, so a landing continues from the real speed and
    // not the one before the jump.
    commanded_ = currentSpeed;
  }
  TurnWheels(dt);
}

void VehicleDriveControl::TurnWheels(float dt) {
  float radius = 0.35f;
  for (const VehicleWheel& w : wheels)
    if (WheelCollider* c = w.wheelCollider.Get()) {
      radius = std::max(c->radius, 0.05f);
      break;
    }
  // At speed 3.5 and radius 0.35 the wheel turns 10 radians a second, about 11.5 degrees in 0.02
  // s. The remainder keeps the angle small on long drives.
  wheelSpin_ = std::fmod(wheelSpin_ + currentSpeed / radius * dt * Mathf::Rad2Deg, 360.0f);
  // Spin about the axle, then steer the front pair; the wheels' own placement is kept apart.
  Quat spin = Quat::AngleAxis(wheelSpin_, Vec3::Right());
  Quat steer = Quat::AngleAxis(steer_ * maxSteerAngle, Vec3::Up());
  // The order matters: the steering below goes to indices 2 and 3, the front pair.
  Ref<Transform>* all[4] = {&backLeft, &backRight, &frontLeft, &frontRight};
  for (int i = 0; i < 4; ++i) {
    Transform* t = all[i]->Get();
    if (!t) continue;
    if (!baseSet_[i]) {
      base_[i] = t->GetLocalRotation();
      baseSet_[i] = true;
    }
    t->SetLocalRotation((i >= 2 ? steer * spin : spin) * base_[i]);
  }
}

bool VehicleFittings::CanEnter() const {
  GameObject* trigger = entryTrigger.Get();
  return IsActiveAndEnabled() && !IsDestroying() && trigger && trigger->ActiveInHierarchy();
}

Vec3 VehicleFittings::SeatPosition() const {
  if (Transform* s = seat.Get()) return s->GetPosition();
  return transform().GetPosition();
}

// Without an exit point, the player gets out 2.5 to the left of the body's origin.
Vec3 VehicleFittings::ExitPosition() const {
  if (Transform* e = exitPoint.Get()) return e->GetPosition();
  const Transform& body = transform();
  return body.GetPosition() - body.Right() * 2.5f;
}
