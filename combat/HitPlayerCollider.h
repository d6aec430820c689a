#pragma once
// A trigger volume on a moving object: when the object touches the player faster than 3 m/s,
// the player is knocked down into a ragdoll and the volume rests for 5 s.

#include "platform/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

class HitPlayerCollider : public Component {
  COMPONENT(HitPlayerCollider)
 public:
  /// The rigid body the volume rides on (the nearest up its parents), taken at start.
  Ref<Rigidbody> rb;
  /// Resting: the volume ignores the player.
  bool disabled = false;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
  void DisableForSeconds(float time);
  void Enable();

  static void Describe(TypeBuilder<HitPlayerCollider>& b) {
    b.Field("disabled", &HitPlayerCollider::disabled)
        .Method<&HitPlayerCollider::Enable>("Enable")
        .Method<&HitPlayerCollider::DisableForSeconds>("DisableForSeconds");
  }

 private:
  Rigidbody& Body();
};
