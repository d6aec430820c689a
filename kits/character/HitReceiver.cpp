/*
 * Finds the component that answers for a struck collider and passes damage to it. Deliver serves a
 * single hit and DeliverBlast a whole sphere; both pick their targets through For, which passes
 * over disabled receivers.
 */
#include "platform/character/HitReceiver.h"

#include <algorithm>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace {
HitReceiver* EnabledReceiverOn(const GameObject& object) {
  std::vector<HitReceiver*> all;
  object.GetComponents(all);
  for (HitReceiver* r : all)
    if (r->enabled()) return r;
  return nullptr;
}
}  // namespace

void HitReceiver::ReceiveHit(DamageInfo& damage, Attacker* /*attacker*/) {
  if (overrideReaction) damage.reactionId = reactionId;
}

// The collider's own object comes before the body it is attached to, so one part of a character
// can react differently from the rest.
HitReceiver* HitReceiver::For(const Collider& collider) {
  if (HitReceiver* own = EnabledReceiverOn(collider.gameObject())) return own;
  if (Rigidbody* body = collider.AttachedRigidbody()) return EnabledReceiverOn(body->gameObject());
  return nullptr;
}

bool HitReceiver::Deliver(const Collider& collider, DamageInfo& damage, Attacker* attacker) {
  HitReceiver* receiver = For(collider);
  if (!receiver) return false;
  receiver->ReceiveHit(damage, attacker);
  return true;
}

int HitReceiver::DeliverBlast(Vec3 center, float radius, int damage, Transform* sender, uint32_t layerMask) {
  std::vector<Collider*> colliders;
  Physics::OverlapSphere(center, radius, colliders, layerMask);
  // Find every receiver before the first hit: a receiver's reaction may destroy things.
  std::vector<Ref<HitReceiver>> receivers;
  for (Collider* c : colliders) {
    HitReceiver* r = For(*c);
    // Several colliders of one body can lead to the same receiver: five limbs inside the sphere
    // still give one hit.
    if (r && std::find(receivers.begin(), receivers.end(), Ref<HitReceiver>(r)) == receivers.end()) receivers.emplace_back(r);
  }
  int hits = 0;
  for (const Ref<HitReceiver>& ref : receivers) {
    HitReceiver* r = ref.Get();
    if (!r || r->IsDestroying()) continue;
    // A fresh DamageInfo for each receiver, because ReceiveHit may write its own reactionId into
    // it.
    DamageInfo info;
    info.value = damage;
    info.sender = sender;
    r->ReceiveHit(info, nullptr);
    ++hits;
  }
  return hits;
}
