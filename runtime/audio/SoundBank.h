#pragma once
// The sounds of the clips played so far, synthesised on first use and kept for the bank's
// life, so the mixer may read them from the audio thread at any time after.

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/audio/AudioClip.h"
#include "runtime/audio/Sound.h"

class SoundBank {
 public:
  explicit SoundBank(int sampleRate) : sampleRate_(sampleRate) {}

  /// The clip's sound, synthesised the first time a clip of that name is asked for.
  const Sound& Get(const AudioClip& clip);
  size_t Count() const { return sounds_.size(); }

 private:
  int sampleRate_;
  std::unordered_map<std::string, std::unique_ptr<Sound>> sounds_;
};
