#pragma once
// The stunt trophy: spins about its own forward axis; any drivable vehicle (a root carrying
// VehicleDriveControl) reaching it counts one report when storyMission is set, whoever drives.
// The player on foot does not take it.

#include "platform/Engine.h"
#include "platform/physics/Collider.h"

class StuntItem : public Component {
  COMPONENT(StuntItem)
 public:
  /// Whether reaching the trophy counts for the story mission.
  bool storyMission = false;

  /// Degrees per second.
  static constexpr float kSpinSpeed = 75.0f;

  void Update() override;
  void OnTriggerEnter(Collider& other) override;

  static void Describe(TypeBuilder<StuntItem>& b) { b.Field("storyMission", &StuntItem::storyMission); }
};
