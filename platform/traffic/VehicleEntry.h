#pragma once
// Getting in and out of vehicles, on the player's root object (next to PlayerCharacter).
//
// Standing within `reach` metres of an enterable vehicle's body (the outline of its box
// collider, seen from above), a key-down of VehicleKeys::EnterExit (F) gets into the nearest
// such vehicle: its TrafficDriver is switched off, its drive control takes the player's keys,
// PlayerCharacter goes into the vehicle (SetInVehicle(true): movement, body and colliders off),
// the player's object is carried at the seat every frame, and the vehicle camera (following
// the vehicle) replaces the player camera. The same key gets out: the player is put at the
// exit point (within reach, so the key gets in again there), SetInVehicle(false), the cameras
// swap back and the vehicle stays parked with its handbrake on (its AI driver stays off). A
// vehicle that is destroyed, loses its drive control or is switched off under the player puts
// the player out the same way.
//
// While on foot and a get-in would work, the `prompt` text is shown, reading `promptText` with
// "{key}" replaced by the bound key (Input::KeyLabel), and the on-screen get-in control's text
// is lit (`litColor`, else `unlitColor`).

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/traffic/TrafficCameras.h"
#include "platform/traffic/Vehicle.h"
#include "platform/ui/UiText.h"

class PlayerCharacter;

class VehicleEntryControl : public Component {
  COMPONENT(VehicleEntryControl)
 public:
  int enterExitKey = VehicleKeys::EnterExit;
  /// The kit's cameras; empty: the first of each in the scene.
  Ref<PlayerCamera> playerCamera;
  Ref<VehicleCamera> vehicleCamera;
  /// Metres from a vehicle's body within which the key gets in.
  float reach = 2.5f;
  /// Shown while a get-in would work; empty: none.
  Ref<UiText> prompt;
  std::string promptText = "{key}  Get in";
  /// The on-screen get-in control's text, lit while a get-in would work; empty: none.
  Ref<UiText> touchControl;
  Color litColor{1, 0.85f, 0.2f, 1};
  Color unlitColor{0.6f, 0.6f, 0.6f, 1};

  static void Describe(TypeBuilder<VehicleEntryControl>& b) {
    b.Field("enterExitKey", &VehicleEntryControl::enterExitKey)
        .Field("playerCamera", &VehicleEntryControl::playerCamera)
        .Field("vehicleCamera", &VehicleEntryControl::vehicleCamera)
        .Field("reach", &VehicleEntryControl::reach)
        .Field("prompt", &VehicleEntryControl::prompt)
        .Field("promptText", &VehicleEntryControl::promptText)
        .Field("touchControl", &VehicleEntryControl::touchControl)
        .Field("litColor", &VehicleEntryControl::litColor)
        .Field("unlitColor", &VehicleEntryControl::unlitColor)
        .Method<&VehicleEntryControl::GetOut>("GetOut");
  }

  void Start() override;
  void Update() override;
  void OnDisable() override;

  /// Gets into `vehicle` when it can be entered; false otherwise.
  bool GetIn(VehicleFittings& vehicle);
  /// Gets out of the vehicle being driven (nothing on foot).
  void GetOut();

  bool IsDriving() const { return driving_; }
  /// The vehicle being driven, or nullptr.
  VehicleFittings* Vehicle() const { return vehicle_.Get(); }
  /// The vehicle the key would get into now (as of this component's last update), or nullptr.
  VehicleFittings* NearbyVehicle() const { return nearby_.Get(); }
  /// Metres from a point to the vehicle's body outline, seen from above (0 inside).
  static float DistanceToBody(const VehicleFittings& vehicle, Vec3 point);

 private:
  void FindCameras();
  void SwapCameras(bool driving, Transform* vehicle);
  PlayerCharacter* Character() const;
  VehicleFittings* FindNearby();
  Vec3 ExitPlace(const VehicleFittings& vehicle) const;
  void ShowPrompt(bool on);

  Ref<VehicleFittings> nearby_;
  Ref<VehicleFittings> vehicle_;
  Ref<VehicleDriveControl> drive_;
  bool driving_ = false;
  int promptShown_ = -1;  // -1: not yet set
  std::vector<VehicleFittings*> all_;
};
