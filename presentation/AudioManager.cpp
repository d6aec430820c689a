/*
 * Each public effect method picks a clip and passes it to Play, which looks up the source if
 * needed, swaps the clip and starts it.
 */
#include "presentation/AudioManager.h"

void AudioManager::Awake() {
  // A holder still reachable but already being destroyed gives up the slot too.
  if (AudioManager* live = instance.Get(); !live || live->IsDestroying()) instance = this;
}

void AudioManager::Start() { audioSource = gameObject().GetComponent<AudioSource>(); }

void AudioManager::Play(AudioClip* clip) {
  // An effect asked for by another component's Start may come before this one's.
  if (!audioSource) audioSource = gameObject().GetComponent<AudioSource>();
  AudioSource* source = audioSource.Get();
  if (!source) {
    Log::Warning("AudioManager: no AudioSource on '{}'", gameObject().name);
    return;
  }
  source->SetClip(clip);
  source->Play();
}

void AudioManager::PunchAudio() {
  if (punchClips.empty()) {
    Log::Warning("AudioManager: no punch clips");
    return;
  }
  // Relies on the integer range leaving out its upper end: three clips give indexes 0 to 2.
  Play(punchClips[static_cast<size_t>(Random::Range(0, static_cast<int>(punchClips.size())))]);
}

void AudioManager::WhipAudio() { Play(quickWhipSound); }
void AudioManager::ExplosionAudio() { Play(explosionClip); }
void AudioManager::CoinEarnedAudio() { Play(coinEarnedClip); }
void AudioManager::GameOverAudio() { Play(gameOverClip); }
void AudioManager::CashEarnedAudio() { Play(cashEarnedClip); }
void AudioManager::WeaponEarnedAudio() { Play(weaponEarnedClip); }
