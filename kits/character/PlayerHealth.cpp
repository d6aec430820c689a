/*
 * Keeps the player's hit points and turns their loss into a hit reaction or death. Dying also
 * disables the movement and attack components.
 */
#include "platform/character/PlayerHealth.h"

#include <algorithm>

#include "platform/character/Animator.h"
#include "platform/character/PlayerAttack.h"
#include "platform/character/PlayerCharacter.h"

void PlayerHealth::Awake() { currentHealth = std::clamp(currentHealth, 0, maxHealth); }

void PlayerHealth::TakeDamage(int amount) {
  // Hits on the dead and amounts of zero or less change nothing, so Die runs at most once through
  // here. With 10 points left, a hit of 30 stops at 0 and kills.
  if (dead_ || amount <= 0) return;
  currentHealth = std::max(0, currentHealth - amount);
  ++hitsTaken;
  Animator* animator = gameObject().GetComponentInChildren<Animator>();
  if (currentHealth > 0) {
    if (animator) animator->SetTrigger(AnimatorParameters::kHit);
    return;
  }
  Die();
}

void PlayerHealth::Die() {
  dead_ = true;
  if (Animator* animator = gameObject().GetComponentInChildren<Animator>()) animator->SetTrigger(AnimatorParameters::kDie);
  // Disabling the controller also stops the body's walk.
  if (auto* controller = gameObject().GetComponent<PlayerCharacter>()) controller->SetEnabled(false);
  if (auto* attack = gameObject().GetComponent<PlayerAttack>()) attack->SetEnabled(false);
  Log::Info("Player died");
}
