/*
 * Keeps track of which items sit in which equip slots and which one is drawn in each area. Slots
 * and currentItem are plain pointers into items, so Reconcile runs after changes to drop pointers
 * that no longer fit and to rebuild the flags derived from them. Equipping goes through EquipInto,
 * which picks a slot, plays the swap and then tells the listeners. Awake must number the items and
 * areas before the index-based calls are of use.
 */
#include "platform/character/WeaponInventory.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/character/Animator.h"
#include "platform/character/KitObjectNames.h"

namespace {
template <class L>
void Prune(std::vector<L>& listeners) {
  // Listeners registered without an owner are kept for good. The owned flag tells them apart from
  // those whose owner has been destroyed, as both have an empty reference.
  std::erase_if(listeners, [](const L& l) { return l.owned && !l.owner.Get(); });
}
}  // namespace

// One list shared by all inventories, so a listener can be added before any inventory exists.
std::vector<WeaponInventory::Listener<WeaponInventory::StartedListener>>& WeaponInventory::StartedListeners() {
  static std::vector<Listener<StartedListener>> listeners;
  return listeners;
}

void WeaponInventory::Awake() {
  for (size_t i = 0; i < items.size(); ++i) items[i].index = static_cast<int>(i);
  if (equipAreas.empty())
    for (const char* name : {"RightHand", "LeftHand", "Back", "Hip"}) {
      EquipArea a;
      a.name = name;
      equipAreas.push_back(std::move(a));
    }
  for (size_t i = 0; i < equipAreas.size(); ++i) {
    EquipArea& a = equipAreas[i];
    a.index = static_cast<int>(i);
    // Slots start out empty at every Awake, and a negative slotCount counts as zero.
    a.validSlots.assign(static_cast<size_t>(std::max(0, a.slotCount)), EquipSlot{});
    a.currentItem = nullptr;
  }
  if (equipPoints.empty()) {
    // The area numbers refer to the default order above: RightHand is 0, LeftHand 1, Back 2 and
    // Hip 3. Changing one list means changing the other.
    const std::pair<const char*, int> defaults[] = {{"LeftHand", 1}, {"RightHand", 0}, {"Back", 2}, {"Hip", 3}};
    for (const auto& [name, area] : defaults) {
      EquipPoint p;
      p.name = name;
      p.equipArea = area;
      equipPoints.push_back(std::move(p));
    }
  }
  Reconcile();

  if (GameObject* screen = inventoryScreen.Get()) {
    screen->name = std::string(KitObjectNames::Inventory);
    // Detached from its parent first, so the screen is a root object when it is kept across scene
    // loads.
    if (screen->transform().Parent()) screen->transform().SetParent(nullptr);
    gameObject().world().DontDestroyOnLoad(screen);
  }
}

void WeaponInventory::Start() {
  auto& all = StartedListeners();
  Prune(all);
  const auto listeners = all;  // a listener may add listeners
  // The owner is checked again for each call, because an earlier listener in this loop may have
  // destroyed it.
  for (const auto& l : listeners)
    if (!l.owned || l.owner.Get()) l.fn(*this, inventoryScreen.Get());
}

InventoryItem* WeaponInventory::GetItem(int index) {
  return index >= 0 && index < static_cast<int>(items.size()) ? &items[static_cast<size_t>(index)] : nullptr;
}

EquipArea* WeaponInventory::GetEquipArea(int index) {
  return index >= 0 && index < static_cast<int>(equipAreas.size()) ? &equipAreas[static_cast<size_t>(index)] : nullptr;
}

EquipArea* WeaponInventory::EquipPointArea(int point) {
  if (point < 0 || point >= static_cast<int>(equipPoints.size())) return nullptr;
  return GetEquipArea(equipPoints[static_cast<size_t>(point)].equipArea);
}

void WeaponInventory::AutoEquip(int itemIndex, int areaIndex, bool immediate) { Equip(areaIndex, itemIndex, immediate); }

void WeaponInventory::Equip(EquipArea& area, InventoryItem& item) { EquipInto(area, item, false); }

void WeaponInventory::Equip(int areaIndex, int itemIndex, bool immediate) {
  EquipArea* area = GetEquipArea(areaIndex);
  InventoryItem* item = GetItem(itemIndex);
  if (!area || !item) {
    Log::Warning("WeaponInventory: no item {} or equip area {}", itemIndex, areaIndex);
    return;
  }
  EquipInto(*area, *item, immediate);
}

// Chooses the slot in this order: the selected one if it already holds the item, any other holding
// it, the first empty one, and last the selected one, whose item is pushed out. With slots [A,
// empty] and slot 0 selected, B goes to slot 1, which becomes selected; C then finds no room and
// replaces B.
void WeaponInventory::EquipInto(EquipArea& area, InventoryItem& item, bool immediate) {
  if (area.validSlots.empty()) {
    Log::Warning("WeaponInventory: equip area {} has no valid slots", area.index);
    return;
  }
  Reconcile();  // the selected slot may have been written directly
  auto& slots = area.validSlots;
  // Used as an index without a check: Reconcile has just clamped it to the slots, and the list is
  // known not to be empty.
  const auto selected = static_cast<size_t>(area.selectedSlot);
  EquipSlot* slot = nullptr;
  if (slots[selected].item == &item) slot = &slots[selected];
  for (size_t i = 0; !slot && i < slots.size(); ++i)
    if (slots[i].item == &item) slot = &slots[i];
  for (size_t i = 0; !slot && i < slots.size(); ++i)
    if (!slots[i].item) slot = &slots[i];
  if (!slot) slot = &slots[selected];

  slot->item = &item;
  // Clears the item from every other slot, so an item moved from the back to the hand is not
  // carried twice.
  RemoveFromSlots(item, slot);
  area.selectedSlot = static_cast<int>(slot - slots.data());
  for (EquipArea& other : equipAreas)
    if (other.currentItem == &item) other.currentItem = nullptr;
  area.currentItem = &item;
  Reconcile();
  PlaySwap(AnimatorParameters::kEquip, immediate);

  // Copied before the listeners run, as one of them may change the areas.
  const int areaIndex = area.index;
  Prune(equippedListeners_);
  const auto listeners = equippedListeners_;  // a listener may equip again or add listeners
  for (const auto& l : listeners)
    if (!l.owned || l.owner.Get()) l.fn(areaIndex, &item);
}

void WeaponInventory::UnequipSlot(int areaIndex, int slotIndex, bool immediate) {
  EquipArea* area = GetEquipArea(areaIndex);
  if (!area || slotIndex < 0 || slotIndex >= static_cast<int>(area->validSlots.size())) return;
  EquipSlot& slot = area->validSlots[static_cast<size_t>(slotIndex)];
  InventoryItem* item = slot.item;
  if (!item) return;
  slot.item = nullptr;
  // Must be read before Reconcile, which clears currentItem once no slot of the area carries it.
  // Removing an item that was not drawn plays no animation.
  const bool wasDrawn = area->currentItem == item;
  Reconcile();
  if (wasDrawn) PlaySwap(AnimatorParameters::kUnequip, immediate);
}

void WeaponInventory::UnequipCurrent(int areaIndex, bool immediate) {
  EquipArea* area = GetEquipArea(areaIndex);
  if (!area || !area->currentItem) return;
  for (size_t i = 0; i < area->validSlots.size(); ++i)
    if (area->validSlots[i].item == area->currentItem) {
      UnequipSlot(areaIndex, static_cast<int>(i), immediate);
      return;
    }
}

// Puts the item away without giving up its slot, unlike UnequipCurrent, which empties the slot
// too.
void WeaponInventory::LeaveCurrent(int areaIndex, bool immediate) {
  EquipArea* area = GetEquipArea(areaIndex);
  if (!area || !area->currentItem) return;
  area->currentItem = nullptr;
  Reconcile();
  PlaySwap(AnimatorParameters::kUnequip, immediate);
}

InventoryItem* WeaponInventory::CurrentItem(int areaIndex) {
  EquipArea* area = GetEquipArea(areaIndex);
  return area ? area->currentItem : nullptr;
}

InventoryItem* WeaponInventory::HeldWeapon() {
  // Area 0 wins when both hands hold a weapon; in the default setup that is the right hand.
  for (int hand : {0, 1})
    if (InventoryItem* item = CurrentItem(hand); item && item->IsWeapon()) return item;
  return nullptr;
}

bool WeaponInventory::IsSwapping() const { return swapEndsAt_ > Time::GameTime(); }

void WeaponInventory::AddItemEquippedListener(Component* owner, ItemEquippedListener listener) {
  equippedListeners_.push_back({owner != nullptr, Ref<Component>(owner), std::move(listener)});
}

void WeaponInventory::AddStartedListener(Component* owner, StartedListener listener) {
  StartedListeners().push_back({owner != nullptr, Ref<Component>(owner), std::move(listener)});
}

void WeaponInventory::RemoveFromSlots(const InventoryItem& item, const EquipSlot* except) {
  for (EquipArea& area : equipAreas)
    for (EquipSlot& s : area.validSlots)
      if (&s != except && s.item == &item) s.item = nullptr;
}

// Restores the rules the rest relies on: inEquipArea is true exactly for items in some slot,
// currentItem is carried by its own area, and selectedSlot is a valid index, or 0 for an area
// without slots.
void WeaponInventory::Reconcile() {
  for (InventoryItem& item : items) item.inEquipArea = false;
  auto mine = [this](const InventoryItem* p) {
    // std::less gives a total order even for pointers into different arrays, where a plain < is
    // not guaranteed to. The range test is how a slot pointing outside items is noticed.
    std::less<const InventoryItem*> before;
    return !items.empty() && !before(p, items.data()) && before(p, items.data() + items.size());
  };
  for (EquipArea& area : equipAreas) {
    bool currentCarried = false;
    for (EquipSlot& s : area.validSlots) {
      if (s.item && !mine(s.item)) s.item = nullptr;  // not an item of this inventory
      if (!s.item) continue;
      s.item->inEquipArea = true;
      currentCarried |= s.item == area.currentItem;
    }
    if (!currentCarried) area.currentItem = nullptr;
    area.selectedSlot = area.validSlots.empty() ? 0 : std::clamp(area.selectedSlot, 0, static_cast<int>(area.validSlots.size()) - 1);
  }
}

void WeaponInventory::PlaySwap(AnimatorParameter trigger, bool immediate) {
  // An immediate change neither animates nor starts the swap time, so IsSwapping reports only what
  // an earlier swap left running.
  if (immediate) return;
  if (Animator* animator = gameObject().GetComponentInChildren<Animator>()) animator->SetTrigger(trigger);
  swapEndsAt_ = Time::GameTime() + swapSeconds;
}
