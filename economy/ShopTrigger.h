#pragma once
// The shop entrance: while the player (a collider whose root is tagged "Player") stands in
// its trigger volume the enter-shop button is shown. It also keeps the pause toggle that the
// shop screen's open and close buttons call, independent of the game manager's pause.

#include "platform/Engine.h"
#include "platform/physics/Collider.h"

class ShopTrigger : public Component {
  COMPONENT(ShopTrigger)
 public:
  Ref<GameObject> enterShopButton;
  /// The toggle state of PauseAndResumeGame; false at every scene load.
  bool paused = false;

  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  /// Time scale 0 on the first call, 1 on the next, and so on.
  void PauseAndResumeGame();
  /// The shop screen's close control: hides the shop's buttons and lets time run again.
  void CloseShop();

  static void Describe(TypeBuilder<ShopTrigger>& b) {
    b.Field("enterShopButton", &ShopTrigger::enterShopButton).Method<&ShopTrigger::PauseAndResumeGame>("PauseAndResumeGame")
        .Method<&ShopTrigger::CloseShop>("CloseShop");
  }
};
