#include "platform/audio/AudioSource.h"

#include "kits/audio/AudioSystem.h"

namespace {
// The same margin as the system's, so both agree on the frame a clip runs out.
constexpr double kEndEpsilon = 1e-6;
}  // namespace

bool AudioSource::IsPlaying() const { return playing_ && gameObject().world().GameTime() + kEndEpsilon < endsAt_; }

void AudioSource::SetClip(AudioClip* clip) {
  if (playing_) EndPlay(AudioEnd::Replaced);
  clip_ = clip;
}

void AudioSource::Play() {
  if (!clip_) {
    Log::Warning("AudioSource on '{}' has no clip to play", gameObject().name);
    return;
  }
  if (!IsActiveAndEnabled()) {
    Log::Warning("AudioSource on '{}' is not active and plays nothing", gameObject().name);
    return;
  }
  if (playing_) EndPlay(AudioEnd::Replaced);
  playing_ = true;
  endsAt_ = gameObject().world().GameTime() + clip_->length;
  AudioSystem* system = AudioSystem::Current();
  voice_ = system ? system->Started(*this, *clip_, endsAt_) : 0;
}

void AudioSource::Stop() {
  if (playing_) EndPlay(AudioEnd::Stopped);
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::EndPlay(AudioEnd why) {
  // A clip that has run out finished, whatever cut it afterwards.
  if (!IsPlaying()) why = AudioEnd::Finished;
  if (AudioSystem* system = AudioSystem::Current(); system && voice_ != 0) system->Ended(voice_, why);
  playing_ = false;
  voice_ = 0;
}
