#pragma once
// The pickups as icons on the minimap and the big map: a coin, cash or a weapon lying within
// the markers' range of the player shows where it lies, in the map material of its kind
// ("marker_coin", "marker_cash", "marker_weapon").

#include "platform/render/MapIcons.h"

class PickupMapIcons final : public MapIconSource {
 public:
  void Icons(World& world, std::vector<MapIcon>& out) const override;
};
