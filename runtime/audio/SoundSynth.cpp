#include "runtime/audio/SoundSynth.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

constexpr float kPi = 3.14159265358979f;
// Ends of an effect fade over this long, so its last sample is silence.
constexpr float kTailFade = 0.005f;

/// A small deterministic noise source (xorshift).
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
  int Below(int n) { return static_cast<int>((state = state * 1664525u + 1013904223u) >> 8) % n; }
};

float Wave(SoundWave w, float phase, Noise& noise) {
  switch (w) {
    case SoundWave::Noise: return noise.Next();
    case SoundWave::Sine: return std::sin(2 * kPi * phase);
    case SoundWave::Square: return phase < 0.5f ? 0.7f : -0.7f;
    case SoundWave::Saw: return 2 * phase - 1;
    case SoundWave::Triangle: return phase < 0.5f ? 4 * phase - 1 : 3 - 4 * phase;
  }
  return 0;
}

/// A two-pole state-variable low-pass (stable for cutoffs well below a sixth of the rate).
struct LowPass {
  float low = 0, band = 0, f = 0;
  void SetCutoff(float cutoff, float rate) { f = 2 * std::sin(kPi * std::min(cutoff, rate / 6) / rate); }
  float Step(float x) {
    low += f * band;
    const float high = x - low - 1.2f * band;
    band += f * high;
    return low;
  }
};

/// One-pole high-pass.
struct HighPass {
  float prevIn = 0, prevOut = 0;
  float Step(float x, float cutoff, float rate) {
    const float rc = 1 / (2 * kPi * cutoff), a = rc / (rc + 1 / rate);
    prevOut = a * (prevOut + x - prevIn);
    prevIn = x;
    return prevOut;
  }
};

/// Adds one layer instance starting at frame `start` into a buffer of `channels` channels,
/// wrapping past the end when the buffer loops; `pan` spreads it (-1 left, 1 right) in stereo.
void RenderLayer(const SoundLayer& l, float length, size_t start, std::vector<float>& out, int channels, size_t frames,
                 bool wrap, int rate, uint32_t seed, float pan = 0) {
  Noise noise(seed);
  LowPass lp;
  HighPass hp;
  const size_t n = static_cast<size_t>(length * static_cast<float>(rate));
  const float glide = l.pitchEnd > 0 && l.pitch > 0 ? std::log(l.pitchEnd / l.pitch) : 0;
  const float gl = channels == 2 ? std::cos((pan + 1) * kPi / 4) * std::sqrt(2.0f) : 1;
  const float gr = channels == 2 ? std::sin((pan + 1) * kPi / 4) * std::sqrt(2.0f) : 1;
  // Glides, sweeps and the decay move by a constant factor each frame.
  const float fr = static_cast<float>(rate);
  const float freqStep = std::exp(glide / static_cast<float>(n));
  const float cutEnd = l.lowpassEnd > 0 ? l.lowpassEnd : l.lowpass;
  const float cutStep = l.lowpass > 0 ? std::exp(std::log(cutEnd / l.lowpass) / static_cast<float>(n)) : 1;
  const float decayStep = l.decay > 0 ? std::exp(-6.9f / (l.decay * fr)) : 1;
  const size_t attackFrames = static_cast<size_t>(l.attack * fr);
  const size_t releaseFrames = static_cast<size_t>(l.release * fr);
  float freq = l.pitch, cut = l.lowpass, decayed = 1, phase = 0;
  for (size_t i = 0; i < n; ++i, freq *= freqStep, cut *= cutStep) {
    size_t at = start + i;
    if (at >= frames) {
      if (!wrap) break;
      at %= frames;
    }
    float f = freq;
    if (l.vibrato > 0) f *= 1 + l.vibratoDepth * std::sin(2 * kPi * l.vibrato * static_cast<float>(i) / fr);
    phase += f / fr;
    phase -= std::floor(phase);
    float s = Wave(l.wave, phase, noise);
    if (l.lowpass > 0) {
      if (i % 16 == 0) lp.SetCutoff(cut, fr);  // the cutoff's sine, not every frame
      s = lp.Step(s);
    }
    if (l.highpass > 0) s = hp.Step(s, l.highpass, fr);
    float env = i < attackFrames ? static_cast<float>(i) / static_cast<float>(attackFrames) : decayed;
    if (i >= attackFrames) decayed *= decayStep;
    if (n - i < releaseFrames) env *= static_cast<float>(n - i) / static_cast<float>(releaseFrames);
    s *= env * l.gain;
    if (channels == 1) {
      out[at] += s;
    } else {
      out[2 * at] += s * gl;
      out[2 * at + 1] += s * gr;
    }
  }
}

void ScalePeak(std::vector<float>& samples, float peak) {
  float m = 0;
  for (float s : samples) m = std::max(m, std::abs(s));
  if (m > peak)
    for (float& s : samples) s *= peak / m;
}

Sound Effect(const AudioClip& clip, int rate) {
  const SoundRecipe& r = clip.sound;
  Sound sound;
  sound.sampleRate = rate;
  sound.bus = r.bus;
  sound.loops = r.loop > 0;
  const float total = sound.loops ? std::min(r.loop, clip.length > 0 ? clip.length : r.loop) : clip.length;
  if (r.layers.empty()) return sound;
  // Scene files are bounded at load; a clip made any other way still cannot take the worker's
  // memory or time without end.
  if (!(total <= SoundLimits::kEffect))
    throw std::length_error(fmt::format("{} s of effect, more than the {} s synthesised at most", total, SoundLimits::kEffect));
  for (const SoundLayer& l : r.layers) {
    const bool repeatOk = !(l.repeat > 0) || l.repeat >= SoundLimits::kRepeat;
    if (!repeatOk || !(l.length <= SoundLimits::kEffect) || !(l.at >= 0 && l.at <= SoundLimits::kEffect))
      throw std::length_error("a layer starts, lasts or repeats beyond the synthesiser's bounds");
  }
  const size_t frames = static_cast<size_t>(std::max(0.0f, total) * static_cast<float>(rate));
  if (frames == 0) return sound;
  // A loop is rendered twice over and its second half kept: filters and oscillators are then in
  // their steady state at both ends, so the seam does not click.
  const float span = sound.loops ? 2 * total : total;
  const size_t spanFrames = sound.loops ? 2 * frames : frames;
  std::vector<float> out(spanFrames, 0.0f);
  uint32_t seed = 1;
  for (const SoundLayer& l : r.layers) {
    const float len = l.length > 0 ? l.length : span - l.at;
    if (len <= 0) continue;
    for (float at = l.at; at < span; at += l.repeat) {
      RenderLayer(l, len, static_cast<size_t>(at * static_cast<float>(rate)), out, 1, spanFrames, sound.loops, rate, seed++);
      if (l.repeat <= 0) break;
    }
  }
  sound.samples.assign(out.end() - static_cast<std::ptrdiff_t>(frames), out.end());
  ScalePeak(sound.samples, 0.9f);
  if (!sound.loops) {
    // Whatever the layers say, the sound fits the clip and ends in silence.
    const size_t fade = std::min(frames, static_cast<size_t>(kTailFade * static_cast<float>(rate)));
    for (size_t i = 0; i < fade; ++i) sound.samples[frames - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
  }
  return sound;
}

float Hz(int midi) { return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f); }

Sound Music(const AudioClip& clip, int rate) {
  const MusicRecipe& m = clip.sound.music;
  Sound sound;
  sound.channels = 2;
  sound.sampleRate = rate;
  sound.bus = SoundBus::Music;
  sound.loops = true;
  static constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
  static constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
  const int* scale = m.minor ? kMinor : kMajor;
  // A scale step above the key's root (any number of octaves).
  auto note = [&](int degree) { return m.root + 12 * (degree >= 0 ? degree / 7 : (degree - 6) / 7) + scale[((degree % 7) + 7) % 7]; };
  const float step = 60.0f / std::max(30.0f, m.tempo) / 4;  // a sixteenth note
  const int barsPerChord = std::max(1, m.barsPerChord);
  const int steps = static_cast<int>(m.chords.size()) * barsPerChord * 16;
  if (!(static_cast<float>(steps) * step <= SoundLimits::kMusicLoop))
    throw std::length_error(fmt::format("a music loop of {:.0f} s, more than {} s", static_cast<float>(steps) * step,
                                        SoundLimits::kMusicLoop));
  const size_t frames = static_cast<size_t>(static_cast<float>(steps) * step * static_cast<float>(rate));
  sound.samples.assign(frames * 2, 0.0f);
  if (frames == 0) return sound;
  auto at = [&](int s) { return static_cast<size_t>(static_cast<float>(s) * step * static_cast<float>(rate)); };
  auto hit = [](const std::string& pattern, int s) { return !pattern.empty() && pattern[static_cast<size_t>(s) % pattern.size()] == 'x'; };
  Noise draw(static_cast<uint32_t>(m.seed));
  uint32_t seed = 1;
  int melody = 7;  // a scale step, wandering around the octave above the root
  for (int s = 0; s < steps; ++s) {
    const int chord = m.chords[static_cast<size_t>(s / (16 * barsPerChord))];
    const size_t start = at(s);
    auto play = [&](const SoundLayer& l, float len, float pan) {
      RenderLayer(l, len, start, sound.samples, 2, frames, true, rate, seed++, pan);
    };
    if (hit(m.kick, s)) play({SoundWave::Sine, 0, 0, 110, 42, 0.001f, 0.35f, 0.02f, 0.9f, 0, 0, 0, 0, 0, 0}, 0.35f, 0);
    if (hit(m.snare, s)) {
      play({SoundWave::Noise, 0, 0, 0, 0, 0.001f, 0.18f, 0.02f, 0.45f, 6000, 2500, 400, 0, 0, 0}, 0.2f, 0.1f);
      play({SoundWave::Triangle, 0, 0, 190, 160, 0.001f, 0.1f, 0.02f, 0.3f, 0, 0, 0, 0, 0, 0}, 0.12f, 0.1f);
    }
    if (hit(m.hat, s)) play({SoundWave::Noise, 0, 0, 0, 0, 0.001f, 0.05f, 0.01f, 0.16f, 0, 0, 7000, 0, 0, 0}, 0.06f, -0.3f);
    // Bass: the chord's root on the beat and the off-beat eighth before the next.
    if (s % 4 == 0 || s % 8 == 6) {
      play({SoundWave::Saw, 0, 0, Hz(note(chord) - 24), 0, 0.004f, 0.6f, 0.03f, 0.5f, 500, 180, 0, 0, 0, 0}, step * 3.5f, 0);
    }
    // Pad: the chord's three notes held over the chord's bars, spread left to right.
    if (s % (16 * barsPerChord) == 0) {
      const float len = step * 16 * static_cast<float>(barsPerChord);
      for (int k = 0; k < 3; ++k)
        play({SoundWave::Saw, 0, 0, Hz(note(chord + 2 * k) - 12), 0, len * 0.25f, 0, len * 0.3f, 0.12f, 900, 0, 0, 5.0f, 0.003f, 0},
             len, -0.6f + 0.6f * static_cast<float>(k));
    }
    // Lead: eighth notes that sound by the density, walking the scale towards chord tones.
    if (s % 2 == 0 && draw.Below(1000) < static_cast<int>(m.density * 1000)) {
      melody += draw.Below(5) - 2;
      if (s % 8 == 0) melody = chord + 7 + 2 * draw.Below(3);  // land on a chord tone each half bar
      melody = std::clamp(melody, 3, 14);
      const float len = step * static_cast<float>(2 + 2 * draw.Below(2));
      play({m.lead, 0, 0, Hz(note(melody)), 0, 0.01f, len * 1.5f, 0.04f, 0.22f, 2500, 1200, 0, 5.5f, 0.004f, 0}, len, 0.25f);
      // An echo a dotted eighth later on the other side.
      RenderLayer({m.lead, 0, 0, Hz(note(melody)), 0, 0.01f, len * 1.5f, 0.04f, 0.09f, 1800, 900, 0, 0, 0, 0}, len,
                  start + at(3), sound.samples, 2, frames, true, rate, seed++, -0.5f);
    }
  }
  ScalePeak(sound.samples, 0.8f);
  return sound;
}

}  // namespace

Sound SynthesiseSound(const AudioClip& clip, int sampleRate) {
  if (clip.sound.bus == SoundBus::Music && !clip.sound.music.chords.empty()) return Music(clip, sampleRate);
  return Effect(clip, sampleRate);
}
