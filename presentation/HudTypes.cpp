/*
 * Adds the HUD and map component types to the world passed in, keeping no state here.
 */
#include "presentation/HudTypes.h"

#include "platform/World.h"
#include "presentation/GameUI.h"
#include "presentation/GameUIController.h"
#include "presentation/MoveMap.h"

void RegisterHudTypes(World& world) {
  world.RegisterComponent<GameUI>();
  world.RegisterComponent<MoveMap>();
  world.RegisterComponent<GameUIController>();
}
