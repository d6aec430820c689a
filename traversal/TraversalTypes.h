#pragma once
// Scene-file registration of the traversal components.

class World;

/// Registers Rope, SwingBubble, SwingBubbleManager, SushiChallenge, SushiPiece and
/// SushiMenuText so scene files can name them.
void RegisterTraversalTypes(World& world);
