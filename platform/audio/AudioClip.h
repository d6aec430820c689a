#pragma once
// A sound as a named asset of scene files: {"name": "explosion", "length": 2.5, "sound": {...}}.
// The length (seconds) is what playback and gameplay count with; the sound (a synthesis
// description) or the file is for the front end that plays real sound.

#include <string>

#include "platform/Asset.h"
#include "platform/Fields.h"
#include "platform/audio/SoundRecipe.h"

class AudioClip : public Asset {
 public:
  static constexpr const char* AssetKind = "AudioClip";

  /// Seconds of game time the clip plays for.
  float length = 0;
  /// The sound file, relative to the assets folder (empty in headless scenes).
  std::string file;
  /// How the backend synthesises the sound (used when no file is given).
  SoundRecipe sound;

  static void Describe(TypeBuilder<AudioClip>& b) { b.Field("length", &AudioClip::length).Field("file", &AudioClip::file).Field("sound", &AudioClip::sound); }
};
