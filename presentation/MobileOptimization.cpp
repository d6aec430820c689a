#include "presentation/MobileOptimization.h"

#include "presentation/AIContoller.h"

void MobileOptimization::Awake() {
  if (!instance) instance = this;
}

void MobileOptimization::Update() {
  AIContoller* ai = AIContoller::manager.Get();
  if (!ai) return;
  // The player object goes a moment before a scene load (back to the menu).
  if (!playerTransform) return;
  const Vec3 centre = playerTransform->GetPosition();
  // Index loop: switching a vehicle on runs its hooks.
  for (size_t i = 0; i < ai->activeVehicles.size(); ++i) {
    GameObject& vehicle = *ai->activeVehicles[i];
    float d = Vec3::Distance(centre, vehicle.transform().GetPosition());
    vehicle.SetActive(d < vehicleDistanceField);
  }
}
