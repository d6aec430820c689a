// The weapon inventory as the game drives it: equip and auto-equip with the item-equipped
// event, the game's equip through equip point 1, unequip and leave, and listener lifetimes.

#include <string>
#include <vector>

#include "tests/kits/CharacterFixture.h"

namespace {

// SetUp takes the inventory and the animator from the player that the character fixture provides,
// so a test starts with both at hand. Tests that check events register listeners which append to
// the shared event list, so the order of its strings is the order in which the listeners ran.
// Slots and CurrentItem then show the two sides of an equip: which slot carries an item, and which
// item of the area is drawn.
class InventoryTest : public CharacterFixture {
 protected:
  void SetUp() override {
    player = Player();
    inventory = player->GetComponent<WeaponInventory>();
    animator = player->GetComponent<Animator>();
  }
  InventoryItem& Item(int i) { return *inventory->GetItem(i); }
  /// Which items each slot of an area holds ("-" for none).
  std::string Slots(int area) {
    std::string s;
    // Each slot adds its own trailing space, so expected strings must end in one: a rifle alone in
    // the first of four slots reads "Rifle - - - ".
    for (const EquipSlot& slot : inventory->GetEquipArea(area)->validSlots) s += (slot.item ? slot.item->name : "-") + " ";
    return s;
  }

  GameObject* player = nullptr;
  WeaponInventory* inventory = nullptr;
  Animator* animator = nullptr;
  std::vector<std::string> events;
};

TEST_F(InventoryTest, EquipRaisesTheEventWithAreaAndItemOnceTheItemIsInPlace) {
  for (const char* who : {"A", "B"})
    inventory->AddItemEquippedListener(nullptr, [this, who](int area, InventoryItem* item) {
      // The flags are read inside the callback, so "carried drawn" shows that the slot and the
      // current item were set before listeners ran. Checking after the equip returned could not
      // show that order.
      events.push_back(std::string(who) + ":" + std::to_string(area) + ":" + item->name +
                       (item->inEquipArea ? " carried" : " loose") +
                       (inventory->CurrentItem(area) == item ? " drawn" : ""));
    });
  inventory->AutoEquip(FixtureItem::Rifle, 0, false);
  inventory->AutoEquip(FixtureItem::Shotgun, 0, false);
  inventory->AutoEquip(FixtureItem::Shotgun, 0, true);  // equipping it again is an equip too

  EXPECT_EQ(events, (std::vector<std::string>{"A:0:Rifle carried drawn", "B:0:Rifle carried drawn",
                                              "A:0:Shotgun carried drawn", "B:0:Shotgun carried drawn",
                                              "A:0:Shotgun carried drawn", "B:0:Shotgun carried drawn"}));
  // Three equips fill only two slots: the shotgun equipped again stays in slot 1 instead of also
  // taking slot 2.
  EXPECT_EQ(Slots(0), "Rifle Shotgun - - ") << "auto-equip fills the first empty slot of area 0";
  EXPECT_TRUE(Item(FixtureItem::Rifle).inEquipArea) << "carried, though no longer drawn";
  EXPECT_FALSE(Item(FixtureItem::Pistol).inEquipArea);
  EXPECT_EQ(inventory->HeldWeapon(), &Item(FixtureItem::Shotgun));
  // The third equip passes true and plays nothing, so three equips give six events (two listeners
  // each) but two triggers.
  EXPECT_EQ(animator->TriggerCount("Equip"), 2) << "only the swaps that are not immediate play";
}

TEST_F(InventoryTest, TheGamesEquipThroughEquipPointOneKeepsEachItemInOneSlot) {
  EquipArea* area = inventory->EquipPointArea(1);
  ASSERT_EQ(area, inventory->GetEquipArea(0)) << "equip point 1 serves the hand auto-equip fills";
  // The loop below writes the slots directly by index, so too short an area must end the test here
  // rather than be written out of bounds.
  ASSERT_GE(area->validSlots.size(), 4u);
  inventory->AddItemEquippedListener(nullptr, [this](int a, InventoryItem* item) {
    events.push_back(std::to_string(a) + ":" + item->name);
  });
  inventory->AutoEquip(FixtureItem::Rifle, 0, true);  // into slot 0, the first empty one

  // As the game's AddItem does: write slot i, select it, equip.
  for (int i : {FixtureItem::Sniper, FixtureItem::Rifle}) {
    // The item's index doubles as its slot number. The sniper goes to slot 2, then the rifle to
    // slot 1 while slot 0 still holds it, so Equip has to clear the older slot to keep the rifle
    // in one place.
    area->validSlots[static_cast<size_t>(i)].item = &Item(i);
    area->selectedSlot = i;
    inventory->Equip(*area, Item(i));
  }
  EXPECT_EQ(Slots(0), "- Rifle Sniper - ") << "the rifle left slot 0 for the slot written";
  EXPECT_EQ(events, (std::vector<std::string>{"0:Rifle", "0:Sniper", "0:Rifle"}));
  EXPECT_EQ(inventory->CurrentItem(0), &Item(FixtureItem::Rifle));
  EXPECT_EQ(area->selectedSlot, FixtureItem::Rifle);
  EXPECT_TRUE(Item(FixtureItem::Sniper).inEquipArea);
}

TEST_F(InventoryTest, UnequipEmptiesTheSlotLeaveOnlyPutsAway) {
  struct Case {
    const char* what;
    // A plain function pointer holds only lambdas that capture nothing, which is why the inventory
    // is passed in as an argument.
    void (*act)(WeaponInventory&);
    bool pistolCarried, rifleCarried;
    const char* drawn;  // name of area 0's current item, or ""
  } cases[] = {
      {"unequip the slot of the drawn rifle", [](WeaponInventory& i) { i.UnequipSlot(0, 1, true); }, true, false, ""},
      {"unequip the current item", [](WeaponInventory& i) { i.UnequipCurrent(0, true); }, true, false, ""},
      {"leave the current item", [](WeaponInventory& i) { i.LeaveCurrent(0, true); }, true, true, ""},
      {"unequip the holstered pistol", [](WeaponInventory& i) { i.UnequipSlot(0, 0, true); }, false, true, "Rifle"},
      {"unequip an empty slot", [](WeaponInventory& i) { i.UnequipSlot(0, 3, true); }, true, true, "Rifle"},
      {"leave another area", [](WeaponInventory& i) { i.LeaveCurrent(2, true); }, true, true, "Rifle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the area first gives each case the same start: pistol in slot 0, rifle in slot 1
    // and drawn. The cases rely on those slot numbers.
    for (int slot = 0; slot < 4; ++slot) inventory->UnequipSlot(0, slot, true);
    inventory->AutoEquip(FixtureItem::Pistol, 0, true);
    inventory->AutoEquip(FixtureItem::Rifle, 0, true);
    c.act(*inventory);
    EXPECT_EQ(Item(FixtureItem::Pistol).inEquipArea, c.pistolCarried);
    EXPECT_EQ(Item(FixtureItem::Rifle).inEquipArea, c.rifleCarried);
    InventoryItem* drawn = inventory->CurrentItem(0);
    EXPECT_EQ(drawn ? drawn->name : "", c.drawn);
    // Nothing is equipped in area 1 here, so there is no left-hand weapon to fall back on, and the
    // held weapon is null whenever area 0 has nothing drawn.
    EXPECT_EQ(inventory->HeldWeapon(), drawn);
  }
}

TEST_F(InventoryTest, EquippingInAnotherAreaMovesTheItem) {
  inventory->AutoEquip(FixtureItem::Rifle, 0, true);
  // The rifle can be in one area at a time, so this equip also empties its slot in area 0 and
  // leaves that area without a current item.
  inventory->Equip(1, FixtureItem::Rifle, true);
  EXPECT_EQ(Slots(0), "- - - - ");
  EXPECT_EQ(inventory->CurrentItem(0), nullptr);
  EXPECT_EQ(inventory->CurrentItem(1), &Item(FixtureItem::Rifle));
  EXPECT_EQ(inventory->HeldWeapon(), &Item(FixtureItem::Rifle)) << "the left hand fires when the right is empty";
  inventory->AutoEquip(FixtureItem::Bat, 0, true);
  EXPECT_EQ(inventory->HeldWeapon(), &Item(FixtureItem::Bat)) << "the right hand first";
}

TEST_F(InventoryTest, ListenersOfADestroyedOwnerAreNotCalled) {
  GameObject* owner = At("GameManager", {});
  auto* ownerComponent = owner->AddComponent<RecordingReceiver>();
  int calls = 0;
  inventory->AddItemEquippedListener(ownerComponent, [&calls](int, InventoryItem*) { ++calls; });
  inventory->AutoEquip(FixtureItem::Pistol, 0, true);
  Destroy(owner);
  // A frame passes between the destroy and the next equip, so the test does not cover an equip
  // made in the same frame as the destroy.
  t.Frames(1);
  inventory->AutoEquip(FixtureItem::Rifle, 0, true);
  // The one call comes from the pistol, equipped while the owner was alive; the rifle adds none.
  EXPECT_EQ(calls, 1);
}

}  // namespace
