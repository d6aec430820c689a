#pragma once
// A sound as a named asset of scene files: {"name": "explosion", "length": 2.5, "sound": {...}}.
// The length (seconds) is what playback and gameplay count with; the sound (a synthesis
// description) or the file is for the front end that plays real sound.

#include <string>

#include "platform/Asset.h"
#include "platform/Fields.h"
#include "platform/audio/SoundRecipe.h"

class AudioClip;

/// Bounds of a clip's sound description, checked when a scene file loads: synthesis takes
/// memory and time in proportion to these.
namespace SoundLimits {
/// Seconds any clip may last (gameplay counts with it; music may be long).
inline constexpr float kClipLength = 3600;
/// Seconds of effect synthesised at most: a played-once effect, a loop, a layer's start,
/// length and envelope times.
inline constexpr float kEffect = 30;
/// Shortest restart of a repeated layer, seconds.
inline constexpr float kRepeat = 0.01f;
inline constexpr int kLayers = 32;
/// Seconds of layer sound rendered for one clip, all layers and their repeats summed.
inline constexpr float kLayerSeconds = 600;
/// Highest pitch or filter cutoff, Hz.
inline constexpr float kHz = 24000;
/// Longest music loop, seconds, and its chords, bars per chord and drum pattern steps.
inline constexpr float kMusicLoop = 600;
inline constexpr int kChords = 64;
inline constexpr int kBarsPerChord = 16;
inline constexpr int kPatternSteps = 64;
}  // namespace SoundLimits

/// "" when every field of the clip's sound description is within SoundLimits; otherwise the
/// first field that is not and why ("field 'sound.layers[1].repeat': ..."). Defined by the
/// audio kit.
std::string SoundDescriptionProblem(const AudioClip& clip);

class AudioClip : public Asset {
 public:
  static constexpr const char* AssetKind = "AudioClip";

  /// Seconds of game time the clip plays for.
  float length = 0;
  /// The sound file, relative to the assets folder (empty in headless scenes).
  std::string file;
  /// How the backend synthesises the sound (used when no file is given).
  SoundRecipe sound;

  static void Describe(TypeBuilder<AudioClip>& b) {
    b.Field("length", &AudioClip::length)
        .Field("file", &AudioClip::file)
        .Field("sound", &AudioClip::sound)
        .Check("bounds", [](const AudioClip& c) { return SoundDescriptionProblem(c); });
  }
};
