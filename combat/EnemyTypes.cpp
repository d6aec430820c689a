/*
 * Passes each enemy-side component class to the given world, one template call per type and no
 * state kept; a further type needs its own call.
 */
#include "combat/EnemyTypes.h"

#include "combat/AICharacterControl.h"
#include "combat/BodyHitReceiver.h"
#include "combat/Enemy.h"
#include "missions/MissionCar.h"
#include "missions/MissionEnemy.h"
#include "platform/World.h"

void RegisterEnemyTypes(World& world) {
  world.RegisterComponent<Enemy>();
  world.RegisterComponent<BodyHitReceiver>();
  world.RegisterComponent<AICharacterControl>();
  world.RegisterComponent<MissionEnemy>();
  world.RegisterComponent<MissionCar>();
}
