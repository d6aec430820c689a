#pragma once
// Music of the game scene: randomly drawn tracks one after another on this object's audio
// source, from the start of the scene until StopMusic (the player's death), after which it
// stays silent for the rest of the scene.

#include <vector>

#include "platform/Engine.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"

class InGameMusic : public Component {
  COMPONENT(InGameMusic)
 public:
  /// The registered instance: the first created while the slot is empty or its holder destroyed.
  static inline Ref<InGameMusic> instance;

  /// The tracks drawn from; a scene must give at least one.
  std::vector<AudioClip*> musicTracks;

  void Awake() override;
  void Start() override;

  /// Plays a track drawn uniformly and schedules the next draw for when it ends (game time).
  void SetRandomTrack();
  /// Stops the music and every pending next track, for the rest of the scene.
  void StopMusic();

  static void Describe(TypeBuilder<InGameMusic>& b) {
    b.NonEmptyField("musicTracks", &InGameMusic::musicTracks)
        .Method<&InGameMusic::SetRandomTrack>("SetRandomTrack")
        .Method<&InGameMusic::StopMusic>("StopMusic");
  }

 private:
  Ref<AudioSource> musicSource;
  /// Set by StopMusic: a later SetRandomTrack (a scene control, say) stays silent too.
  bool stopped_ = false;
};
