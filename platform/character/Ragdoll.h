#pragma once
// Knocks the player down: for recoverSeconds of game time the character lies on its back and
// the controller applies no movement (its enabled flag is left alone, so the rope's use of it
// is not disturbed); then it stands up with its heading kept. Animator: bool "Ragdoll" while
// down, trigger "StandUp" when it rises. Activating while down starts the time again.

#include "platform/Engine.h"

class Ragdoll : public Component {
  COMPONENT(Ragdoll)
 public:
  float recoverSeconds = 3.0f;

  static void Describe(TypeBuilder<Ragdoll>& b) {
    b.Field("recoverSeconds", &Ragdoll::recoverSeconds).Method<&Ragdoll::Activate>("Activate");
  }

  /// Turns the character into a ragdoll.
  void Activate();
  /// True while knocked down.
  bool IsActive() const { return active_; }

 private:
  Routine LieDown();
  void StandUp();
  bool active_ = false;
  RoutineId routine_;
  float heading_ = 0;
};
