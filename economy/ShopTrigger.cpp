/*
 * Shows the enter-shop button between the player's enter and exit events, and switches the time
 * scale between 0 and 1 through a flag that CloseShop checks first, since toggling unpaused would
 * stop time.
 */
#include "economy/ShopTrigger.h"

namespace {
bool IsPlayer(Collider& other) { return other.transform().Root().gameObject().CompareTag("Player"); }
}  // namespace

void ShopTrigger::OnTriggerEnter(Collider& other) {
  if (IsPlayer(other)) enterShopButton->SetActive(true);
}

void ShopTrigger::OnTriggerExit(Collider& other) {
  if (IsPlayer(other)) enterShopButton->SetActive(false);
}

void ShopTrigger::PauseAndResumeGame() {
  Time::SetTimeScale(paused ? 1.0f : 0.0f);
  paused = !paused;
}

void ShopTrigger::CloseShop() {
  if (paused) PauseAndResumeGame();
  if (enterShopButton) enterShopButton->SetActive(false);
}
