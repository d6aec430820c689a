#include "missions/MissionStartPoint.h"

#include "missions/Storyline.h"

void MissionStartPoint::OnTriggerEnter(Collider& other) {
  // The root of the touching collider, not the collider's own object.
  if (!other.transform().Root().gameObject().CompareTag("Player")) return;
  Storyline::instance->StartTheMission();
  gameObject().SetActive(false);
}
