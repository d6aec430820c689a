/*
 * Registers each traversal component with the given world by its type; a new component needs its
 * own line here before scene files can name it.
 */
#include "traversal/TraversalTypes.h"

#include "platform/World.h"
#include "traversal/Rope.h"
#include "traversal/SushiChallenge.h"
#include "traversal/SushiMenuText.h"
#include "traversal/SushiPiece.h"
#include "traversal/SwingBubble.h"
#include "traversal/SwingBubbleManager.h"

void RegisterTraversalTypes(World& world) {
  world.RegisterComponent<Rope>();
  world.RegisterComponent<SwingBubble>();
  world.RegisterComponent<SwingBubbleManager>();
  world.RegisterComponent<SushiChallenge>();
  world.RegisterComponent<SushiPiece>();
  world.RegisterComponent<SushiMenuText>();
}
