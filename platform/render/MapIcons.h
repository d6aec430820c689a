#pragma once
// Icons the maps show for things that are no map objects of their own (the pickups lying in
// the city): the game lists them and the window's renderer draws them into the map textures.
// Presentation only: nothing here is a scene object, so gameplay never meets them.

#include <vector>

#include "platform/Math.h"
#include "platform/render/Material.h"

class World;

/// One icon flat on the map: its centre in map space, its look and its width in metres.
struct MapIcon {
  Vec3 position;
  const Material* material = nullptr;
  float size = 4;
};

/// The game's list of extra map icons; the renderer asks it each time it redraws the maps.
class MapIconSource {
 public:
  virtual ~MapIconSource() = default;
  /// Appends this moment's icons to `out` (which the caller clears).
  virtual void Icons(World& world, std::vector<MapIcon>& out) const = 0;
};
