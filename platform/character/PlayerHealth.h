#pragma once
// The player's health. It only goes down: nothing restores it. The hit that brings it to 0
// kills the player: the animator trigger "Die" is set, the controller and the attacks are
// disabled and the body stops; further damage does nothing.

#include "platform/Engine.h"

class PlayerHealth : public Component {
  COMPONENT(PlayerHealth)
 public:
  int maxHealth = 100;
  /// Clamped to maxHealth when the component wakes.
  int currentHealth = 100;
  /// Hits that lowered health so far, and where the last one came from (its sender's
  /// position, when it had one): the screens flash and point to it.
  int hitsTaken = 0;
  Vec3 lastHitFrom;
  bool lastHitHasSender = false;

  static void Describe(TypeBuilder<PlayerHealth>& b) {
    b.Field("maxHealth", &PlayerHealth::maxHealth)
        .Field("currentHealth", &PlayerHealth::currentHealth)
        .Method<&PlayerHealth::TakeDamage>("TakeDamage");
  }

  void Awake() override;
  /// Lowers health by amount (not below 0); amounts of 0 or less and hits on the dead are ignored.
  void TakeDamage(int amount);
  bool IsDead() const { return dead_; }

 private:
  void Die();
  bool dead_ = false;
};
