#pragma once
// Scene parts for the economy: the player with the four weapons, the game manager, the side
// mission counters and the sound manager (the game scene), the shop screen of either kind,
// the pickup templates of assets/templates, and visitors whose collider sits on a child.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/CoreTypes.h"
#include "core/GameManager.h"
#include "core/MissionProgress.h"
#include "economy/EconomyTypes.h"
#include "economy/PickableItem.h"
#include "economy/ShopPanel.h"
#include "economy/ShopTrigger.h"
#include "platform/character/WeaponInventory.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/UiText.h"
#include "presentation/SoundTypes.h"
#include "tests/support/GameSceneFixture.h"

namespace EconomyScene {

inline const std::string kAssets =
    (std::filesystem::path(GAME_SOURCE_DIR) / "assets").string();

/// The game scene's side: player, game manager, counters, sounds.
inline const std::string kGame = R"({"assets": {"AudioClip": )" + GameSceneParts::kClips + R"(,
  "Material": [{"name": "cash"}, {"name": "coin"}, {"name": "weapon_pickup"}]},
  "objects": [)" + GameSceneParts::Player(R"(
      {"name": "Pistol", "type": "Shooter"}, {"name": "Rifle", "type": "Shooter"},
      {"name": "Sniper", "type": "Shooter"}, {"name": "Shotgun", "type": "Shooter"})") + R"(,
  {"name": "Spawn0"},
  {"name": "Money", "components": [{"type": "UiText"}]},
  {"name": "Game", "components": [
    {"type": "GameManager", "player": "CharacterKitPlayer", "moneyText": "Money", "spawnPoints": ["Spawn0"]},
    {"type": "MissionProgress"}]},
  )" + GameSceneParts::kSound + "]}";

/// A shop screen of the given type with its labels, bars (0 to 100, starting at 10), dialogs
/// and prices: health 4 levels, armor 3, strength 2; rifle 400, sniper 600, shotgun 300,
/// pistol 150. `stats` replaces the stat records when given.
inline std::string Shop(const std::string& type, const std::string& stats = "") {
  const std::string records = !stats.empty() ? stats : R"(
      {"statType": "Health", "statLevel": [{"price": 0, "value": 100}, {"price": 500, "value": 120},
                                           {"price": 800, "value": 150}, {"price": 1200, "value": 200}]},
      {"statType": "Armor", "statLevel": [{"price": 0, "value": 0}, {"price": 250, "value": 5}, {"price": 450, "value": 10}]},
      {"statType": "Strenght", "statLevel": [{"price": 0, "value": 10}, {"price": 700, "value": 15}]})";
  std::string labels;
  for (const char* n : {"MaxHealth", "Strenght", "Armor", "HealthPrice", "StrenghtPrice", "ArmorPrice", "RifflePrice",
                        "ShotgunPrice", "SniperPrice", "PistolPrice", "Question", "MenuMoney"})
    labels += std::string(R"({"name": ")") + n + R"(", "components": [{"type": "UiText"}]},)";
  return R"({"objects": [{"name": "Shop", "children": [)" + labels + R"(
    {"name": "HealthBar", "components": [{"type": "ValueBar", "currentValue": 10}]},
    {"name": "StrenghtBar", "components": [{"type": "ValueBar", "currentValue": 10}]},
    {"name": "ArmorBar", "components": [{"type": "ValueBar", "currentValue": 10}]},
    {"name": "Confirm", "active": false, "components": [{"type": "UiElement", "elementName": "ConfirmPurchase"}]},
    {"name": "NoCash", "active": false, "components": [{"type": "UiElement", "elementName": "NotEnoughCash"}]},
    {"name": "Panel", "components": [{"type": "ShopPanel", "shopType": ")" + type + R"(",
      "maxHealthText": "Shop/MaxHealth", "strenghtText": "Shop/Strenght", "armorText": "Shop/Armor",
      "healthPriceText": "Shop/HealthPrice", "strenghtPriceText": "Shop/StrenghtPrice", "armorPriceText": "Shop/ArmorPrice",
      "rifflePriceText": "Shop/RifflePrice", "shotgunPriceText": "Shop/ShotgunPrice",
      "sniperPriceText": "Shop/SniperPrice", "pistolPriceText": "Shop/PistolPrice",
      "healthBar": "Shop/HealthBar", "strenghtBar": "Shop/StrenghtBar", "armorBar": "Shop/ArmorBar",
      "confirmationText": "Shop/Question", "menuMoneyText": "Shop/MenuMoney",
      "playerStat": [)" + records + R"(],
      "weapons": [{"itemType": "Rifle", "price": 400}, {"itemType": "Sniper", "price": 600},
                  {"itemType": "Coin", "price": 1}, {"itemType": "Shotgun", "price": 300},
                  {"itemType": "Pistol", "price": 150}]}]}]}]})";
}

}  // namespace EconomyScene

class EconomyFixture : public GameSceneFixture {
 protected:
  EconomyFixture() {
    RegisterCoreTypes(t.world());
    RegisterSoundTypes(t.world());
    RegisterEconomyTypes(t.world());
    t.world().SetAssetsFolder(EconomyScene::kAssets);
  }

  void LoadGame() {
    t.LoadJson(EconomyScene::kGame, "game.json");
    t.Frames(1);
  }

  UiText& Text(const std::string& name) { return *Named(name).GetComponent<UiText>(); }
  WeaponInventory& Inventory() { return *Player().GetComponent<WeaponInventory>(); }

  /// A kinematic body whose only collider sits on a child; root and child carry the tags.
  GameObject* Visitor(const std::string& rootTag, const std::string& partTag, bool withInventory) {
    const std::string inventory = withInventory ? R"(, {"type": "WeaponInventory", "items": [
        {"name": "W0", "type": "Shooter"}, {"name": "W1", "type": "Shooter"},
        {"name": "W2", "type": "Shooter"}, {"name": "W3", "type": "Shooter"}]})" : "";
    return t.LoadJson(R"({"objects": [{"name": "Visitor", "tag": ")" + rootTag + R"(", "position": [-200, 0, -200],
        "components": [{"type": "Rigidbody", "isKinematic": true})" + inventory + R"(],
        "children": [{"name": "VisitorPart", "tag": ")" + partTag + R"(",
                      "components": [{"type": "BoxCollider", "size": [0.6, 0.6, 0.6]}]}]}]})", "visitor.json").at(0);
  }
};
