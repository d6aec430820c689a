#include "missions/MissionItem.h"

#include "missions/Storyline.h"
#include "presentation/AudioManager.h"

void MissionItem::Update() { transform().Rotate(Vec3::Up(), kSpinSpeed * Time::DeltaTime(), Space::Self); }

void MissionItem::OnTriggerEnter(Collider& other) {
  if (!other.transform().Root().gameObject().CompareTag("Player")) return;
  Storyline::instance->AddAndCheckMissionStatus();
  AudioManager::instance->CoinEarnedAudio();
  // Further enters of this frame (other colliders of the player) find the object destroying.
  Destroy(&gameObject());
}
