#include "traversal/SwingBubble.h"

#include "core/GameManager.h"
#include "presentation/AudioManager.h"
#include "traversal/SwingBubbleManager.h"

void SwingBubble::OnTriggerEnter(Collider& other) {
  if (!other.gameObject().CompareTag("Player")) return;
  // Taken already in this frame (a second collider of the player): the object goes at the
  // end of the frame and must not pay twice.
  if (gameObject().IsDestroying()) return;
  AudioManager::instance->CoinEarnedAudio();
  GameManager::instance->AddMoney(kReward);
  SwingBubbleManager::instance->AddBubble();
  Destroy(&gameObject());
}
