#include "missions/StuntItem.h"

#include "missions/Storyline.h"
#include "platform/traffic/Vehicle.h"

void StuntItem::Update() { transform().Rotate(Vec3::Forward(), kSpinSpeed * Time::DeltaTime(), Space::Self); }

void StuntItem::OnTriggerEnter(Collider& other) {
  // The vehicle the collider belongs to, however deep the scene nests it.
  if (!other.gameObject().GetComponentInParent<VehicleDriveControl>() || !storyMission) return;
  Storyline::instance->AddAndCheckMissionStatus();
  Destroy(&gameObject());
}
