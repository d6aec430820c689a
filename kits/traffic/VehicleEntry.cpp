#include "platform/traffic/VehicleEntry.h"

#include <algorithm>
#include <cmath>

#include "platform/character/PlayerCharacter.h"
#include "platform/input/Input.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"

namespace {
Quat Upright(const Transform& t) { return Quat::Euler(0, t.GetEulerAngles().y, 0); }

/// Half a car's footprint, for a vehicle body without a box collider.
constexpr float kDefaultHalfWidth = 0.9f;
constexpr float kDefaultHalfLength = 2.1f;
/// Half the diagonal of the largest body looked for (an ambulance's, with room to spare).
constexpr float kBodyHalfDiagonal = 4.0f;
/// A vehicle more than this far above or below the player's feet is out of reach.
constexpr float kReachUpDown = 2.0f;
/// The room a player needs where it gets out: a sphere this big at this height.
constexpr float kStandRadius = 0.35f;
constexpr float kStandHeight = 1.0f;

/// The body's drive control, which may sit above the fittings (a mission's car), or nullptr.
VehicleDriveControl* DriveOf(const VehicleFittings& f) { return f.gameObject().GetComponentInParent<VehicleDriveControl>(); }

const BoxCollider* BodyBox(const GameObject& body) {
  // Asked for every vehicle every frame: no list built.
  for (const Component* c : body.Components())
    if (const auto* b = dynamic_cast<const BoxCollider*>(c); b && !b->isTrigger && !c->IsDestroying()) return b;
  return nullptr;
}

std::string Replaced(std::string text, std::string_view what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}
}  // namespace

float VehicleEntryControl::DistanceToBody(const VehicleFittings& vehicle, Vec3 point) {
  const VehicleDriveControl* d = DriveOf(vehicle);
  const Transform& body = d ? d->transform() : vehicle.transform();
  Vec3 centre{0, 0, 0};
  float hx = kDefaultHalfWidth, hz = kDefaultHalfLength;
  if (const BoxCollider* box = BodyBox(body.gameObject())) {
    centre = box->center;
    const Vec3 scale = body.GetLocalScale();
    hx = box->size.x * std::fabs(scale.x) / 2;
    hz = box->size.z * std::fabs(scale.z) / 2;
  }
  const Vec3 local = body.GetRotation().Inverse() * (point - body.GetPosition()) - centre;
  const float dx = std::max(std::fabs(local.x) - hx, 0.0f), dz = std::max(std::fabs(local.z) - hz, 0.0f);
  return std::sqrt(dx * dx + dz * dz);
}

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

VehicleFittings* VehicleEntryControl::FindNearby() {
  const Vec3 feet = transform().GetPosition();
  // The bodies around the player, from the physics world: far cheaper than every fitting.
  near_.clear();
  Physics::OverlapSphere(feet + Vec3::Up(), reach + kBodyHalfDiagonal, near_, kAllLayers);
  all_.clear();
  for (const Collider* c : near_)
    if (VehicleFittings* f = c->gameObject().GetComponentInParent<VehicleFittings>();
        f && std::find(all_.begin(), all_.end(), f) == all_.end())
      all_.push_back(f);
  VehicleFittings* best = nullptr;
  float bestDistance = reach;
  for (VehicleFittings* f : all_) {
    if (!f->CanEnter()) continue;
    const VehicleDriveControl* d = DriveOf(*f);
    if (!d || !d->IsActiveAndEnabled() || std::fabs(d->transform().GetPosition().y - feet.y) > kReachUpDown) continue;
    const float distance = DistanceToBody(*f, feet);
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = f;
    }
  }
  return best;
}

Vec3 VehicleEntryControl::ExitPlace(const VehicleFittings& vehicle) const {
  // The exit point, else the same spot on the other side, else behind: the first with room to
  // stand (a wall or another car may take the door side).
  const VehicleDriveControl* d = DriveOf(vehicle);
  const Transform& body = d ? d->transform() : vehicle.transform();
  const Vec3 exit = vehicle.ExitPosition();
  const Vec3 local = body.GetRotation().Inverse() * (exit - body.GetPosition());
  const float behind = (BodyBox(body.gameObject()) ? BodyBox(body.gameObject())->size.z / 2 : kDefaultHalfLength) + 1.2f;
  const Vec3 tries[] = {exit, body.GetPosition() + body.GetRotation() * Vec3{-local.x, local.y, local.z},
                        body.GetPosition() - body.Forward() * behind};
  std::vector<Collider*> found;
  for (const Vec3& at : tries) {
    found.clear();
    Physics::OverlapSphere(at + Vec3::Up() * kStandHeight, kStandRadius, found, kDefaultRaycastLayers);
    const bool free = std::none_of(found.begin(), found.end(), [&](const Collider* c) {
      return !c->transform().IsChildOf(body) && !c->transform().IsChildOf(transform());
    });
    if (free) return at;
  }
  return exit;
}

void VehicleEntryControl::ShowPrompt(bool on) {
  if (UiText* text = touchControl.Get()) text->color = on ? litColor : unlitColor;
  UiText* p = prompt.Get();
  if (!p || promptShown_ == static_cast<int>(on)) return;
  promptShown_ = on;
  if (on) p->text = Replaced(promptText, "{key}", Input::KeyLabel(enterExitKey));
  p->gameObject().SetActive(on);
}

void VehicleEntryControl::OnDisable() {
  nearby_.Reset();
  ShowPrompt(false);
}

void VehicleEntryControl::Update() {
  if (driving_) {
    VehicleFittings* v = vehicle_.Get();
    VehicleDriveControl* d = drive_.Get();
    // Wrecked (the drive control goes first) or switched off under the player: out.
    ShowPrompt(false);
    if (!v || !d || !d->IsActiveAndEnabled() || Input::GetKeyDown(enterExitKey)) {
      GetOut();
      return;
    }
    transform().SetPositionAndRotation(v->SeatPosition(), Upright(v->transform()));
    return;
  }
  nearby_ = FindNearby();
  const bool wouldGetIn = nearby_ && Character() && !Character()->IsInVehicle();
  ShowPrompt(wouldGetIn);
  if (!Input::GetKeyDown(enterExitKey)) return;
  if (VehicleFittings* f = nearby_.Get()) GetIn(*f);
}

bool VehicleEntryControl::GetIn(VehicleFittings& vehicle) {
  if (driving_ || !vehicle.CanEnter()) return false;
  // The body is the object of the drive control, which may sit under a group (a mission's car).
  VehicleDriveControl* d = DriveOf(vehicle);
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
  ShowPrompt(false);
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
  if (VehicleFittings* v = vehicle_.Get()) transform().SetPositionAndRotation(ExitPlace(*v), Upright(v->transform()));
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
