#include "combat/BodyHitReceiver.h"

void BodyHitReceiver::Start() {
  enemy = gameObject().GetComponent<Enemy>();
  explodableObject = gameObject().GetComponent<ExplodableObject>();
}

void BodyHitReceiver::ReceiveHit(DamageInfo& damage, Attacker* attacker) {
  HitReceiver::ReceiveHit(damage, attacker);
  const float v = static_cast<float>(damage.value);
  if (Enemy* e = enemy.Get()) {
    // Our choice: a blast (no attacker to ask) is a firearm-like hit.
    if (!attacker || attacker->IsArmed())
      e->TakeDamage(v);
    else
      e->TakeMeleeDamage(v);
  } else if (ExplodableObject* prop = explodableObject.Get()) {
    prop->TakeDamage(v);
  }
}
