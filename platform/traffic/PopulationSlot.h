#pragma once
// Marks a pedestrian (on its root object) that the traffic spawner placed and counts in the
// population's currentHumans. Only such a character gives a slot back when it dies or is run
// over; one placed in the scene (a mission enemy) never held one.

#include "platform/Engine.h"

class PopulationSlot : public Component {
  COMPONENT(PopulationSlot)
 public:
  static void Describe(TypeBuilder<PopulationSlot>&) {}
};
