#pragma once
// Turns a clip's synthesis description into samples. Deterministic: the same clip gives the
// same samples on every machine.

#include "platform/audio/AudioClip.h"
#include "runtime/audio/Sound.h"

/// The clip's sound at the given rate. An effect is as long as the clip (or its loop) and
/// fades to silence at its end; music is one seamless loop of its chords, in stereo. A clip
/// without layers or chords gives an empty sound. Throws std::length_error for a description
/// beyond SoundLimits (scene files are checked at load; this guards clips made otherwise).
Sound SynthesiseSound(const AudioClip& clip, int sampleRate);
