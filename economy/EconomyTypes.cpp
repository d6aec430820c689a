/*
 * Adds the economy's three component types to the given world, keeping no state of its own.
 */
#include "economy/EconomyTypes.h"

#include "economy/PickableItem.h"
#include "economy/ShopPanel.h"
#include "economy/ShopTrigger.h"

void RegisterEconomyTypes(World& world) {
  world.RegisterComponent<PickableItem>();
  world.RegisterComponent<ShopTrigger>();
  world.RegisterComponent<ShopPanel>();
}
