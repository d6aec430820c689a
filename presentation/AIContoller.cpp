#include "presentation/AIContoller.h"

#include "core/SaveKeys.h"
#include "platform/Prefs.h"
#include "platform/physics/Camera.h"

void AIContoller::Awake() {
  GetGraphicsData();
  SetGraphics();
  player = &playerCamera->transform();
  manager = this;
  TrafficPopulation::Register(this, this);
}

void AIContoller::GetGraphicsData() {
  maxVehicles = Prefs::GetInt(SaveKeys::VehicleCount, SaveKeys::VehicleCountDefault);
  maxHumans = Prefs::GetInt(SaveKeys::HumanCount, SaveKeys::HumanCountDefault);
  viewDistance = Prefs::GetInt(SaveKeys::ViewDistance, SaveKeys::ViewDistanceDefault);
}

void AIContoller::SetGraphics() {
  // Required by the scene: a missing camera throws (and is logged) rather than crashing.
  Ref<Camera>(player->gameObject().GetComponent<Camera>())->farClipPlane = static_cast<float>(viewDistance);
}
