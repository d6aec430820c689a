#pragma once
// Scene-file registration of the HUD and map components.

class World;

/// Registers GameUI, MoveMap and GameUIController so scene files can name them.
void RegisterHudTypes(World& world);
