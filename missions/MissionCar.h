#pragma once
// Marks an enemy vehicle (on the object of its Enemy) as a story mission's car: its explosion
// advances the running story mission instead of wrecking, scoring and counting the vehicle.

#include "platform/Engine.h"

class MissionCar : public Component {
  COMPONENT(MissionCar)
 public:
  static void Describe(TypeBuilder<MissionCar>&) {}
};
