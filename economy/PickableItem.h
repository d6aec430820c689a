#pragma once
// An item lying in the world that the player collects by walking into it: a coin, a bundle of
// cash or one of the four weapons. It spins while it lies there. Only a collider whose own
// object is tagged "Player" collects it (not its root); a weapon also needs the weapon
// inventory on the collider's root, else the item stays.

#include <optional>
#include <string_view>
#include <vector>

#include "platform/Engine.h"
#include "platform/physics/Collider.h"

// The character kit already declares a global ItemType (its inventory item kinds), so the
// game's item kinds live in this namespace; PickableItem::ItemType names them too.
namespace Economy {

enum class ItemType { Coin = 0, Cash = 1, Rifle = 2, Sniper = 3, Shotgun = 4, Pistol = 5 };
inline std::vector<std::string_view> EnumNames(ItemType) { return {"Coin", "Cash", "Rifle", "Sniper", "Shotgun", "Pistol"}; }

/// The weapon's position in the player's inventory (pistol 0, assault rifle 1, sniper rifle 2,
/// shotgun 3), or nullopt for coins, cash and unknown values.
constexpr std::optional<int> InventoryIndex(ItemType type) {
  switch (type) {
    case ItemType::Pistol: return 0;
    case ItemType::Rifle: return 1;
    case ItemType::Sniper: return 2;
    case ItemType::Shotgun: return 3;
    default: return std::nullopt;
  }
}

}  // namespace Economy

class PickableItem : public Component {
  COMPONENT(PickableItem)
 public:
  using ItemType = Economy::ItemType;

  ItemType itemType = ItemType::Coin;
  bool rotate = true;
  /// Money of a Cash item; a spawner may overwrite it right after spawning.
  int cashAmount = 10;
  /// Degrees per second; fixed, not read from scenes.
  float rotationSpeed = 100;

  void Update() override;
  void OnTriggerEnter(Collider& other) override;

  static void Describe(TypeBuilder<PickableItem>& b) {
    b.Field("itemType", &PickableItem::itemType).Field("rotate", &PickableItem::rotate).Field("cashAmount", &PickableItem::cashAmount);
  }
};
