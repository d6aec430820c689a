// The bounds of a clip's sound description. Every number is checked for being finite and in
// range (NaN fails every comparison, so each test is written as "not inside").

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "platform/audio/AudioClip.h"

namespace {

namespace L = SoundLimits;

/// "" when lo <= v <= hi (and finite), else why not, naming the field.
std::string Within(const std::string& field, double v, double lo, double hi, const char* unit) {
  if (std::isfinite(v) && v >= lo && v <= hi) return "";
  return fmt::format("field '{}': {} is outside {} to {}{}", field, v, lo, hi, unit);
}

// Checks the fields in table order and reports the first that fails, prefixed with the layer's
// path, such as sound.layers[2].gain.
std::string LayerProblem(const SoundLayer& l, const std::string& at) {
  struct Bound {
    const char* name;
    float value, lo, hi;
    const char* unit;
  } bounds[] = {
      {"at", l.at, 0, L::kEffect, " s"},
      {"length", l.length, 0, L::kEffect, " s"},
      {"pitch", l.pitch, 0, L::kHz, " Hz"},
      {"pitchEnd", l.pitchEnd, 0, L::kHz, " Hz"},
      {"attack", l.attack, 0, L::kEffect, " s"},
      {"decay", l.decay, 0, L::kEffect, " s"},
      {"release", l.release, 0, L::kEffect, " s"},
      {"gain", l.gain, 0, 1, ""},
      {"lowpass", l.lowpass, 0, L::kHz, " Hz"},
      {"lowpassEnd", l.lowpassEnd, 0, L::kHz, " Hz"},
      {"highpass", l.highpass, 0, L::kHz, " Hz"},
      {"vibrato", l.vibrato, 0, 100, " Hz"},
      {"vibratoDepth", l.vibratoDepth, 0, 1, ""},
      {"repeat", l.repeat, 0, L::kEffect, " s"},
  };
  for (const Bound& b : bounds)
    if (std::string p = Within(at + "." + b.name, b.value, b.lo, b.hi, b.unit); !p.empty()) return p;
  // A repeat of 0 means the layer starts once, so only positive values are held to the minimum
  // spacing. That spacing also limits how many starts a layer can have.
  if (l.repeat > 0 && l.repeat < L::kRepeat)
    return fmt::format("field '{}.repeat': {} s restarts faster than every {} s", at, l.repeat, L::kRepeat);
  return "";
}

std::string PatternProblem(const std::string& pattern, const std::string& field) {
  if (pattern.size() > static_cast<size_t>(L::kPatternSteps))
    return fmt::format("field '{}': {} steps, more than {}", field, pattern.size(), L::kPatternSteps);
  // An empty pattern passes, and case matters: 'X' is refused.
  for (char c : pattern)
    if (c != 'x' && c != '.') return fmt::format("field '{}': steps are 'x' (a hit) or '.' (a rest)", field);
  return "";
}

// Tempo is checked first because the loop length below divides by it; from there on it is at least
// 30.
std::string MusicProblem(const MusicRecipe& m) {
  if (std::string p = Within("sound.music.tempo", m.tempo, 30, 300, " beats a minute"); !p.empty()) return p;
  if (std::string p = Within("sound.music.root", m.root, 24, 96, " (MIDI notes)"); !p.empty()) return p;
  if (std::string p = Within("sound.music.barsPerChord", m.barsPerChord, 1, L::kBarsPerChord, ""); !p.empty()) return p;
  if (std::string p = Within("sound.music.density", m.density, 0, 1, ""); !p.empty()) return p;
  if (m.chords.size() > static_cast<size_t>(L::kChords))
    return fmt::format("field 'sound.music.chords': {} chords, more than {}", m.chords.size(), L::kChords);
  // Both ends count, so a chord is one of the seven steps 0 to 6.
  for (size_t i = 0; i < m.chords.size(); ++i)
    if (std::string p = Within(fmt::format("sound.music.chords[{}]", i), m.chords[i], 0, 6, " (scale steps)"); !p.empty())
      return p;
  for (const auto& [pattern, name] : {std::pair{&m.kick, "kick"}, {&m.snare, "snare"}, {&m.hat, "hat"}})
    if (std::string p = PatternProblem(*pattern, std::string("sound.music.") + name); !p.empty()) return p;
  // A bar is 16 steps of a quarter beat each. Four chords of 2 bars at tempo 120 give 4 * 2 * 16 *
  // 0.125 = 16 seconds.
  const double loop = static_cast<double>(m.chords.size()) * m.barsPerChord * 16 * (60.0 / m.tempo / 4);
  if (loop > L::kMusicLoop)
    return fmt::format("field 'sound.music': the loop lasts {:.0f} s, longer than {} s (fewer chords or bars, or a faster tempo)",
                       loop, L::kMusicLoop);
  return "";
}

}  // namespace

// Returns "" for a clip within bounds, else the first problem found. The clip's length and loop
// are checked before the layers because the render estimate is built from them.
std::string SoundDescriptionProblem(const AudioClip& clip) {
  const SoundRecipe& r = clip.sound;
  if (std::string p = Within("length", clip.length, 0, L::kClipLength, " s"); !p.empty()) return p;
  if (std::string p = Within("sound.loop", r.loop, 0, L::kEffect, " s"); !p.empty()) return p;
  if (r.layers.size() > static_cast<size_t>(L::kLayers))
    return fmt::format("field 'sound.layers': {} layers, more than {}", r.layers.size(), L::kLayers);
  // Music without chords is judged by its layers, like an effect. With chords, the checks end with
  // the music's own, and the layers have had only their number checked.
  const bool music = r.bus == SoundBus::Music && !r.music.chords.empty();
  if (music) return MusicProblem(r.music);
  // An effect that plays once is synthesised as long as its clip.
  if (!r.layers.empty() && r.loop == 0 && clip.length > L::kEffect)
    return fmt::format("field 'length': an effect that plays once is synthesised whole: {} s is longer than {} s "
                       "(a longer sound loops: set 'sound.loop')",
                       clip.length, L::kEffect);
  // A loop of 2 s gives a span of 4 s, whatever the clip's length.
  const double span = r.loop > 0 ? 2.0 * r.loop : clip.length;  // a loop is rendered twice over
  // Adds up the seconds of sound over all layers and their repeats, since many layers that each
  // pass their own bounds can still be too much together.
  double rendered = 0;
  for (size_t i = 0; i < r.layers.size(); ++i) {
    const SoundLayer& l = r.layers[i];
    const std::string at = fmt::format("sound.layers[{}]", i);
    if (std::string p = LayerProblem(l, at); !p.empty()) return p;
    // A length of 0 means the layer runs from its start to the end of the span. For a layer
    // starting after the span this is negative, and the sum below counts it as nothing.
    const double len = l.length > 0 ? l.length : span - l.at;
    // In a span of 4 s, a layer at 1 s repeating every 1 s starts ceil(3 / 1) = 3 times; at a
    // length of 0.5 s it adds 1.5 s.
    const double starts = l.repeat > 0 ? std::ceil(std::max(0.0, span - l.at) / l.repeat) : 1;
    rendered += std::max(0.0, len) * starts;
  }
  if (rendered > L::kLayerSeconds)
    return fmt::format("field 'sound.layers': {:.0f} s of layer sound to render, more than {} s (fewer or shorter repeats)",
                       rendered, L::kLayerSeconds);
  return "";
}
