#pragma once
// The audio kit's playback backend as far as it needs no device: each play the kit reports
// becomes a mixer voice playing the clip's synthesised sound, at the source's volume and
// place. A clip's first play waits (silently, on the main thread's side) for its sound to be
// synthesised in the background and then starts; whoever owns the output calls Render on the
// mixer (the SDL backend's callback, or a test mixing into a buffer).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "runtime/audio/AudioMixer.h"
#include "runtime/audio/SoundBank.h"

class MixerBackend : public AudioBackend {
 public:
  explicit MixerBackend(int sampleRate = 48000) : mixer_(sampleRate), bank_(sampleRate) {}

  void Start(uint64_t voice, const AudioClip& clip, float volume, const AudioPlace& place) override;
  void Stop(uint64_t voice) override;
  /// Also starts the waiting plays whose sound has become ready.
  void Listen(const AudioListener& listener) override;
  void Move(uint64_t voice, Vec3 position) override;

  /// Master, effects and music volumes, 0 to 1.
  void SetVolumes(float master, float effects, float music) { mixer_.SetVolumes(master, effects, music); }
  /// While the window is out of focus everything is silent.
  void SetFocused(bool focused) { mixer_.SetFocused(focused); }
  /// The clip's sound, synthesised now if it is not ready yet.
  const Sound& Prepare(const AudioClip& clip) { return bank_.Get(clip); }
  /// Plays waiting for their sound.
  size_t Waiting() const { return waiting_.size(); }

  AudioMixer& Mixer() { return mixer_; }
  const AudioMixer& Mixer() const { return mixer_; }

 private:
  struct WaitingPlay {
    uint64_t voice;
    std::string clip;  // by name: the asset may go with its scene before the sound is ready
    float volume;
    AudioPlace place;
  };
  void StartReady();

  AudioMixer mixer_;
  SoundBank bank_;
  std::vector<WaitingPlay> waiting_;
};
