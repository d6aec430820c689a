/*
 * Registers the scene's shared progress counters, keeping an instance still alive.
 */
#include "core/MissionProgress.h"

void MissionProgress::Awake() {
  if (MissionProgress* live = instance.Get(); !live || live->IsDestroying()) instance = this;
}
