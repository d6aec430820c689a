/*
 * Sends each play straight to the mixer when the bank already has its sound, or keeps it in
 * waiting_ until a later Listen finds the sound ready. Stop and Move address both places, since
 * the voice may be in either.
 */
#include "runtime/audio/MixerBackend.h"

#include <algorithm>

void MixerBackend::Start(uint64_t voice, const AudioClip& clip, float volume, const AudioPlace& place) {
  if (const Sound* sound = bank_.Request(clip)) {
    // A clip without a sound description stays silent; its play still counts for gameplay.
    if (!sound->samples.empty()) mixer_.Start(voice, *sound, volume, place);
    return;
  }
  waiting_.push_back({voice, clip.name, volume, place});
}

void MixerBackend::Stop(uint64_t voice) {
  // Without this, StartReady would later start a voice that had already been stopped.
  std::erase_if(waiting_, [voice](const WaitingPlay& w) { return w.voice == voice; });
  mixer_.Stop(voice);
}

void MixerBackend::Move(uint64_t voice, Vec3 position) {
  for (WaitingPlay& w : waiting_)
    if (w.voice == voice) w.place.position = position;
  mixer_.Move(voice, position);
}

void MixerBackend::Listen(const AudioListener& listener) {
  mixer_.Listen(listener);
  StartReady();
}

void MixerBackend::StartReady() {
  std::erase_if(waiting_, [this](const WaitingPlay& w) {
    const Sound* sound = bank_.Ready(w.clip);
    if (!sound) return false;
    if (!sound->samples.empty()) mixer_.Start(w.voice, *sound, w.volume, w.place);
    return true;
  });
}
