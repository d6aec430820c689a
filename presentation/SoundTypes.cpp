/*
 * Makes the two sound components known to a world in one call.
 */
#include "presentation/SoundTypes.h"

#include "platform/World.h"
#include "presentation/AudioManager.h"
#include "presentation/InGameMusic.h"

void RegisterSoundTypes(World& world) {
  world.RegisterComponent<AudioManager>();
  world.RegisterComponent<InGameMusic>();
}
