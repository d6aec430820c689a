#pragma once
// The names of the objects the character kit keeps across scene loads. The game finds them by
// these names and destroys them before a load, so the loaded scene creates fresh ones. The kit
// gives the objects these names when they wake, whatever the scene called them.

#include <string_view>

namespace KitObjectNames {
/// The object carrying CharacterKitController.
inline constexpr std::string_view GameController = "CharacterKitGameController";
/// The player's root object (PlayerCharacter, tag "Player").
inline constexpr std::string_view Player = "CharacterKitPlayer";
/// The inventory screen object of WeaponInventory (kept as the root of its hierarchy).
inline constexpr std::string_view Inventory = "CharacterKitInventory";
}  // namespace KitObjectNames
