#pragma once
// Free climbing on walls whose object is tagged climbableTag. The player's controller drives
// it: walking forward into such a wall starts a climb; while climbing, forward/back move up and
// down and left/right sideways along the wall, jump lets go, and climbing over the top steps
// onto the ledge. While climbing the body is kinematic and the animator bool "Climbing" is
// true. Disabled, it starts no climb; disabling it during a climb exits the climb.

#include <string>

#include "platform/Engine.h"

class FreeClimb : public Component {
  COMPONENT(FreeClimb)
 public:
  std::string climbableTag = "Climbable";
  /// Metres per second along the wall.
  float climbSpeed = 2.0f;
  /// How far in front of the chest a wall still counts as within reach.
  float reach = 0.7f;
  /// Height of the chest above the object's origin (the feet).
  float chestHeight = 1.2f;

  static void Describe(TypeBuilder<FreeClimb>& b) {
    b.Field("climbableTag", &FreeClimb::climbableTag)
        .Field("climbSpeed", &FreeClimb::climbSpeed)
        .Field("reach", &FreeClimb::reach)
        .Field("chestHeight", &FreeClimb::chestHeight)
        .Method<&FreeClimb::ExitClimb>("ExitClimb");
  }

  void OnDisable() override;

  bool IsClimbing() const { return climbing_; }
  /// Starts a climb when enabled and a climbable wall is within reach ahead; true on a start.
  bool TryStartClimb();
  /// Starts a climb on a wall facing along wallNormal (no wall test); false when disabled.
  bool StartClimb(Vec3 wallNormal);
  /// One frame of climbing: input x sideways, y up; jump lets go.
  void ClimbStep(Vec2 input, bool jump);
  /// Leaves the climb (nothing when not climbing).
  void ExitClimb();

 private:
  bool climbing_ = false;
  bool wasKinematic_ = false;
  Vec3 wallNormal_;
};
