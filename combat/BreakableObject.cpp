#include "combat/BreakableObject.h"

namespace {
constexpr float kRemoveAfter = 10.0f;
}

void BreakableObject::Start() { rb = gameObject().GetComponent<Rigidbody>(); }

void BreakableObject::OnCollisionEnter(const Collision& collision) {
  const GameObject& other = *collision.gameObject;
  Log::Info("Tag: " + other.tag);
  if (!other.CompareTag("Vehicle")) return;
  // Contacts of the frame an object appears in come before its Start.
  if (!rb) Start();
  rb->SetKinematic(false);
  // Every touch schedules the removal again; the first one to fall due removes the prop.
  World::Current().Destroy(&gameObject(), kRemoveAfter);
}
