#pragma once
// The audio kit: clips and sources.

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"

class World;

/// Registers the AudioSource component type and the AudioClip asset kind for scene files.
void RegisterAudioTypes(World& world);
