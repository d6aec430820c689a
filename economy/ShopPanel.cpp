#include "economy/ShopPanel.h"

#include <fmt/format.h>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/StoredIndex.h"
#include "platform/Prefs.h"
#include "platform/character/WeaponInventory.h"
#include "platform/ui/UiElements.h"
#include "presentation/AudioManager.h"

namespace {

constexpr std::string_view kUi = "My UI";
constexpr std::string_view kConfirmPurchase = "ConfirmPurchase";
constexpr std::string_view kNotEnoughCash = "NotEnoughCash";

/// Owned weapons are re-equipped this long after the in-game shop starts.
constexpr float kCheckOwnedDelay = 1.15f;
constexpr int kEquipArea = 0;
constexpr bool kImmediate = false;

/// A stat: its level field, its price table's position in playerStat, bar, labels and key.
struct StatInfo {
  StatType type;
  size_t position;
  int ShopPanel::*level;
  Ref<ValueBar> ShopPanel::*bar;
  Ref<UiText> ShopPanel::*priceText;
  std::string_view question;
  std::string_view key;
};

// In the order of the price tables' positions: health, armor, strength.
const StatInfo kStats[] = {
    {StatType::Health, 0, &ShopPanel::healthLevel, &ShopPanel::healthBar, &ShopPanel::healthPriceText,
     "Purchase extra health for ", SaveKeys::HealthLevel},
    {StatType::Armor, 1, &ShopPanel::armorLevel, &ShopPanel::armorBar, &ShopPanel::armorPriceText,
     "Purchase extra armor for ", SaveKeys::ArmorLevel},
    {StatType::Strenght, 2, &ShopPanel::strenghtLevel, &ShopPanel::strenghtBar, &ShopPanel::strenghtPriceText,
     "Purchase extra strenght for ", SaveKeys::StrenghtLevel},
};

const StatInfo& Info(StatType type) {
  for (const StatInfo& s : kStats)
    if (s.type == type) return s;
  return kStats[0];
}

/// A weapon on sale: its name (which is also its owned key), kind, price field, label and question.
struct ShopWeapon {
  std::string_view name;
  Economy::ItemType type;
  int ShopPanel::*price;
  Ref<UiText> ShopPanel::*priceText;
  std::string_view question;
};

// In the order the owned flags are checked and equipped.
const ShopWeapon kWeapons[] = {
    {SaveKeys::Riffle, Economy::ItemType::Rifle, &ShopPanel::rifflePrice, &ShopPanel::rifflePriceText,
     "Purchase assault riffle for "},
    {SaveKeys::Sniper, Economy::ItemType::Sniper, &ShopPanel::sniperPrice, &ShopPanel::sniperPriceText,
     "Purchase sniper riffle for "},
    {SaveKeys::Shotgun, Economy::ItemType::Shotgun, &ShopPanel::shotgunPrice, &ShopPanel::shotgunPriceText,
     "Purchase shotgun for "},
    {SaveKeys::Pistol, Economy::ItemType::Pistol, &ShopPanel::pistolPrice, &ShopPanel::pistolPriceText,
     "Purchase pistol for "},
};

const ShopWeapon* WeaponNamed(std::string_view name) {
  for (const ShopWeapon& w : kWeapons)
    if (w.name == name) return &w;
  Log::Warning("Incorrect item name");
  return nullptr;
}

const ShopWeapon* WeaponOfType(Economy::ItemType type) {
  for (const ShopWeapon& w : kWeapons)
    if (w.type == type) return &w;
  return nullptr;
}

bool Owned(const ShopWeapon& w) { return Prefs::GetInt(w.name, 0) == 1; }

/// The value at a level, the level kept inside the table.
int ValueAt(const PlayerStat& record, int level) {
  if (record.statLevel.empty()) return 0;
  return record.statLevel[ClampedLevel(level, record.statLevel.size())].value;
}

std::string Dollars(int amount) { return std::to_string(amount) + "$"; }

}  // namespace

void ShopPanel::Start() {
  InitializeValues();
  DisplayValues();
  DisplayStatBars();
  if (shopType == ShopType::InGame) Invoke("CheckForOwnedItems", kCheckOwnedDelay);
}

void ShopPanel::Update() {
  if (shopType != ShopType::InGame || !menuMoneyText || !GameManager::instance) return;
  std::string line = Dollars(GameManager::instance->Money());
  if (menuMoneyText->text != line) menuMoneyText->text = std::move(line);
}

void ShopPanel::InitializeValues() {
  if (shopType == ShopType::InMenu)
    menuMoneyText->text = Dollars(Prefs::GetInt(SaveKeys::Money, 0));
  else
    playerController = PlayerCharacter::Instance();
  // Both shops read the saved levels, so that a purchase in the menu never lowers one.
  for (const StatInfo& s : kStats)
    this->*s.level = static_cast<int>(ClampedLevel(Prefs::GetInt(s.key, 0), playerStat.at(s.position).statLevel.size()));
  // Values by statType (prices go by position).
  for (const PlayerStat& record : playerStat) {
    switch (record.statType) {
      case StatType::Health:
        maxHealth = ValueAt(record, healthLevel);
        break;
      case StatType::Strenght:
        strenght = static_cast<float>(ValueAt(record, strenghtLevel));
        break;
      case StatType::Armor:
        armor = static_cast<float>(ValueAt(record, armorLevel));
        break;
    }
  }
  DisplayValues();
}

void ShopPanel::DisplayValues() {
  maxHealthText->text = "Health: " + std::to_string(maxHealth);
  strenghtText->text = fmt::format("Strenght: {}", strenght);
  armorText->text = fmt::format("Armor: {}", armor);
  for (const WeaponToPurchase& record : weapons) {
    const ShopWeapon* w = WeaponOfType(record.itemType);
    if (!w) continue;  // coins and cash are not on sale
    (this->*w->priceText)->text = Dollars(record.price);
    this->*w->price = record.price;
  }
  for (const StatInfo& s : kStats) {
    const std::vector<StatLevel>& levels = playerStat.at(s.position).statLevel;
    const size_t next = static_cast<size_t>(this->*s.level) + 1;
    (this->*s.priceText)->text = next < levels.size() ? Dollars(levels[next].price) : "FULL";
  }
  for (const ShopWeapon& w : kWeapons)
    if (Owned(w)) (this->*w.priceText)->text = "Owned";
}

void ShopPanel::DisplayStatBars() {
  auto raise = [this](ValueBar& bar, int level) {
    bar.SetCurrentValue(bar.GetCurrentValue() + static_cast<float>(valueToAdd * level));
  };
  raise(*healthBar, healthLevel);
  raise(*strenghtBar, strenghtLevel);
  raise(*armorBar, armorLevel);
}

void ShopPanel::CheckForOwnedItems() {
  for (const ShopWeapon& w : kWeapons)
    if (Owned(w)) AddItem(std::string(w.name));
}

void ShopPanel::AddItem(std::string itemName) {
  const ShopWeapon* w = WeaponNamed(itemName);
  if (!w) return;
  const int index = *Economy::InventoryIndex(w->type);
  AudioManager::instance->WeaponEarnedAudio();
  WeaponInventory* inventory = playerController->gameObject().GetComponent<WeaponInventory>();
  if (!inventory) ThrowEmptyHandle(typeid(WeaponInventory));  // the player is configured with one
  inventory->AutoEquip(index, kEquipArea, kImmediate);
  GameManager::instance->weaponsList.push_back(index);
  Prefs::SetInt(w->name, 1);
}

void ShopPanel::SaveItem(std::string itemName) {
  if (const ShopWeapon* w = WeaponNamed(itemName)) Prefs::SetInt(w->name, 1);
}

void ShopPanel::AddHealth() { OfferStat(StatType::Health); }
void ShopPanel::AddArmor() { OfferStat(StatType::Armor); }
void ShopPanel::AddStrenght() { OfferStat(StatType::Strenght); }

// A button that stops early leaves the pending purchase alone: it belongs to the question that
// may still be open, and a yes must buy what that question names.
void ShopPanel::OfferStat(StatType stat) {
  const StatInfo& s = Info(stat);
  const std::vector<StatLevel>& levels = playerStat.at(s.position).statLevel;
  const size_t next = static_cast<size_t>(this->*s.level) + 1;
  if (next >= levels.size()) return;  // full: the label already reads "FULL"
  purchaseType = PurchaseType::Stat;
  UiElements::Show(kConfirmPurchase, kUi);
  currentPrice = levels[next].price;
  confirmationText->text = std::string(s.question) + Dollars(currentPrice);
  currentStat = stat;
}

void ShopPanel::PurchaseItemClicked(std::string itemName) {
  const ShopWeapon* w = WeaponNamed(itemName);
  if (!w || Owned(*w)) return;
  currentItem = itemName;
  purchaseType = PurchaseType::Item;
  UiElements::Show(kConfirmPurchase, kUi);
  const int price = this->*w->price;
  confirmationText->text = std::string(w->question) + Dollars(price) + "?";
  currentPrice = price;
}

void ShopPanel::AddValueYesClicked() {
  const int money = Prefs::GetInt(SaveKeys::Money, 0);
  if (money < currentPrice) {
    UiElements::Show(kNotEnoughCash, kUi);
    UiElements::Hide(kConfirmPurchase, kUi);
    return;
  }
  const StatInfo& stat = Info(currentStat);
  if (purchaseType == PurchaseType::Stat &&
      static_cast<size_t>(this->*stat.level) + 1 >= playerStat.at(stat.position).statLevel.size()) {
    // A second yes on a stale dialog: the stat is full already, nothing is paid.
    UiElements::Hide(kConfirmPurchase, kUi);
    return;
  }

  if (shopType == ShopType::InMenu) {
    Prefs::SetInt(SaveKeys::Money, money - currentPrice);
    menuMoneyText->text = Dollars(Prefs::GetInt(SaveKeys::Money, 0));
  } else {
    GameManager::instance->AddMoney(-currentPrice);
  }

  if (purchaseType == PurchaseType::Item) {
    if (shopType == ShopType::InMenu)
      SaveItem(currentItem);
    else
      AddItem(currentItem);
    UiElements::Hide(kConfirmPurchase, kUi);
  } else {
    // The menu scene has no sound manager: the sound is skipped there, the purchase is not.
    if (AudioManager* audio = AudioManager::instance.Get()) audio->CashEarnedAudio();
    int& level = this->*stat.level;
    level += 1;
    ValueBar& bar = *(this->*stat.bar);
    bar.SetCurrentValue(bar.GetCurrentValue() + static_cast<float>(valueToAdd));
    UiElements::Hide(kConfirmPurchase, kUi);
    Prefs::SetInt(stat.key, level);
  }

  InitializeValues();
  DisplayValues();
}
