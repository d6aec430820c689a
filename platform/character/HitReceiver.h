#pragma once
// Receives the player's hits that land on a collider of its object. The game derives its own
// receiver from it (override ReceiveHit and call the base first); the base only applies the
// reaction override.
//
// Which receiver a hit reaches: an enabled receiver on the hit collider's own object, else one
// on the object of the collider's body (so a body whose colliders sit on children can carry
// one receiver on its root). Blasts reach each receiver once, however many colliders it has.
//
//   class BodyHitReceiver : public HitReceiver {
//     COMPONENT(BodyHitReceiver)
//    public:
//     static void Describe(TypeBuilder<BodyHitReceiver>& b) { b.Base<HitReceiver>(); }
//     void ReceiveHit(DamageInfo& d, Attacker* a) override { HitReceiver::ReceiveHit(d, a); ... }
//   };

#include <cstdint>

#include "platform/Engine.h"
#include "platform/character/Attacker.h"
#include "platform/character/DamageInfo.h"
#include "platform/physics/Physics.h"

class Collider;

class HitReceiver : public Component {
  COMPONENT(HitReceiver)
 public:
  /// When set, every hit's reaction id becomes reactionId.
  bool overrideReaction = false;
  int reactionId = 0;

  static void Describe(TypeBuilder<HitReceiver>& b) {
    b.Field("overrideReaction", &HitReceiver::overrideReaction).Field("reactionId", &HitReceiver::reactionId);
  }

  /// One landed hit; attacker is nullptr for blasts.
  virtual void ReceiveHit(DamageInfo& damage, Attacker* attacker);

  /// The receiver a hit on collider reaches, or nullptr.
  static HitReceiver* For(const Collider& collider);
  /// Hands a hit on collider to its receiver; false when there is none.
  static bool Deliver(const Collider& collider, DamageInfo& damage, Attacker* attacker);
  /// A blast: every receiver with a collider overlapping the sphere gets one hit of `damage`
  /// (no fall-off) without an attacker. Returns the number of receivers hit.
  static int DeliverBlast(Vec3 center, float radius, int damage, Transform* sender = nullptr,
                          uint32_t layerMask = kAllLayers);
};
