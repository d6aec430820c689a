#pragma once
// Registers the character kit's component types so scene files can name them.

class World;

void RegisterCharacterTypes(World& world);
