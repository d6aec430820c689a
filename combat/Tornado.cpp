#include "combat/Tornado.h"

#include "combat/Enemy.h"

namespace {
/// Kills a character at the default health of 100.
constexpr float kDamage = 110.0f;
}

void Tornado::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Human")) return;
  if (Enemy* enemy = other.transform().Root().gameObject().GetComponent<Enemy>()) enemy->TakeDamage(kDamage);
}
