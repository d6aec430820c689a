#pragma once
// The player's controller, on the player's root object (tag "Player", named
// KitObjectNames::Player and kept across scene loads) with a Rigidbody (rotation frozen) and a
// CapsuleCollider; both are added when missing at wake (code that builds a player adds them
// before this component).
//
// Each frame it takes the input handed to it (CharacterKitController feeds it from the keys
// and the pointer, see there) and moves the body by setting its velocity: walking or running
// relative to the heading, jumping from the ground; pointer motion turns the heading and
// pitches the aim within its limits (the player camera looks along both). The input is used
// once: a frame without fresh input stands still.
//
// No movement is applied while the controller is disabled (the rope disables it; disabling
// stops the body's walk), while in a vehicle, knocked down (Ragdoll) or dead. While climbing
// (FreeClimb) the input climbs instead.

#include <vector>

#include "platform/Engine.h"
#include "platform/character/DamageInfo.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

/// One frame of the player's intent.
struct PlayerInput {
  /// x: right (+) / left (-), y: forward (+) / back (-); longer than 1 counts as 1.
  Vec2 move;
  bool run = false;
  /// The jump key went down this frame.
  bool jump = false;
  /// Horizontal pointer motion; turns the heading by turnRate degrees per unit.
  float turn = 0;
  /// Vertical pointer motion (up positive); pitches the aim by turnRate degrees per unit.
  float look = 0;
};

class PlayerCharacter : public Component {
  COMPONENT(PlayerCharacter)
 public:
  /// Metres per second.
  float walkSpeed = 2.5f;
  float runSpeed = 5.5f;
  /// Upward speed of a jump.
  float jumpSpeed = 5.0f;
  /// Degrees of heading per unit of pointer motion.
  float turnRate = 3.0f;
  /// Degrees the aim looks above level (negative: below), kept within the two limits.
  float aimPitch = 0.0f;
  float minAimPitch = -60.0f;
  float maxAimPitch = 40.0f;
  /// True while the player drives a vehicle; change it with SetInVehicle.
  bool inVehicle = false;

  static void Describe(TypeBuilder<PlayerCharacter>& b) {
    b.Field("walkSpeed", &PlayerCharacter::walkSpeed)
        .Field("runSpeed", &PlayerCharacter::runSpeed)
        .Field("jumpSpeed", &PlayerCharacter::jumpSpeed)
        .Field("turnRate", &PlayerCharacter::turnRate)
        .Field("aimPitch", &PlayerCharacter::aimPitch)
        .Field("minAimPitch", &PlayerCharacter::minAimPitch)
        .Field("maxAimPitch", &PlayerCharacter::maxAimPitch)
        .Method<&PlayerCharacter::SetInVehicle>("SetInVehicle")
        .Method<&PlayerCharacter::Jump>("Jump");
  }

  /// The live player controller (the first to wake while none was alive), or nullptr.
  static PlayerCharacter* Instance();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  /// Hands this frame's input over (the last call before the controller's update counts).
  void SetInput(const PlayerInput& input);
  /// Jumps at the next update (an on-screen jump button).
  void Jump() { input_.jump = true; }

  Vec3 GetPosition() const { return transform().GetPosition(); }
  /// Hands the damage to PlayerHealth on this object.
  void TakeDamage(DamageInfo& damage);

  /// Getting into a vehicle (true) stops movement, makes the body kinematic and switches the
  /// player's colliders off; getting out restores them.
  void SetInVehicle(bool value);
  bool IsInVehicle() const { return inVehicle; }
  /// True when standing on something other than the player's own colliders.
  bool IsGrounded() const;

  Rigidbody* Body() const { return body_.Get(); }
  /// The pointer motion (turn, look) of the input its last update took, in or out of a vehicle
  /// (the vehicle camera turns with it).
  Vec2 LookInput() const { return look_; }

 private:
  bool CanMove() const;
  void StopWalking();

  Ref<Rigidbody> body_;
  Ref<CapsuleCollider> capsule_;
  PlayerInput input_;
  Vec2 look_;
  bool bodyWasKinematic_ = false;
  std::vector<Ref<Collider>> switchedOff_;
};
