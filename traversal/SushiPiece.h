#pragma once
// One sushi piece, a direct child of the challenge's SushiContainer: it spins about its own up
// axis, and the player touching its trigger volume collects it. It is deactivated, not
// destroyed, so that the challenge brings it back at the next scene load.

#include "platform/Engine.h"
#include "platform/physics/Collider.h"

class SushiPiece : public Component {
  COMPONENT(SushiPiece)
 public:
  /// Degrees per second about the own up axis.
  static constexpr float kSpinSpeed = 75.0f;

  void Update() override;
  void OnTriggerEnter(Collider& other) override;
};
