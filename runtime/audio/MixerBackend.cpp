#include "runtime/audio/MixerBackend.h"

void MixerBackend::Start(uint64_t voice, const AudioClip& clip, float volume, const AudioPlace& place) {
  const Sound& sound = bank_.Get(clip);
  // A clip without a sound description stays silent; its play still counts for gameplay.
  if (!sound.samples.empty()) mixer_.Start(voice, sound, volume, place);
}
