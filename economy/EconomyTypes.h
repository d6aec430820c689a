#pragma once
// Scene-file registration of the economy's components.

class World;

/// Registers PickableItem, ShopTrigger and ShopPanel so scene files can name them.
void RegisterEconomyTypes(World& world);
