#pragma once
// Getting in and out of vehicles, on the player's root object (next to PlayerCharacter, whose
// capsule touches the vehicles' entry triggers).
//
// Standing in an enterable vehicle's entry trigger, a key-down of VehicleKeys::EnterExit (F)
// gets in: the vehicle's TrafficDriver is switched off, its drive control takes the player's
// keys, PlayerCharacter goes into the vehicle (SetInVehicle(true): movement, body and
// colliders off), the player's object is carried at the seat every frame, and the vehicle
// camera (following the vehicle) replaces the player camera. The same key gets out: the
// player is put at the exit point, SetInVehicle(false), the cameras swap back and the vehicle
// stays parked with its handbrake on (its AI driver stays off). A vehicle that is destroyed,
// loses its drive control or is switched off under the player puts the player out the same way.

#include "platform/Engine.h"
#include "platform/traffic/TrafficCameras.h"
#include "platform/traffic/Vehicle.h"

class PlayerCharacter;

class VehicleEntryControl : public Component {
  COMPONENT(VehicleEntryControl)
 public:
  int enterExitKey = VehicleKeys::EnterExit;
  /// The kit's cameras; empty: the first of each in the scene.
  Ref<PlayerCamera> playerCamera;
  Ref<VehicleCamera> vehicleCamera;

  static void Describe(TypeBuilder<VehicleEntryControl>& b) {
    b.Field("enterExitKey", &VehicleEntryControl::enterExitKey)
        .Field("playerCamera", &VehicleEntryControl::playerCamera)
        .Field("vehicleCamera", &VehicleEntryControl::vehicleCamera)
        .Method<&VehicleEntryControl::GetOut>("GetOut");
  }

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

  /// Gets into `vehicle` when it can be entered; false otherwise.
  bool GetIn(VehicleFittings& vehicle);
  /// Gets out of the vehicle being driven (nothing on foot).
  void GetOut();

  bool IsDriving() const { return driving_; }
  /// The vehicle being driven, or nullptr.
  VehicleFittings* Vehicle() const { return vehicle_.Get(); }
  /// The vehicle whose entry trigger the player stands in, or nullptr.
  VehicleFittings* NearbyVehicle() const { return nearby_.Get(); }

 private:
  void FindCameras();
  void SwapCameras(bool driving, Transform* vehicle);
  PlayerCharacter* Character() const;

  Ref<VehicleFittings> nearby_;
  Ref<VehicleFittings> vehicle_;
  Ref<VehicleDriveControl> drive_;
  bool driving_ = false;
};
