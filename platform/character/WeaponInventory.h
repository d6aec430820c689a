#pragma once
// The player's weapon inventory, on the player's root object.
//
// Items: an ordered list configured per scene; the game addresses weapons by their position
// (pistol 0, assault rifle 1, sniper rifle 2, shotgun 3). Do not resize the list at run time:
// the game keeps pointers to its items.
//
// Equip areas (0 to 3) have numbered valid slots; a slot holds an item reference. An item is
// in an equip area while some valid slot of some area holds it (it is carried); its
// inEquipArea flag says so. An item sits in at most one slot. Each area has a selected slot
// and a current item: the carried item it has drawn (equipped), or none.
//   - equip (area, item): the item goes into a slot of the area (the slot there that holds it,
//     the selected one first; else the first empty slot; else the selected slot, whose item is
//     dropped), leaves any other slot, is selected and becomes the area's current item (and
//     stops being another area's); then the item-equipped event, with the area and the item.
//     Equipping the current item again raises the event again.
//   - auto-equip (item index, area index, immediate): equip by index.
//   - unequip a slot's item: the slot is emptied (the item leaves the areas); when it was the
//     area's current item the area holds nothing.
//   - unequip the current item of an area: the same for the slot of its current item.
//   - leave the current item of an area: the area holds nothing, the item stays carried.
// Every change takes effect at once. Not immediate plays the swap: the animator trigger
// "Equip" or "Unequip" and no attack for swapSeconds; immediate skips it. Slots written
// directly (validSlots[i].item = ...) are reconciled by the next operation.
//
// The weapon the attacks use (HeldWeapon) is the current item of the right hand (area 0) when
// it is a weapon, else that of the left hand (area 1).
//
// Defaults when the scene configures none: areas "RightHand", "LeftHand", "Back", "Hip"
// (0 to 3, four slots each) and equip points "LeftHand" -> area 1, "RightHand" -> area 0,
// "Back" -> area 2, "Hip" -> area 3 (so equip point 1 is the right hand, where auto-equip into
// area 0 puts the weapons).
//
// The inventory screen object (optional) is named KitObjectNames::Inventory, made a root and
// kept across scene loads. When the inventory starts it calls every "inventory started"
// listener with itself and that object (the game hands it to its UI controller).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Engine.h"
#include "platform/ui/Sprite.h"

enum class ItemType { Generic = 0, Melee = 1, Shooter = 2 };

inline std::vector<std::string_view> EnumNames(ItemType) { return {"Generic", "Melee", "Shooter"}; }

class AnimatorParameter;

struct InventoryItem {
  std::string name;
  ItemType type = ItemType::Generic;
  Sprite* icon = nullptr;
  /// Working: true while a valid slot of an equip area holds the item.
  bool inEquipArea = false;
  /// Working: the item's position in the list.
  int index = -1;

  bool IsWeapon() const { return type == ItemType::Melee || type == ItemType::Shooter; }

  static void Describe(TypeBuilder<InventoryItem>& b) {
    b.Field("name", &InventoryItem::name).Field("type", &InventoryItem::type).Field("icon", &InventoryItem::icon);
  }
};

struct EquipSlot {
  InventoryItem* item = nullptr;
};

struct EquipArea {
  std::string name;
  /// Configured number of valid slots.
  int slotCount = 4;
  /// Working: slotCount slots, numbered from 0.
  std::vector<EquipSlot> validSlots;
  int selectedSlot = 0;
  /// Working: the drawn item, or nullptr.
  InventoryItem* currentItem = nullptr;
  /// Working: the area's position in the list.
  int index = -1;

  static void Describe(TypeBuilder<EquipArea>& b) { b.Field("name", &EquipArea::name).Field("slotCount", &EquipArea::slotCount); }
};

struct EquipPoint {
  std::string name;
  /// Index of the equip area this point serves.
  int equipArea = 0;
  /// Where an equipped item's model sits (optional).
  Ref<Transform> attachPoint;

  static void Describe(TypeBuilder<EquipPoint>& b) {
    b.Field("name", &EquipPoint::name).Field("equipArea", &EquipPoint::equipArea).Field("attachPoint", &EquipPoint::attachPoint);
  }
};

class WeaponInventory : public Component {
  COMPONENT(WeaponInventory)
 public:
  using ItemEquippedListener = std::function<void(int area, InventoryItem* item)>;
  using StartedListener = std::function<void(WeaponInventory& inventory, GameObject* inventoryScreen)>;

  std::vector<InventoryItem> items;
  std::vector<EquipArea> equipAreas;
  std::vector<EquipPoint> equipPoints;
  Ref<GameObject> inventoryScreen;
  /// Game seconds of a weapon swap that is not immediate.
  float swapSeconds = 0.35f;

  static void Describe(TypeBuilder<WeaponInventory>& b) {
    b.Field("items", &WeaponInventory::items)
        .Field("equipAreas", &WeaponInventory::equipAreas)
        .Field("equipPoints", &WeaponInventory::equipPoints)
        .Field("inventoryScreen", &WeaponInventory::inventoryScreen)
        .Field("swapSeconds", &WeaponInventory::swapSeconds);
  }

  void Awake() override;
  void Start() override;

  /// The item at an index of the list, or nullptr.
  InventoryItem* GetItem(int index);
  /// The equip area at an index, or nullptr.
  EquipArea* GetEquipArea(int index);
  /// The equip area of equip point `point`, or nullptr.
  EquipArea* EquipPointArea(int point);

  void AutoEquip(int itemIndex, int areaIndex, bool immediate);
  /// Equips item in area (not immediate).
  void Equip(EquipArea& area, InventoryItem& item);
  void Equip(int areaIndex, int itemIndex, bool immediate);
  void UnequipSlot(int areaIndex, int slotIndex, bool immediate);
  void UnequipCurrent(int areaIndex, bool immediate);
  void LeaveCurrent(int areaIndex, bool immediate);

  /// The current item of an area, or nullptr.
  InventoryItem* CurrentItem(int areaIndex);
  /// The weapon the attacks use, or nullptr (bare fists).
  InventoryItem* HeldWeapon();
  /// True while a swap that was not immediate is playing.
  bool IsSwapping() const;

  /// Calls listener after every equip, while owner (if given) is alive, in the order added.
  void AddItemEquippedListener(Component* owner, ItemEquippedListener listener);
  /// Calls listener whenever an inventory starts, while owner (if given) is alive.
  static void AddStartedListener(Component* owner, StartedListener listener);

 private:
  template <class Fn>
  struct Listener {
    bool owned = false;
    Ref<Component> owner;
    Fn fn;
  };
  static std::vector<Listener<StartedListener>>& StartedListeners();

  void EquipInto(EquipArea& area, InventoryItem& item, bool immediate);
  void RemoveFromSlots(const InventoryItem& item, const EquipSlot* except);
  void Reconcile();
  void PlaySwap(AnimatorParameter trigger, bool immediate);

  std::vector<Listener<ItemEquippedListener>> equippedListeners_;
  double swapEndsAt_ = -1;
};
