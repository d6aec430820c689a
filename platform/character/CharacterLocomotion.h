#pragma once
// The pedestrians' walking component. Move takes a world-space movement vector (longer than 1
// counts as length 1) and walks the object along it at walkSpeed x moveSpeedMultiplier x its
// length, turning toward the movement at turnSpeed. It moves a dynamic rigid body on the
// object by its velocity (vertical velocity kept), otherwise the transform itself.
//
// The walk stops for good once the object's Animator (on it or below it) has had the trigger
// "Die": from then on Move does nothing and a dynamic body's walking velocity is cleared.
//
// Animator float "Forward" (the speed relative to walkSpeed) and bool "Crouch".
// Crouching walks at half speed; jump is honoured only on a dynamic body standing on ground.
// Set movesObject to false when something else (a navigation agent that updates the
// position) moves the object: Move then only turns and animates.

#include "platform/Engine.h"

class Animator;
class Rigidbody;

class CharacterLocomotion : public Component {
  COMPONENT(CharacterLocomotion)
 public:
  /// Metres per second at full input and multiplier 1.
  float walkSpeed = 1.8f;
  float moveSpeedMultiplier = 1.0f;
  /// Degrees per second.
  float turnSpeed = 360.0f;
  float jumpSpeed = 4.0f;
  bool movesObject = true;

  static void Describe(TypeBuilder<CharacterLocomotion>& b) {
    b.Field("walkSpeed", &CharacterLocomotion::walkSpeed)
        .Field("moveSpeedMultiplier", &CharacterLocomotion::moveSpeedMultiplier)
        .Field("turnSpeed", &CharacterLocomotion::turnSpeed)
        .Field("jumpSpeed", &CharacterLocomotion::jumpSpeed)
        .Field("movesObject", &CharacterLocomotion::movesObject);
  }

  void Start() override;
  void Update() override;

  /// One frame of walking along worldVector.
  void Move(Vec3 worldVector, bool crouch, bool jump);
  /// True once the "Die" trigger has stopped the walk.
  bool IsStopped() const { return stopped_; }

 private:
  bool CheckDie();
  bool OnGround() const;

  Ref<Animator> animator_;
  Ref<Rigidbody> body_;
  bool stopped_ = false;
};
