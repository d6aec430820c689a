#include "runtime/audio/SoundBank.h"

#include "runtime/audio/SoundSynth.h"

const Sound& SoundBank::Get(const AudioClip& clip) {
  auto it = sounds_.find(clip.name);
  if (it == sounds_.end()) it = sounds_.emplace(clip.name, std::make_unique<Sound>(SynthesiseSound(clip, sampleRate_))).first;
  return *it->second;
}
