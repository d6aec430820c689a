#pragma once
// The kit's two follow cameras. Each sits on an object with an engine Camera (put the Camera
// first) and switches that Camera on and off with itself: exactly one of them is enabled, the
// player camera while on foot and the vehicle camera while driving (VehicleEntryControl swaps
// them). Both keep behind their target at a distance and height, smoothed, looking at it.

#include "platform/Engine.h"

class Camera;

class FollowCamera : public Component {
 public:
  /// What it follows.
  Ref<Transform> target;
  /// Metres behind and above the target.
  float distance = 5.0f;
  float height = 2.2f;
  /// Height above the target's origin it looks at.
  float lookHeight = 1.4f;
  /// How fast it catches up (per second); 0 snaps.
  float followSharpness = 8.0f;

  static void Describe(TypeBuilder<FollowCamera>& b) {
    b.Field("target", &FollowCamera::target)
        .Field("distance", &FollowCamera::distance)
        .Field("height", &FollowCamera::height)
        .Field("lookHeight", &FollowCamera::lookHeight)
        .Field("followSharpness", &FollowCamera::followSharpness);
  }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  /// Moves to the place behind the target at once.
  void Snap();
  /// The engine camera on the same object (nullptr when missing).
  Camera* GetCamera() const;

 protected:
  void Follow();
  void SyncCamera(bool on) const;
};

/// Follows the player on foot; its `target` is the player's transform (left empty: the object
/// tagged "Player" when the camera wakes).
class PlayerCamera : public FollowCamera {
  COMPONENT(PlayerCamera)
 public:
  static void Describe(TypeBuilder<PlayerCamera>& b) { b.Base<FollowCamera>(); }
  void Awake() override;
  void Update() override { Follow(); }
};

/// Follows the vehicle the player drives; enabled exactly while the player drives.
class VehicleCamera : public FollowCamera {
  COMPONENT(VehicleCamera)
 public:
  VehicleCamera() {
    distance = 8.0f;
    height = 3.2f;
    lookHeight = 1.0f;
  }
  static void Describe(TypeBuilder<VehicleCamera>& b) { b.Base<FollowCamera>(); }
  void Update() override { Follow(); }
};
