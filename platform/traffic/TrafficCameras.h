#pragma once
// The kit's two follow cameras. Each sits on an object with an engine Camera (put the Camera
// first) and switches that Camera on and off with itself: exactly one of them is enabled, the
// player camera while on foot and the vehicle camera while driving (VehicleEntryControl swaps
// them).
//
// Both look along a heading and a pitch through a pivot: the target's position raised by
// `lookHeight` (the head) and moved `shoulderOffset` to the target's right, and sit `distance`
// back from it along the view, so the centre of the view passes beside the target. The pivot's
// height follows the target's with a lag (a jump shows as one). A sphere swept from the head to
// the pivot, then on to the wanted place, pulls the camera in before a wall (against a wall the
// sphere is only as wide as the room at the head), and further in until the straight line back
// to the head and body is clear; where a wall beside the target leaves the set shoulder little
// room it looks over the other one (or none). It looks through the target itself, triggers, the
// ignore-ray-cast layer and small things (bodies lighter than `lookThroughMass`, static shapes
// narrower than a metre), and eases back out once clear.

#include <vector>

#include "platform/Engine.h"

class Camera;
class Collider;

class FollowCamera : public Component {
 public:
  /// What it follows.
  Ref<Transform> target;
  /// Metres from the pivot back along the view.
  float distance = 5.0f;
  /// Height above the target's origin of the head the view turns about.
  float lookHeight = 1.4f;
  /// Metres the pivot sits to the target's right.
  float shoulderOffset = 0.0f;
  /// How fast the pivot's height catches up with the target's (per second); 0 snaps.
  float heightSharpness = 6.0f;
  /// How fast the camera eases back out after a wall pulled it in (per second); 0 snaps.
  float followSharpness = 4.0f;
  /// Radius of the swept sphere (a little more than the near plane's half diagonal); 0: no collision.
  float collisionRadius = 0.35f;
  /// Bodies lighter than this (kilograms) are looked through: props, people.
  float lookThroughMass = 300.0f;

  static void Describe(TypeBuilder<FollowCamera>& b) {
    b.Field("target", &FollowCamera::target)
        .Field("distance", &FollowCamera::distance)
        .Field("lookHeight", &FollowCamera::lookHeight)
        .Field("shoulderOffset", &FollowCamera::shoulderOffset)
        .Field("heightSharpness", &FollowCamera::heightSharpness)
        .Field("followSharpness", &FollowCamera::followSharpness)
        .Field("collisionRadius", &FollowCamera::collisionRadius)
        .Field("lookThroughMass", &FollowCamera::lookThroughMass);
  }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override { Track(false); }
  /// Moves to the wanted place at once (no lag, no easing out).
  void Snap() { Track(true); }
  /// The engine camera on the same object (nullptr when missing).
  Camera* GetCamera() const;
  /// Metres from the pivot to the camera now (less than `distance` while pulled in).
  float CurrentDistance() const { return current_; }
  /// The pivot the view turns about, as placed at the last update.
  Vec3 Pivot() const { return pivot_; }

 protected:
  /// Works out the heading and pitch of this frame and places the camera.
  virtual void Track(bool snap) = 0;
  /// Places the camera for a heading and pitch (degrees; pitch up positive).
  void Follow(float yaw, float pitch, bool snap);
  void SyncCamera(bool on) const;
  /// Heading of the target's forward axis in degrees.
  float TargetYaw() const;

 private:
  float FreeDistance(Vec3 from, Vec3 to, float radius);
  float RoomAt(Vec3 at);
  bool Blocked(Vec3 at, float radius);
  bool InSight(Vec3 eye, Vec3 point);
  float SightDistance(Vec3 pivot, Vec3 view, float free, Vec3 feet);
  /// Free distance back along the view over a shoulder (1 the set one, -1 the other, 0 none); sets pivot_.
  float ViewDistance(Vec3 head, Vec3 right, Vec3 view, float room, Vec3 feet, float side);
  /// The shoulder (1, -1 or 0) that keeps the camera furthest back, the set one unless another is clearly better.
  float BestShoulder(Vec3 head, Vec3 right, Vec3 view, float room, Vec3 feet);
  bool LooksThrough(const Collider& c) const;

  Vec3 pivot_;
  float pivotHeight_ = 0;
  float current_ = 0;
  float side_ = 1;
  bool placed_ = false;
  std::vector<Collider*> found_;
};

/// Follows the player on foot; its `target` is the player's transform (left empty: the object
/// tagged "Player" when the camera wakes). It looks along the player's heading at the
/// player's aim pitch (PlayerCharacter::aimPitch; level without a PlayerCharacter).
class PlayerCamera : public FollowCamera {
  COMPONENT(PlayerCamera)
 public:
  static void Describe(TypeBuilder<PlayerCamera>& b) { b.Base<FollowCamera>(); }
  void Awake() override;

 protected:
  void Track(bool snap) override;
};

/// Follows the vehicle the player drives; enabled exactly while the player drives. Its heading
/// turns after the vehicle's; the player's pointer motion (PlayerCharacter::LookInput) turns
/// it further and pitches it within limits, and `returnDelay` seconds after the pointer rests
/// it eases back behind the vehicle at `restPitch`.
class VehicleCamera : public FollowCamera {
  COMPONENT(VehicleCamera)
 public:
  /// Pitch in degrees (up positive) it rests at, and the limits the pointer pitches it within.
  float restPitch = -12.0f;
  float minPitch = -40.0f;
  float maxPitch = 20.0f;
  /// How fast its heading follows the vehicle's (per second); 0 snaps.
  float turnSharpness = 5.0f;
  /// Seconds of a resting pointer before it eases back, and how fast it does (per second).
  float returnDelay = 1.0f;
  float returnSharpness = 2.0f;

  VehicleCamera() {
    distance = 7.5f;
    lookHeight = 1.8f;
  }
  static void Describe(TypeBuilder<VehicleCamera>& b) {
    b.Base<FollowCamera>()
        .Field("restPitch", &VehicleCamera::restPitch)
        .Field("minPitch", &VehicleCamera::minPitch)
        .Field("maxPitch", &VehicleCamera::maxPitch)
        .Field("turnSharpness", &VehicleCamera::turnSharpness)
        .Field("returnDelay", &VehicleCamera::returnDelay)
        .Field("returnSharpness", &VehicleCamera::returnSharpness);
  }
  /// Degrees the pointer has turned and pitched it away from its rest behind the vehicle.
  float YawOffset() const { return yawOffset_; }
  float PitchOffset() const { return pitchOffset_; }

 protected:
  void Track(bool snap) override;

 private:
  float baseYaw_ = 0;
  float yawOffset_ = 0;
  float pitchOffset_ = 0;
  float restingFor_ = 0;
};
