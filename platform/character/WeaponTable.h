#pragma once
// The player's weapons: ONE table, keyed by inventory item index (the game's weapon numbers).
//
// | index | weapon        | damage | seconds between attacks | range (m) |
// |-------|---------------|--------|-------------------------|-----------|
// | 0     | pistol        | 25     | 0.40                    | 60        |
// | 1     | assault rifle | 15     | 0.10                    | 100       |
// | 2     | sniper rifle  | 100    | 1.50                    | 300       |
// | 3     | shotgun       | 60     | 0.90                    | 25        |
//
// Shooters at other indices fire like kOtherShooter, melee items strike like kMeleeItem, and
// bare fists like kFists (range is the reach in front of the chest). Enemies and vehicles start
// at 100 health and props at 250, so the sniper rifle kills a character with one shot.

#include <array>
#include <string_view>

struct WeaponStats {
  std::string_view name;
  int damage = 0;
  /// Shortest time from one attack to the next (game time).
  float secondsBetweenAttacks = 0;
  /// Metres a shot reaches, or a strike's reach.
  float range = 0;
};

namespace WeaponTable {
inline constexpr std::array<WeaponStats, 4> kByItemIndex = {{
    {"pistol", 25, 0.40f, 60.0f},
    {"assault rifle", 15, 0.10f, 100.0f},
    {"sniper rifle", 100, 1.50f, 300.0f},
    {"shotgun", 60, 0.90f, 25.0f},
}};
inline constexpr WeaponStats kOtherShooter{"shooter", 20, 0.30f, 80.0f};
inline constexpr WeaponStats kMeleeItem{"melee weapon", 30, 0.70f, 1.6f};
inline constexpr WeaponStats kFists{"fists", 10, 0.50f, 1.2f};

/// The stats of a shooter at an inventory index.
constexpr const WeaponStats& Shooter(int itemIndex) {
  return itemIndex >= 0 && itemIndex < static_cast<int>(kByItemIndex.size()) ? kByItemIndex[static_cast<size_t>(itemIndex)]
                                                                           : kOtherShooter;
}
}  // namespace WeaponTable
