#pragma once
// A clip's sound as the mixer plays it: float samples at the mixer's rate, mono or
// interleaved stereo, played once or looped for as long as the clip plays.

#include <cstddef>
#include <vector>

#include "platform/audio/SoundRecipe.h"

struct Sound {
  /// 1 (mono, panned by place) or 2 (interleaved stereo, played flat).
  int channels = 1;
  /// Frames per second.
  int sampleRate = 48000;
  std::vector<float> samples;
  /// True: the sound starts again from its beginning when it runs out.
  bool loops = false;
  SoundBus bus = SoundBus::Effects;

  size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};
