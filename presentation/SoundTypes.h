#pragma once
// Scene-file registration of the sound components.

class World;

/// Registers AudioManager and InGameMusic so scene files can name them.
void RegisterSoundTypes(World& world);
