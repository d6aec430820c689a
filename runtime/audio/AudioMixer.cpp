/*
 * Passes commands from one producer thread to the audio thread through a ring, and mixes the voice
 * table into soft-limited stereo. Render applies the queued commands, then works in blocks of at
 * most kRampFrames, in which MixVoice moves each voice's gains linearly from where the last block
 * ended to new targets. A voice starts at gain 0 and gives up its id once a stop has ramped down
 * or its samples have run out.
 */
#include "runtime/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979f;
// Levels this close to zero count as silent: a stopping voice is freed, a paused one holds.
constexpr float kSilent = 1e-5f;

// Soft limit of the mix: straight up to the knee, then bending towards 1.
inline float Limit(float x) {
  constexpr float kKnee = 0.8f, kRoom = 1.0f - kKnee;
  const float a = std::abs(x);
  if (a <= kKnee) return x;
  // For x = 1.2, over is 2 and bent is 0.8 + 0.2 * 2 / 3, about 0.933. The slope at the knee is 1
  // on both sides, so the curve has no kink there.
  const float over = (a - kKnee) / kRoom;
  const float bent = kKnee + kRoom * over / (1 + over);
  return x < 0 ? -bent : bent;
}
}  // namespace

AudioMixer::AudioMixer(int sampleRate) : sampleRate_(sampleRate) {}

void AudioMixer::Push(const Command& c) {
  const size_t head = head_.load(std::memory_order_relaxed);
  // Both counters keep growing and only the index is reduced modulo kRing, so their difference is
  // the number of queued commands.
  if (head - tail_.load(std::memory_order_acquire) >= kRing) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  ring_[head % kRing] = c;
  // Published only after the slot is written; the release pairs with Render's acquire, so the
  // audio thread never reads a half-written command.
  head_.store(head + 1, std::memory_order_release);
}

void AudioMixer::Start(uint64_t voice, const Sound& sound, float volume, const AudioPlace& place) {
  Push({Op::Start, voice, &sound, volume, 0, 0, place.spatial, place.position, {}});
}
void AudioMixer::Stop(uint64_t voice) { Push({Op::Stop, voice, nullptr, 0, 0, 0, false, {}, {}}); }
void AudioMixer::Move(uint64_t voice, Vec3 position) { Push({Op::Move, voice, nullptr, 0, 0, 0, false, position, {}}); }
void AudioMixer::Listen(const AudioListener& l) {
  Push({Op::Listen, 0, nullptr, 0, 0, 0, l.paused, l.position, l.right});
}
void AudioMixer::SetVolumes(float master, float effects, float music) {
  Push({Op::Volumes, 0, nullptr, std::clamp(master, 0.0f, 1.0f), std::clamp(effects, 0.0f, 1.0f),
        std::clamp(music, 0.0f, 1.0f), false, {}, {}});
}
void AudioMixer::SetFocused(bool focused) { Push({Op::Focus, 0, nullptr, 0, 0, 0, focused, {}, {}}); }

AudioMixer::Voice* AudioMixer::Find(uint64_t id) {
  for (Voice& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

const Sound* AudioMixer::VoiceSound(uint64_t voice) const {
  for (const Voice& v : voices_)
    if (v.id == voice && voice != 0) return v.sound;
  return nullptr;
}

// Command fields change meaning with the op: a, b and c carry volumes, and flag is spatial, paused
// or focused. A stop or move for a voice that has already ended finds no slot and does nothing.
void AudioMixer::Apply(const Command& c) {
  switch (c.op) {
    case Op::Start: {
      Voice* slot = Find(0);
      if (!slot) {
        // All voices busy: the quietest gives way.
        slot = &voices_[0];
        for (Voice& v : voices_)
          if (v.gainL + v.gainR < slot->gainL + slot->gainR) slot = &v;
      }
      *slot = Voice{};
      // The reset above put the gains at 0, so the voice fades in over its first block.
      slot->id = c.voice;
      slot->sound = c.sound;
      slot->volume = c.a;
      slot->spatial = c.flag;
      slot->position = c.position;
      break;
    }
    case Op::Stop:
      if (Voice* v = Find(c.voice)) v->stopping = true;
      break;
    case Op::Move:
      if (Voice* v = Find(c.voice)) v->position = c.position;
      break;
    case Op::Listen:
      listener_.position = c.position;
      listener_.right = c.right;
      listener_.paused = c.flag;
      break;
    case Op::Volumes:
      master_ = c.a;
      effects_ = c.b;
      music_ = c.c;
      break;
    case Op::Focus: focused_ = c.flag; break;
  }
}

void AudioMixer::SpatialGains(Vec3 position, const AudioListener& listener, float& left, float& right) {
  const Vec3 d = position - listener.position;
  const float dist = d.Magnitude();
  float gain = 1;
  // At 8 m this gives 4 / 8 = 0.5. The fade below stays 1 up to 90 m and is (120 - 105) / 30 = 0.5
  // at 105 m.
  if (dist > kNearDistance) gain = kNearDistance / dist;  // inverse distance, as sound pressure falls
  // Fade the last quarter of the range to nothing so far voices leave without a step.
  gain *= std::clamp((kFarDistance - dist) / (0.25f * kFarDistance), 0.0f, 1.0f);
  float side = 0;
  // Very close to the listener the direction means little and dist may be 0, so the voice stays
  // centred and nothing is divided.
  if (dist > 0.25f) {
    const Vec3 r = listener.right.Normalized();
    side = std::clamp((d.x * r.x + d.y * r.y + d.z * r.z) / dist, -1.0f, 1.0f) * 0.85f;  // never fully one-sided
  }
  // A centred voice gets pi / 4, where cosine and sine are both about 0.707; the factor sqrt(2)
  // then brings each side back to gain.
  const float angle = (side + 1) * kPi / 4;
  left = gain * std::cos(angle) * std::sqrt(2.0f);
  right = gain * std::sin(angle) * std::sqrt(2.0f);
}

void AudioMixer::MixVoice(Voice& v, float* out, int frames) {
  const Sound& s = *v.sound;
  const bool music = s.bus == SoundBus::Music;
  float tl = 0, tr = 0;
  // A held or stopping voice keeps its targets at 0, which turns the ordinary ramp into its
  // fade-out.
  const bool held = listener_.paused && !music;
  if (!v.stopping && !held) {
    const float level = v.volume * (music ? musicLevel_ : effectsLevel_);
    if (v.spatial && s.channels == 1) {
      SpatialGains(v.position, listener_, tl, tr);
      tl *= level;
      tr *= level;
    } else {
      tl = tr = level;
    }
  }
  // A paused voice that has faded out holds its place until the game goes on.
  if (held && v.gainL < kSilent && v.gainR < kSilent) {
    v.gainL = v.gainR = 0;
    return;
  }
  const size_t total = s.Frames();
  // Divided by this block's own length, so the ramp reaches its target even in a short last block.
  const float dl = (tl - v.gainL) / static_cast<float>(frames), dr = (tr - v.gainR) / static_cast<float>(frames);
  float gl = v.gainL, gr = v.gainR;
  const float* data = s.samples.data();
  for (int i = 0; i < frames; ++i) {
    if (v.frame >= total) {
      // Testing total as well lets an empty looping sound free its voice instead of reading
      // samples that do not exist.
      if (!s.loops || total == 0) {
        v.id = 0;  // ran out: its last samples are silence
        break;
      }
      v.frame = 0;
    }
    gl += dl;
    gr += dr;
    if (s.channels == 1) {
      const float x = data[v.frame];
      out[2 * i] += x * gl;
      out[2 * i + 1] += x * gr;
    } else {
      out[2 * i] += data[2 * v.frame] * gl;
      out[2 * i + 1] += data[2 * v.frame + 1] * gr;
    }
    ++v.frame;
  }
  v.gainL = tl;
  v.gainR = tr;
  if (v.stopping) v.id = 0;  // faded to zero over this block
}

void AudioMixer::Render(float* out, int frames) {
  const size_t head = head_.load(std::memory_order_acquire);
  size_t tail = tail_.load(std::memory_order_relaxed);
  for (; tail != head; ++tail) Apply(ring_[tail % kRing]);
  // Slots are handed back only after Apply has read them, so Push cannot overwrite a command still
  // in use.
  tail_.store(tail, std::memory_order_release);

  std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
  int active = 0;
  for (int done = 0; done < frames; done += kRampFrames) {
    const int n = std::min(kRampFrames, frames - done);
    float* block = out + 2 * done;
    const float gain = focused_ ? master_ : 0.0f;
    effectsLevel_ = gain * effects_;
    musicLevel_ = gain * music_;
    active = 0;
    for (Voice& v : voices_) {
      if (v.id == 0) continue;
      MixVoice(v, block, n);
      active += v.id != 0;
    }
  }
  // Limited once on the finished sum, since voices that are each within range can add up beyond 1.
  for (size_t i = 0; i < 2 * static_cast<size_t>(frames); ++i) out[i] = Limit(out[i]);
  active_.store(active, std::memory_order_relaxed);
}
