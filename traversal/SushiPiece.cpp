#include "traversal/SushiPiece.h"

#include "presentation/AudioManager.h"
#include "traversal/SushiChallenge.h"

void SushiPiece::Update() { transform().Rotate(Vec3::Up(), kSpinSpeed * Time::DeltaTime(), Space::Self); }

void SushiPiece::OnTriggerEnter(Collider& other) {
  if (!other.transform().Root().gameObject().CompareTag("Player")) return;
  // Taken already in this frame by another of the player's colliders.
  if (!gameObject().ActiveSelf()) return;
  SushiChallenge::instance->SushiCollected();
  AudioManager::instance->CoinEarnedAudio();
  gameObject().SetActive(false);
}
