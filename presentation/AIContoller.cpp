/*
 * Loads the stored limits, applies the view distance to the camera and registers the object as the
 * traffic population; later calls lower the counts as characters and vehicles are lost.
 */
#include "presentation/AIContoller.h"

#include <algorithm>

#include "core/SaveKeys.h"
#include "platform/Prefs.h"
#include "platform/physics/Camera.h"
#include "platform/traffic/PopulationSlot.h"

void AIContoller::Awake() {
  GetGraphicsData();
  // Needs viewDistance loaded and `player` still on the configured camera object, so it runs
  // between the load and the reassignment below.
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

void AIContoller::ReleaseHuman(const GameObject& character) {
  if (character.transform().Root().gameObject().GetComponent<PopulationSlot>()) currentHumans -= 1;
}

void AIContoller::ReleaseVehicle(const GameObject& root) {
  // The erase result guards the count: a second call for the same root finds nothing and lowers
  // nothing.
  if (std::erase(activeVehicles, Ref<GameObject>(const_cast<GameObject*>(&root))) > 0) currentVehicles -= 1;
}
