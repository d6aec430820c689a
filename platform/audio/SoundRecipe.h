#pragma once
// How a clip's sound is made: a short description in the clip's scene data that the playback
// backend synthesises at load. Effects are layers of noise or tones shaped by envelopes and
// filters; music is a loop of chords, bass, drums and a melody drawn from a seed. Headless runs
// never synthesise; only the clip's length counts for gameplay.

#include <string>
#include <string_view>
#include <vector>

#include "platform/TypeInfo.h"

/// The waveform of a layer.
enum class SoundWave : unsigned char { Noise, Sine, Square, Saw, Triangle };
inline std::vector<std::string_view> EnumNames(SoundWave) { return {"Noise", "Sine", "Square", "Saw", "Triangle"}; }

/// Which volume setting a clip's voices follow.
enum class SoundBus : unsigned char { Effects, Music };
inline std::vector<std::string_view> EnumNames(SoundBus) { return {"Effects", "Music"}; }

/// One layer of an effect: a wave (or noise) from `at` for `length` seconds, shaped by an
/// attack, an exponential decay and a release, filtered by a low-pass (sweeping from `lowpass`
/// to `lowpassEnd`) and a high-pass, its pitch gliding to `pitchEnd` and wobbling by `vibrato`.
/// With `repeat` > 0 the layer starts again every `repeat` seconds (footsteps, engine pulses).
struct SoundLayer {
  SoundWave wave = SoundWave::Noise;
  /// Start within the sound, seconds.
  float at = 0;
  /// Seconds the layer lasts (0: to the end of the sound).
  float length = 0;
  /// Hz at the start (tones; noise ignores it).
  float pitch = 440;
  /// Hz at the end of the layer (0: steady).
  float pitchEnd = 0;
  /// Seconds from silence to full level.
  float attack = 0.002f;
  /// Seconds for the level to fall by 60 dB after the attack (0: holds).
  float decay = 0;
  /// Seconds of fade before the layer's end.
  float release = 0.01f;
  /// Peak level, 0 to 1.
  float gain = 0.5f;
  /// Low-pass cutoff in Hz at the start (0: none) and at the end (0: same).
  float lowpass = 0;
  float lowpassEnd = 0;
  /// High-pass cutoff in Hz (0: none).
  float highpass = 0;
  /// Pitch wobble: rate in Hz and depth as a fraction of the pitch.
  float vibrato = 0;
  float vibratoDepth = 0;
  /// Seconds between restarts (0: once).
  float repeat = 0;

  static void Describe(TypeBuilder<SoundLayer>& b) {
    b.Field("wave", &SoundLayer::wave)
        .Field("at", &SoundLayer::at)
        .Field("length", &SoundLayer::length)
        .Field("pitch", &SoundLayer::pitch)
        .Field("pitchEnd", &SoundLayer::pitchEnd)
        .Field("attack", &SoundLayer::attack)
        .Field("decay", &SoundLayer::decay)
        .Field("release", &SoundLayer::release)
        .Field("gain", &SoundLayer::gain)
        .Field("lowpass", &SoundLayer::lowpass)
        .Field("lowpassEnd", &SoundLayer::lowpassEnd)
        .Field("highpass", &SoundLayer::highpass)
        .Field("vibrato", &SoundLayer::vibrato)
        .Field("vibratoDepth", &SoundLayer::vibratoDepth)
        .Field("repeat", &SoundLayer::repeat);
  }
};

/// A music loop: `chords` (scale degrees 0-6 of the key, one per `barsPerChord` bars) at
/// `tempo` beats a minute in the key of MIDI note `root`, with 16-step drum patterns ("x" a
/// hit, "." a rest) and a melody drawn from `seed`.
struct MusicRecipe {
  float tempo = 100;
  int root = 57;
  bool minor = true;
  std::vector<int> chords;
  int barsPerChord = 2;
  std::string kick = "x...x...x...x...";
  std::string snare = "....x.......x...";
  std::string hat = "x.x.x.x.x.x.x.x.";
  int seed = 1;
  /// Lead wave and how busy the melody is (0 to 1: the share of eighth notes that sound).
  SoundWave lead = SoundWave::Square;
  float density = 0.6f;

  static void Describe(TypeBuilder<MusicRecipe>& b) {
    b.Field("tempo", &MusicRecipe::tempo)
        .Field("root", &MusicRecipe::root)
        .Field("minor", &MusicRecipe::minor)
        .Field("chords", &MusicRecipe::chords)
        .Field("barsPerChord", &MusicRecipe::barsPerChord)
        .Field("kick", &MusicRecipe::kick)
        .Field("snare", &MusicRecipe::snare)
        .Field("hat", &MusicRecipe::hat)
        .Field("seed", &MusicRecipe::seed)
        .Field("lead", &MusicRecipe::lead)
        .Field("density", &MusicRecipe::density);
  }
};

/// The whole description. Without layers and chords the clip is silent.
struct SoundRecipe {
  SoundBus bus = SoundBus::Effects;
  /// Seconds of sound that repeat for as long as the clip plays (0: the sound is as long as
  /// the clip and plays once). Music loops its chords whatever this says.
  float loop = 0;
  std::vector<SoundLayer> layers;
  MusicRecipe music;

  static void Describe(TypeBuilder<SoundRecipe>& b) {
    b.Field("bus", &SoundRecipe::bus).Field("loop", &SoundRecipe::loop).Field("layers", &SoundRecipe::layers).Field("music", &SoundRecipe::music);
  }
};
