#pragma once
// The shop screen: three stat upgrades (health, strength, armor) and four weapons, bought
// through one confirmation dialog. The same component serves the in-game shop and the menu
// shop (shopType). Stat levels and owned weapons are saved; owned weapons are equipped in the
// in-game shop at once, and 1.15 s after it starts for those bought earlier.
//
// Records: stat values are found by statType, stat prices by position (0 health, 1 armor,
// 2 strength). Saved levels are read by both shops, so a menu purchase never lowers a saved
// level; a level beyond its table counts as the last, a negative one as 0.

#include <string>
#include <string_view>
#include <vector>

#include "economy/PickableItem.h"
#include "platform/Engine.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/ui/UiText.h"
#include "platform/ui/ValueBar.h"

enum class StatType { Health = 0, Strenght = 1, Armor = 2 };
inline std::vector<std::string_view> EnumNames(StatType) { return {"Health", "Strenght", "Armor"}; }

enum class PurchaseType { Stat = 0, Item = 1 };
inline std::vector<std::string_view> EnumNames(PurchaseType) { return {"Stat", "Item"}; }

enum class ShopType { InGame = 0, InMenu = 1 };
inline std::vector<std::string_view> EnumNames(ShopType) { return {"InGame", "InMenu"}; }

struct StatLevel {
  /// Paid to reach this level from the one below (never charged for level 0).
  int price = 0;
  /// The stat's value at this level.
  int value = 0;

  static void Describe(TypeBuilder<StatLevel>& b) { b.Field("price", &StatLevel::price).Field("value", &StatLevel::value); }
};

struct PlayerStat {
  StatType statType = StatType::Health;
  /// Level 0 first; the last element is the highest level.
  std::vector<StatLevel> statLevel;

  static void Describe(TypeBuilder<PlayerStat>& b) {
    b.Field("statType", &PlayerStat::statType).Field("statLevel", &PlayerStat::statLevel);
  }
};

struct WeaponToPurchase {
  /// Rifle, Sniper, Shotgun or Pistol; other kinds are ignored.
  Economy::ItemType itemType = Economy::ItemType::Rifle;
  int price = 0;

  static void Describe(TypeBuilder<WeaponToPurchase>& b) {
    b.Field("itemType", &WeaponToPurchase::itemType).Field("price", &WeaponToPurchase::price);
  }
};

class ShopPanel : public Component {
  COMPONENT(ShopPanel)
 public:
  // Configured per scene.
  ShopType shopType = ShopType::InGame;
  Ref<UiText> maxHealthText;
  Ref<UiText> strenghtText;
  Ref<UiText> armorText;
  Ref<UiText> healthPriceText;
  Ref<UiText> strenghtPriceText;
  Ref<UiText> armorPriceText;
  Ref<UiText> rifflePriceText;
  Ref<UiText> shotgunPriceText;
  Ref<UiText> sniperPriceText;
  Ref<UiText> pistolPriceText;
  Ref<ValueBar> healthBar;
  Ref<ValueBar> strenghtBar;
  Ref<ValueBar> armorBar;
  Ref<UiText> confirmationText;
  Ref<UiText> menuMoneyText;
  /// Exactly three records: position 0 health, 1 armor, 2 strength.
  std::vector<PlayerStat> playerStat;
  std::vector<WeaponToPurchase> weapons;

  // Working state.
  int maxHealth = 0;
  float strenght = 0;
  float armor = 0;
  Ref<PlayerCharacter> playerController;
  /// Bar step per stat level.
  int valueToAdd = 12;
  int healthLevel = 0;
  int strenghtLevel = 0;
  int armorLevel = 0;
  StatType currentStat = StatType::Health;
  PurchaseType purchaseType = PurchaseType::Stat;
  int currentPrice = 0;
  int rifflePrice = 0;
  int shotgunPrice = 0;
  int sniperPrice = 0;
  int pistolPrice = 0;
  std::string currentItem;

  void Start() override;
  /// The in-game shop's money line follows the player's money (pickups and purchases).
  void Update() override;

  // The screen's buttons.
  void AddHealth();
  void AddArmor();
  void AddStrenght();
  /// itemName: "Riffle", "Sniper", "Shotgun" or "Pistol".
  void PurchaseItemClicked(std::string itemName);
  void AddValueYesClicked();

  void InitializeValues();
  void DisplayValues();
  void DisplayStatBars();
  /// In-game shop: equips every owned weapon (scheduled 1.15 s after start).
  void CheckForOwnedItems();
  /// In-game shop: equips the weapon, adds it to weaponsList and marks it owned.
  void AddItem(std::string itemName);
  /// Menu shop: marks the weapon owned.
  void SaveItem(std::string itemName);

  static void Describe(TypeBuilder<ShopPanel>& b) {
    b.Field("shopType", &ShopPanel::shopType)
        .Field("maxHealthText", &ShopPanel::maxHealthText)
        .Field("strenghtText", &ShopPanel::strenghtText)
        .Field("armorText", &ShopPanel::armorText)
        .Field("healthPriceText", &ShopPanel::healthPriceText)
        .Field("strenghtPriceText", &ShopPanel::strenghtPriceText)
        .Field("armorPriceText", &ShopPanel::armorPriceText)
        .Field("rifflePriceText", &ShopPanel::rifflePriceText)
        .Field("shotgunPriceText", &ShopPanel::shotgunPriceText)
        .Field("sniperPriceText", &ShopPanel::sniperPriceText)
        .Field("pistolPriceText", &ShopPanel::pistolPriceText)
        .Field("healthBar", &ShopPanel::healthBar)
        .Field("strenghtBar", &ShopPanel::strenghtBar)
        .Field("armorBar", &ShopPanel::armorBar)
        .Field("confirmationText", &ShopPanel::confirmationText)
        .Field("menuMoneyText", &ShopPanel::menuMoneyText)
        .Field("playerStat", &ShopPanel::playerStat)
        .Field("weapons", &ShopPanel::weapons);
    b.Method<&ShopPanel::AddHealth>("AddHealth")
        .Method<&ShopPanel::AddArmor>("AddArmor")
        .Method<&ShopPanel::AddStrenght>("AddStrenght")
        .Method<&ShopPanel::PurchaseItemClicked>("PurchaseItemClicked")
        .Method<&ShopPanel::AddValueYesClicked>("AddValueYesClicked")
        .Method<&ShopPanel::CheckForOwnedItems>("CheckForOwnedItems");
  }

 private:
  /// A stat button: shows the dialog for the stat's next level unless the stat is full.
  void OfferStat(StatType stat);
};
