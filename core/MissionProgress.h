#pragma once
// What the player has done since the game scene was loaded, counted toward the side missions.
// Enemies, vehicles and coin pickups add 1 to a counter directly; nothing resets or stores
// them, and counting alone never completes a mission (GameManager::SetMission tests it).

#include "platform/Engine.h"

class MissionProgress : public Component {
  COMPONENT(MissionProgress)
 public:
  /// The registered instance: the first created while the slot is empty or its holder destroyed.
  static inline Ref<MissionProgress> instance;

  int policeKilled = 0;
  int swatKilled = 0;
  int mafiaMembersKilled = 0;
  int policeCarsExploded = 0;
  int ambulanceExploded = 0;
  int carsExploded = 0;
  int coinsCollected = 0;

  void Awake() override;
};
