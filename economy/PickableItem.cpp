#include "economy/PickableItem.h"

#include "core/GameManager.h"
#include "core/MissionProgress.h"
#include "platform/character/WeaponInventory.h"
#include "presentation/AudioManager.h"

namespace {
/// Weapons go to the right hand, drawn with the swap animation.
constexpr int kEquipArea = 0;
constexpr bool kImmediate = false;
}  // namespace

void PickableItem::Update() {
  if (rotate) transform().Rotate(Vec3::Up(), rotationSpeed * Time::DeltaTime(), Space::Self);
}

void PickableItem::OnTriggerEnter(Collider& other) {
  WeaponInventory* inventory = other.transform().Root().gameObject().GetComponent<WeaponInventory>();
  // The collider's own object, not its root (unlike the shop trigger and the mission objects).
  if (!other.gameObject().CompareTag("Player")) return;

  switch (itemType) {
    case ItemType::Coin:
      GameManager::instance->AddCoins(1);
      MissionProgress::instance->coinsCollected += 1;
      AudioManager::instance->CoinEarnedAudio();
      break;
    case ItemType::Cash:
      GameManager::instance->AddMoney(cashAmount);
      AudioManager::instance->CashEarnedAudio();
      break;
    case ItemType::Rifle:
    case ItemType::Sniper:
    case ItemType::Shotgun:
    case ItemType::Pistol: {
      if (!inventory) {
        Log::Warning("PickableItem: '{}' has no weapon inventory on its root; the weapon stays", other.gameObject().name);
        return;
      }
      const int index = *Economy::InventoryIndex(itemType);
      AudioManager::instance->WeaponEarnedAudio();
      inventory->AutoEquip(index, kEquipArea, kImmediate);
      GameManager::instance->weaponsList.push_back(index);
      GameManager::instance->WeaponPicked(true);
      break;
    }
    default:
      // An unknown kind is removed without a reward.
      break;
  }
  Destroy(&gameObject());
}
