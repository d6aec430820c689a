#pragma once
// Scene-file registration of the enemies, their hit receiver, the pedestrian AI and the
// mission add-ons.

class World;

/// Registers Enemy, BodyHitReceiver, AICharacterControl, MissionEnemy and MissionCar.
void RegisterEnemyTypes(World& world);
