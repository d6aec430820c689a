#pragma once
// Scene-file registration of the story missions' components.

class World;

/// Registers Storyline, MissionStartPoint, MissionItem and StuntItem so scene files can name them.
void RegisterStoryTypes(World& world);
