#include "combat/HitPlayerCollider.h"

#include "platform/character/Ragdoll.h"

namespace {
/// Metres per second the object must exceed to knock the player down.
constexpr float kKnockDownSpeed = 3.0f;
constexpr float kRestSeconds = 5.0f;
}  // namespace

// The body the volume rides on: the nearest up its parents, not the hierarchy's root, which for
// a vehicle nested under a group (a mission's car) is the group.
void HitPlayerCollider::Start() { rb = gameObject().GetComponentInParent<Rigidbody>(); }

Rigidbody& HitPlayerCollider::Body() {
  // Contacts of the frame an object appears in come before its Start.
  if (!rb) Start();
  return *rb;
}

void HitPlayerCollider::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Player") || disabled) return;
  if (!(Body().GetVelocity().Magnitude() > kKnockDownSpeed)) return;
  if (Ragdoll* ragdoll = other.gameObject().GetComponentInParent<Ragdoll>()) ragdoll->Activate();
  DisableForSeconds(kRestSeconds);
}

void HitPlayerCollider::DisableForSeconds(float time) {
  disabled = true;
  Invoke("Enable", time);
}

void HitPlayerCollider::Enable() { disabled = false; }
