#pragma once
// A swing bubble: the player touching its trigger volume is paid 800, hears the coin sound and
// adds one to the saved bubble count; the bubble is then destroyed. Which bubbles were taken is
// not saved: every bubble is back at the next load of the game scene.

#include "platform/Engine.h"
#include "platform/physics/Collider.h"

class SwingBubble : public Component {
  COMPONENT(SwingBubble)
 public:
  /// Money paid for one bubble.
  static constexpr int kReward = 800;

  void OnTriggerEnter(Collider& other) override;
};
