/*
 * Turns a world's live pickups into map icons on each call, keeping nothing between calls. The
 * first active GameUI that has both a map plane and a player supplies the centre of the search and
 * the icons' height; pickups near enough are then appended to the caller's list.
 */
#include "presentation/PickupMapIcons.h"

#include "economy/PickableItem.h"
#include "presentation/GameUI.h"

namespace {

/// Above the map plane, below the mission and shop markers (which stay on top).
constexpr float kPickupMarkerHeight = 4;
constexpr float kPickupMarkerSize = 4;

}  // namespace

void PickupMapIcons::Icons(World& world, std::vector<MapIcon>& out) const {
  const GameUI* ui = nullptr;
  world.ForEach<GameUI>([&](GameUI& g) {
    if (ui == nullptr && g.IsActiveAndEnabled() && g.mapUI.mapPlane && g.player) ui = &g;
  });
  if (ui == nullptr) return;
  const auto* coin = static_cast<const Material*>(world.FindAsset(Material::AssetKind, "marker_coin"));
  const auto* cash = static_cast<const Material*>(world.FindAsset(Material::AssetKind, "marker_cash"));
  const auto* weapon = static_cast<const Material*>(world.FindAsset(Material::AssetKind, "marker_weapon"));
  const Vec3 player = ui->player->GetPosition();
  const float mapHeight = ui->mapUI.mapPlane->GetPosition().y;
  world.ForEach<PickableItem>([&](PickableItem& item) {
    if (!item.IsActiveAndEnabled()) return;
    const Vec3 p = item.transform().GetPosition();
    // Heights are zeroed first, so a pickup straight above the player counts as distance 0. One
    // exactly at the range is kept.
    if (Vec3::Distance(Vec3{p.x, 0, p.z}, Vec3{player.x, 0, player.z}) > GameUI::kMarkerRange) return;
    const Material* m = item.itemType == PickableItem::ItemType::Coin   ? coin
                        : item.itemType == PickableItem::ItemType::Cash ? cash
                                                                        : weapon;
    // A kind whose material was not found adds no icon; the other kinds still show.
    if (m != nullptr) out.push_back({Vec3{p.x, mapHeight + kPickupMarkerHeight, p.z}, m, kPickupMarkerSize});
  });
}
