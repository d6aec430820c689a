#pragma once
// A component that plays one clip at a time. Playing while a clip plays replaces it; setting
// the clip while one plays stops it. A play ends by itself once the clip's length has passed
// in game time (it stands still while the time scale is 0). Disabling the source, or
// deactivating or destroying its object, stops it.

#include <cstdint>

#include "platform/Engine.h"
#include "platform/audio/AudioClip.h"

/// How a play ended.
enum class AudioEnd : unsigned char {
  /// Not ended yet.
  Playing,
  /// The clip's length has passed.
  Finished,
  /// Stop, or the source was disabled, deactivated or destroyed.
  Stopped,
  /// Another Play, or a new clip set, on the same source.
  Replaced,
};

class AudioSource : public Component {
  COMPONENT(AudioSource)
 public:
  /// 0 to 1, handed to the playback backend.
  float volume = 1;
  /// True: sounds from the object's place, quieter with distance from the listener and panned
  /// by direction. False: flat, as UI sounds and music.
  bool spatial = true;

  AudioClip* Clip() const { return clip_; }
  /// Sets the clip; a play in progress stops.
  void SetClip(AudioClip* clip);
  /// Plays the clip from its start, replacing any play in progress. Without a clip, or on a
  /// disabled source or inactive object, logs a warning and plays nothing.
  void Play();
  void Stop();
  /// True from Play until the clip's length has passed or the play was stopped.
  bool IsPlaying() const;

  void OnDisable() override;

  static void Describe(TypeBuilder<AudioSource>& b) {
    b.Field("clip", &AudioSource::clip_).Field("volume", &AudioSource::volume).Field("spatial", &AudioSource::spatial);
    b.Method<&AudioSource::Play>("Play").Method<&AudioSource::Stop>("Stop");
  }

 private:
  void EndPlay(AudioEnd why);

  AudioClip* clip_ = nullptr;
  bool playing_ = false;
  double endsAt_ = 0;
  /// The backend's id of the play in progress (0: none).
  uint64_t voice_ = 0;
};
