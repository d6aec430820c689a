#pragma once
// A gold bar of a Collect mission: spins about its own up axis; the player touching it counts
// one report, plays the coin sound and removes the bar.

#include "platform/Engine.h"
#include "platform/physics/Collider.h"

class MissionItem : public Component {
  COMPONENT(MissionItem)
 public:
  /// Degrees per second.
  static constexpr float kSpinSpeed = 75.0f;

  void Update() override;
  void OnTriggerEnter(Collider& other) override;
};
