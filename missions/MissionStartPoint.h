#pragma once
// The start trigger of a story mission, on the object of the mission's startLocation. The
// player entering it starts the current mission (whichever mission it was placed for) and
// switches the start point off, so it cannot start the mission twice.

#include "platform/Engine.h"
#include "platform/physics/Collider.h"

class MissionStartPoint : public Component {
  COMPONENT(MissionStartPoint)
 public:
  void OnTriggerEnter(Collider& other) override;
};
