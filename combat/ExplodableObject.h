#pragma once
// A prop with a rigid body that the player shoots until it blows up: it is thrown upward and
// spun, repainted with the debris material, and may count as a step of the story mission.
// Hits reach it through BodyHitReceiver on the same object when no Enemy is there.
//
// Decision of ours: `once` is cleared as soon as the blast begins, so that a missing singleton
// (logged by the engine) cannot make a later hit blow the prop up a second time.

#include "platform/Engine.h"
#include "platform/physics/Rigidbody.h"

class ExplodableObject : public Component {
  COMPONENT(ExplodableObject)
 public:
  float currentHealth = 250;
  /// The explosion advances the running story mission by one.
  bool missionObject = true;
  /// The prop's own rigid body, taken at start.
  Ref<Rigidbody> rb;
  const Template* explosionPrefab = nullptr;
  /// Not exploded yet.
  bool once = true;

  void Start() override;
  void TakeDamage(float damage);
  /// Gives every mesh renderer of the prop's active hierarchy the debris material in every slot.
  void DisableRenderers();

  static void Describe(TypeBuilder<ExplodableObject>& b) {
    b.Field("currentHealth", &ExplodableObject::currentHealth)
        .Field("missionObject", &ExplodableObject::missionObject)
        .Field("explosionPrefab", &ExplodableObject::explosionPrefab)
        .Field("once", &ExplodableObject::once);
  }
};
