#pragma once
// The character kit's hit receiver as the game extends it: every landed hit of the player on
// this object (after the kit's reaction override) goes to the Enemy on the same object, else
// to the ExplodableObject there, else nowhere. The receiver applies no damage of its own.
//
// An enemy is asked nothing about the attacker when there is none: an explosive blast reaches
// Enemy::TakeDamage (a blast is a firearm-like hit, not a punch).

#include "combat/Enemy.h"
#include "combat/ExplodableObject.h"
#include "platform/character/HitReceiver.h"

class BodyHitReceiver : public HitReceiver {
  COMPONENT(BodyHitReceiver)
 public:
  /// Found at start on this object.
  Ref<Enemy> enemy;
  Ref<ExplodableObject> explodableObject;

  void Start() override;
  void ReceiveHit(DamageInfo& damage, Attacker* attacker) override;

  static void Describe(TypeBuilder<BodyHitReceiver>& b) { b.Base<HitReceiver>(); }
};
