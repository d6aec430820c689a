/*
 * Makes the game core's two components known to the world passed in.
 */
#include "core/CoreTypes.h"

#include "core/GameManager.h"
#include "core/MissionProgress.h"
#include "platform/World.h"

void RegisterCoreTypes(World& world) {
  world.RegisterComponent<GameManager>();
  world.RegisterComponent<MissionProgress>();
}
