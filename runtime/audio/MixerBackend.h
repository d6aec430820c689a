#pragma once
// The audio kit's playback backend as far as it needs no device: each play the kit reports
// becomes a mixer voice playing the clip's synthesised sound, at the source's volume and
// place. Whoever owns the output calls Render on the mixer (the SDL backend's callback, or a
// test mixing into a buffer).

#include <cstdint>

#include "kits/audio/AudioSystem.h"
#include "runtime/audio/AudioMixer.h"
#include "runtime/audio/SoundBank.h"

class MixerBackend : public AudioBackend {
 public:
  explicit MixerBackend(int sampleRate = 48000) : mixer_(sampleRate), bank_(sampleRate) {}

  void Start(uint64_t voice, const AudioClip& clip, float volume, const AudioPlace& place) override;
  void Stop(uint64_t voice) override { mixer_.Stop(voice); }
  void Listen(const AudioListener& listener) override { mixer_.Listen(listener); }
  void Move(uint64_t voice, Vec3 position) override { mixer_.Move(voice, position); }

  /// Master, effects and music volumes, 0 to 1.
  void SetVolumes(float master, float effects, float music) { mixer_.SetVolumes(master, effects, music); }
  /// While the window is out of focus everything is silent.
  void SetFocused(bool focused) { mixer_.SetFocused(focused); }
  /// Synthesises a clip's sound ahead of its first play.
  const Sound& Prepare(const AudioClip& clip) { return bank_.Get(clip); }

  AudioMixer& Mixer() { return mixer_; }
  const AudioMixer& Mixer() const { return mixer_; }

 private:
  AudioMixer mixer_;
  SoundBank bank_;
};
