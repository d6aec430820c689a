/*
 * Play records sit in one array, its first count_ slots in use, and a second list pairs each voice
 * still sounding with its record's index. A source starting a clip adds to both and gets a voice
 * id back; a stop, a replacement or the sweep at the end of a frame closes the record and drops
 * the pair. Voice ids only grow, so both lists stay sorted by voice, which the binary search and
 * the index repair after forgetting depend on. An attached backend is told of starts, ends and
 * positions, but the bookkeeping runs the same without one.
 */
#include "kits/audio/AudioSystem.h"

#include <algorithm>

#include "platform/GameObject.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Camera.h"

namespace {
AudioSystem* g_current = nullptr;
// Voice ids are unique across systems, so a voice never names another system's play.
uint64_t g_nextVoice = 1;
// Game time adds up float frame times; this keeps an end time from slipping a frame.
constexpr double kEndEpsilon = 1e-6;

AudioPlace PlaceOf(AudioSource& source) {
  AudioPlace place;
  place.spatial = source.spatial;
  if (source.spatial) place.position = source.transform().GetPosition();
  return place;
}
}  // namespace

AudioSystem::AudioSystem(World& world, AudioBackend* backend) : world_(world), backend_(backend), previous_(g_current) {
  world_.AddSystem(this);
  g_current = this;
  plays_.reserve(kPlaysKept);
}

AudioSystem::~AudioSystem() {
  world_.RemoveSystem(this);
  if (g_current == this) g_current = previous_;
}

AudioSystem* AudioSystem::Current() { return g_current; }

// The pointers lead into plays_, whose slots are swapped and reused, so use them before the next
// play starts.
std::vector<const AudioPlayRecord*> AudioSystem::Sounding() const {
  std::vector<const AudioPlayRecord*> out;
  for (const auto& [voice, index] : sounding_) out.push_back(&plays_[index]);
  return out;
}

uint64_t AudioSystem::Started(AudioSource& source, const AudioClip& clip, double endsAt) {
  if (count_ == kPlaysKept) Forget();
  if (count_ == plays_.size()) plays_.emplace_back();
  // Assigned into a used slot, the names reuse its strings' storage.
  AudioPlayRecord& r = plays_[count_];
  // Ids begin at 1, which leaves 0 free for AudioSource to mean "no voice".
  r.voice = g_nextVoice++;
  r.clip = &clip;
  r.clipName = clip.name;
  r.source = &source;
  r.sourceObject = source.gameObject().name;
  r.volume = source.volume;
  r.startTime = world_.GameTime();
  r.startFrame = world_.FrameCount();
  r.endTime = endsAt;
  r.end = AudioEnd::Playing;
  sounding_.emplace_back(r.voice, count_);  // voices only grow: still in order
  ++count_;
  if (backend_) backend_->Start(r.voice, clip, r.volume, PlaceOf(source));
  return r.voice;
}

void AudioSystem::Forget() {
  size_t ended = 0;
  for (size_t i = 0; i < count_; ++i) ended += plays_[i].end != AudioEnd::Playing;
  // With 4096 held and 4000 of them ended, the 2000 oldest ended plays go and 2096 stay, including
  // the 96 still sounding.
  size_t drop = ended / 2, kept = 0;
  for (size_t i = 0; i < count_; ++i) {
    if (drop > 0 && plays_[i].end != AudioEnd::Playing) {
      --drop;
      ++forgotten_;
      continue;
    }
    if (kept != i) std::swap(plays_[kept], plays_[i]);  // a swap keeps every slot's storage
    ++kept;
  }
  count_ = kept;
  // The sounding plays moved down; both lists are in voice order.
  size_t at = 0;
  for (auto& [voice, index] : sounding_) {
    while (plays_[at].voice != voice) ++at;
    index = at;
  }
}

void AudioSystem::Ended(uint64_t voice, AudioEnd why) {
  auto it = std::lower_bound(sounding_.begin(), sounding_.end(), voice,
                             [](const std::pair<uint64_t, size_t>& s, uint64_t v) { return s.first < v; });
  // A voice that has already ended is no longer in the list, so a second report changes nothing.
  if (it == sounding_.end() || it->first != voice) return;
  AudioPlayRecord& r = plays_[it->second];
  r.end = why;
  // A finished play keeps the end time computed at its start; one cut short gets the moment it was
  // cut.
  if (why != AudioEnd::Finished) r.endTime = world_.GameTime();
  sounding_.erase(it);
  if (backend_) backend_->Stop(voice);
}

void AudioSystem::LateUpdate(float) {
  const double now = world_.GameTime() + kEndEpsilon;
  // Ended erases from sounding_, so the voices are collected first and ended only after that loop
  // is over.
  done_.clear();
  for (const auto& [voice, index] : sounding_)
    if (plays_[index].endTime <= now) done_.push_back(voice);
  for (uint64_t voice : done_) Ended(voice, AudioEnd::Finished);
  if (!backend_) return;
  AudioListener listener;
  if (Camera* camera = Camera::Main()) {
    listener.position = camera->transform().GetPosition();
    listener.right = camera->transform().Right();
  }
  listener.paused = world_.TimeScale() == 0;
  listener_ = listener;
  backend_->Listen(listener);
  for (const auto& [voice, index] : sounding_)
    if (AudioSource* source = plays_[index].source.Get(); source && source->spatial)
      backend_->Move(voice, source->transform().GetPosition());
}

void RegisterAudioTypes(World& world) {
  world.RegisterComponent<AudioSource>();
  world.RegisterAssetType<AudioClip>();
}
