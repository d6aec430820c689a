#pragma once
// The game's one-shot effects, all on the single audio source of this component's object:
// starting an effect cuts off the one playing.

#include <vector>

#include "platform/Engine.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"

class AudioManager : public Component {
  COMPONENT(AudioManager)
 public:
  /// The registered instance: the first created while the slot is empty or its holder destroyed.
  static inline Ref<AudioManager> instance;

  AudioClip* explosionClip = nullptr;
  AudioClip* coinEarnedClip = nullptr;
  AudioClip* cashEarnedClip = nullptr;
  AudioClip* weaponEarnedClip = nullptr;
  AudioClip* gameOverClip = nullptr;
  AudioClip* quickWhipSound = nullptr;
  /// Punch variants; a scene must give at least one.
  std::vector<AudioClip*> punchClips;

  void Awake() override;
  void Start() override;

  /// A punch variant drawn uniformly.
  void PunchAudio();
  void WhipAudio();
  void ExplosionAudio();
  void CoinEarnedAudio();
  void GameOverAudio();
  void CashEarnedAudio();
  void WeaponEarnedAudio();

  static void Describe(TypeBuilder<AudioManager>& b) {
    b.Field("explosionClip", &AudioManager::explosionClip)
        .Field("coinEarnedClip", &AudioManager::coinEarnedClip)
        .Field("cashEarnedClip", &AudioManager::cashEarnedClip)
        .Field("weaponEarnedClip", &AudioManager::weaponEarnedClip)
        .Field("gameOverClip", &AudioManager::gameOverClip)
        .Field("quickWhipSound", &AudioManager::quickWhipSound)
        .NonEmptyField("punchClips", &AudioManager::punchClips)
        .Method<&AudioManager::PunchAudio>("PunchAudio")
        .Method<&AudioManager::WhipAudio>("WhipAudio")
        .Method<&AudioManager::ExplosionAudio>("ExplosionAudio")
        .Method<&AudioManager::CoinEarnedAudio>("CoinEarnedAudio")
        .Method<&AudioManager::GameOverAudio>("GameOverAudio")
        .Method<&AudioManager::CashEarnedAudio>("CashEarnedAudio")
        .Method<&AudioManager::WeaponEarnedAudio>("WeaponEarnedAudio");
  }

 private:
  void Play(AudioClip* clip);

  Ref<AudioSource> audioSource;
};
