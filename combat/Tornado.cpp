#include "combat/Tornado.h"

#include "combat/Enemy.h"

namespace {
/// Kills a character at the default health of 100.
constexpr float kDamage = 110.0f;
}

void Tornado::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Human")) return;
  // The character the collider belongs to: the nearest Enemy up its parents (the scene nests
  // characters under groups, whose root carries none). One hit per collider that enters.
  if (Enemy* enemy = other.gameObject().GetComponentInParent<Enemy>()) enemy->TakeDamage(kDamage);
}
