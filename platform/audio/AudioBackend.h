#pragma once
// The playback backend the audio kit drives: what plays real sound (the window's mixer). The
// audio kit's system reports each play, stop and place to it; the runtime implements it.

#include <cstdint>

#include "platform/Math.h"
#include "platform/audio/AudioClip.h"

/// Where a voice sounds from: flat (UI sounds, music) or a point in the world.
struct AudioPlace {
  bool spatial = false;
  Vec3 position;
};

/// Who hears: the main camera's place and its right-hand direction, and whether the game is
/// paused (time scale 0).
struct AudioListener {
  Vec3 position;
  Vec3 right{1, 0, 0};
  bool paused = false;
};

/// What plays real sound. Voices end by Stop, including those whose clip has run out.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  /// A play began: the clip from its start at the source's volume, from the place given.
  virtual void Start(uint64_t voice, const AudioClip& clip, float volume, const AudioPlace& place) = 0;
  virtual void Stop(uint64_t voice) = 0;
  /// Once a frame, after the frame's plays: the listener, then each sounding spatial voice's
  /// current place through Move. Backends without positions ignore both.
  virtual void Listen(const AudioListener&) {}
  virtual void Move(uint64_t /*voice*/, Vec3 /*position*/) {}
};
