/*
 * Key presses and the kit's hand-over both start a delayed routine that carries its own target
 * state, so several may be pending at once and the last one started decides what stays visible.
 */
#include "presentation/GameUIController.h"

#include "platform/character/WeaponInventory.h"
#include "platform/input/Input.h"

void GameUIController::Awake() {
  if (GameUIController* live = instance.Get(); !live || live->IsDestroying()) instance = this;
  WeaponInventory::AddStartedListener(this, [this](WeaponInventory&, GameObject* screen) { SetInventory(screen); });
}

void GameUIController::SetInventory(GameObject* inventory) {
  caddisWeaponsPanel = inventory;
  StartRoutine(EnableInventory(false));
}

void GameUIController::Update() {
  if (!Input::GetKeyDown(KeyCode::V)) return;
  weaponsPanelOpen = !weaponsPanelOpen;
  StartRoutine(EnableInventory(weaponsPanelOpen));
}

Routine GameUIController::EnableInventory(bool state) {
  // The kit panel is looked up after the wait, so a screen handed over meanwhile is the one
  // switched.
  co_await WaitForSeconds(kPanelDelay);
  // The kit's inventory screen is optional: an inventory without one hands over nothing.
  if (GameObject* kitPanel = caddisWeaponsPanel.Get()) kitPanel->SetActive(state);
  weaponsPanel->SetActive(state);
}
