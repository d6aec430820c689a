#pragma once
// Scene-file registration of the game core's components.

class World;

/// Registers GameManager and MissionProgress so scene files can name them.
void RegisterCoreTypes(World& world);
