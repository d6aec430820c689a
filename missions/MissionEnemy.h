#pragma once
// Turns an enemy character into a story mission's enemy: it stands at its post (agent speed 0,
// not wandering) until the player comes within distanceToAttack, then it is sent after the
// player every frame (a shooter, or a melee fighter). Its damage and chasing distance replace
// the enemy's own, and its death counts toward the story mission when addMissionProgress.

#include "platform/Engine.h"

class Enemy;
class AICharacterControl;

class MissionEnemy : public Component {
  COMPONENT(MissionEnemy)
 public:
  /// Copied into the enemy when this starts.
  int damageAmount = 20;
  /// Metres; the enemy attacks while the player is strictly closer.
  float distanceToAttack = 40;
  /// Metres; the enemy copies it when it initialises.
  float chasingDistance = 60;
  /// The enemy's death counts for the story mission.
  bool addMissionProgress = true;
  /// Attack in melee instead of shooting.
  bool meleeAttack = false;
  /// The last measured distance to the player.
  float distance = 0;
  Ref<Enemy> enemy;
  Ref<AICharacterControl> control;

  void Start() override;
  void Update() override;

  static void Describe(TypeBuilder<MissionEnemy>& b) {
    b.Field("damageAmount", &MissionEnemy::damageAmount)
        .Field("distanceToAttack", &MissionEnemy::distanceToAttack)
        .Field("chasingDistance", &MissionEnemy::chasingDistance)
        .Field("addMissionProgress", &MissionEnemy::addMissionProgress)
        .Field("meleeAttack", &MissionEnemy::meleeAttack);
  }
};
