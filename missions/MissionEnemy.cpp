#include "missions/MissionEnemy.h"

#include "combat/AICharacterControl.h"
#include "combat/Enemy.h"
#include "platform/character/PlayerCharacter.h"

void MissionEnemy::Start() {
  enemy = gameObject().GetComponent<Enemy>();
  enemy->damageAmount = damageAmount;
  enemy->StopWondering();
  control = gameObject().GetComponent<AICharacterControl>();
  // At its post until it is sent after the player, which sets the chasing speed.
  control->agent()->SetSpeed(0);
}

void MissionEnemy::Update() {
  // The player object goes a moment before a scene load (back to the menu).
  PlayerCharacter* player = PlayerCharacter::Instance();
  if (!player) return;
  distance = Vec3::Distance(transform().GetPosition(), player->GetPosition());
  if (distance < distanceToAttack && enemy) {
    if (meleeAttack)
      enemy->SetMeleeTarget();
    else
      enemy->SetShootingTarget();
  }
}
