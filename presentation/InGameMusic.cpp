/*
 * Keeps music going through a chain of timed calls: each draw plays a clip and schedules the next
 * by name after that clip's length. A missing source or clip ends the chain, and stopping both
 * cancels the pending call and blocks later ones.
 */
#include "presentation/InGameMusic.h"

void InGameMusic::Awake() {
  if (InGameMusic* live = instance.Get(); !live || live->IsDestroying()) instance = this;
}

void InGameMusic::Start() {
  musicSource = gameObject().GetComponent<AudioSource>();
  SetRandomTrack();
}

void InGameMusic::SetRandomTrack() {
  if (stopped_) return;
  AudioSource* source = musicSource.Get();
  if (!source || musicTracks.empty()) {
    Log::Warning("InGameMusic: no AudioSource or no tracks on '{}'", gameObject().name);
    return;
  }
  // With 3 tracks the index is 0, 1 or 2; the same track may come twice running.
  AudioClip* track = musicTracks[static_cast<size_t>(Random::Range(0, static_cast<int>(musicTracks.size())))];
  if (!track) {
    // Rescheduling after no length would draw again every frame.
    Log::Warning("InGameMusic: an empty entry of musicTracks on '{}'", gameObject().name);
    return;
  }
  source->SetClip(track);
  source->Play();
  Invoke("SetRandomTrack", track->length);
}

void InGameMusic::StopMusic() {
  stopped_ = true;
  if (AudioSource* source = musicSource.Get()) source->Stop();
  CancelInvoke("SetRandomTrack");
}
