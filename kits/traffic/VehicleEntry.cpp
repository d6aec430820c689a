#include "platform/traffic/VehicleEntry.h"

#include "platform/character/PlayerCharacter.h"
#include "platform/input/Input.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"

namespace {
Quat Upright(const Transform& t) { return Quat::Euler(0, t.GetEulerAngles().y, 0); }

/// The vehicle whose entry trigger `trigger` is, or nullptr.
VehicleFittings* EntryOf(Collider& trigger) {
  GameObject& go = trigger.gameObject();
  VehicleFittings* f = go.GetComponentInParent<VehicleFittings>();
  return f && f->IsEntryTrigger(go) ? f : nullptr;
}
}  // namespace

void VehicleEntryControl::Start() { FindCameras(); }

void VehicleEntryControl::FindCameras() {
  World& w = World::Current();
  if (!playerCamera) {
    std::vector<PlayerCamera*> all;
    w.FindAll(all);
    if (!all.empty()) playerCamera = all.front();
  }
  if (!vehicleCamera) {
    std::vector<VehicleCamera*> all;
    w.FindAll(all);
    if (!all.empty()) vehicleCamera = all.front();
  }
}

PlayerCharacter* VehicleEntryControl::Character() const {
  if (PlayerCharacter* pc = gameObject().GetComponent<PlayerCharacter>()) return pc;
  return PlayerCharacter::Instance();
}

void VehicleEntryControl::OnTriggerEnter(Collider& other) {
  if (VehicleFittings* f = EntryOf(other)) nearby_ = f;
}

void VehicleEntryControl::OnTriggerExit(Collider& other) {
  if (VehicleFittings* f = EntryOf(other); f && nearby_.Get() == f) nearby_.Reset();
}

void VehicleEntryControl::Update() {
  if (driving_) {
    VehicleFittings* v = vehicle_.Get();
    VehicleDriveControl* d = drive_.Get();
    // Wrecked (the drive control goes first) or switched off under the player: out.
    if (!v || !d || !d->IsActiveAndEnabled() || Input::GetKeyDown(enterExitKey)) {
      GetOut();
      return;
    }
    transform().SetPositionAndRotation(v->SeatPosition(), Upright(v->transform()));
    return;
  }
  if (!Input::GetKeyDown(enterExitKey)) return;
  if (VehicleFittings* f = nearby_.Get()) GetIn(*f);
}

bool VehicleEntryControl::GetIn(VehicleFittings& vehicle) {
  if (driving_ || !vehicle.CanEnter()) return false;
  // The body is the object of the drive control, which may sit under a group (a mission's car).
  VehicleDriveControl* d = vehicle.gameObject().GetComponentInParent<VehicleDriveControl>();
  if (!d || !d->IsActiveAndEnabled()) return false;
  GameObject& root = d->gameObject();
  if (TrafficDriver* ai = root.GetComponent<TrafficDriver>()) ai->SetEnabled(false);
  d->playerControlled = true;
  d->SetInput(0, 0, false);
  if (PlayerCharacter* pc = Character()) pc->SetInVehicle(true);
  driving_ = true;
  vehicle_ = &vehicle;
  drive_ = d;
  nearby_.Reset();
  transform().SetPositionAndRotation(vehicle.SeatPosition(), Upright(root.transform()));
  SwapCameras(true, &root.transform());
  return true;
}

void VehicleEntryControl::GetOut() {
  if (!driving_) return;
  driving_ = false;
  if (VehicleDriveControl* d = drive_.Get()) {
    d->playerControlled = false;
    d->SetInput(0, 0, true);  // parked
  }
  if (VehicleFittings* v = vehicle_.Get()) transform().SetPositionAndRotation(v->ExitPosition(), Upright(v->transform()));
  // Placed first, so the body comes back where the player stands.
  if (PlayerCharacter* pc = Character()) pc->SetInVehicle(false);
  vehicle_.Reset();
  drive_.Reset();
  SwapCameras(false, nullptr);
}

void VehicleEntryControl::SwapCameras(bool driving, Transform* vehicle) {
  FindCameras();
  PlayerCamera* onFoot = playerCamera.Get();
  VehicleCamera* inCar = vehicleCamera.Get();
  if (onFoot) onFoot->SetEnabled(!driving);
  if (!inCar) return;
  if (driving) {
    inCar->target = vehicle;
    // The vehicle camera draws as far as the player camera (AIContoller sets that one's view distance).
    Camera* from = onFoot ? onFoot->GetCamera() : nullptr;
    if (Camera* to = inCar->GetCamera(); from && to) to->farClipPlane = from->farClipPlane;
  }
  inCar->SetEnabled(driving);
}
