#pragma once
// Shows and hides the weapons panels: the game's own and the character kit's inventory screen
// (handed over when the kit's inventory starts). Key V flips them; each change takes effect
// 0.1 s of game time later, so quick presses end in the state of the last one.

#include "platform/Engine.h"

class GameUIController : public Component {
  COMPONENT(GameUIController)
 public:
  /// The registered instance: the first created while the slot is empty or its holder destroyed.
  static inline Ref<GameUIController> instance;
  /// Game seconds before a panel change shows.
  static constexpr double kPanelDelay = 0.1;

  Ref<GameObject> weaponsPanel;
  Ref<GameObject> caddisWeaponsPanel;
  bool weaponsPanelOpen = false;

  static void Describe(TypeBuilder<GameUIController>& b) {
    b.Field("weaponsPanel", &GameUIController::weaponsPanel)
        .Field("weaponsPanelOpen", &GameUIController::weaponsPanelOpen);
  }

  void Awake() override;
  void Update() override;

  /// The kit's inventory screen: kept and closed.
  void SetInventory(GameObject* inventory);
  /// After the delay, both panels active or inactive by state.
  Routine EnableInventory(bool state);
};
