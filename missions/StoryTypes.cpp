/*
 * Registers four component types with the world it is given; MissionCar and MissionEnemy are not
 * among them.
 */
#include "missions/StoryTypes.h"

#include "missions/MissionItem.h"
#include "missions/MissionStartPoint.h"
#include "missions/Storyline.h"
#include "missions/StuntItem.h"

void RegisterStoryTypes(World& world) {
  world.RegisterComponent<Storyline>();
  world.RegisterComponent<MissionStartPoint>();
  world.RegisterComponent<MissionItem>();
  world.RegisterComponent<StuntItem>();
}
