#pragma once
// A prop that stays fixed until a vehicle rams it, then falls loose and is removed 10 s later.
// Every collision logs "Tag: " and the other object's tag.

#include "platform/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

class BreakableObject : public Component {
  COMPONENT(BreakableObject)
 public:
  /// The prop's own rigid body, taken at start.
  Ref<Rigidbody> rb;

  void Start() override;
  void OnCollisionEnter(const Collision& collision) override;

  static void Describe(TypeBuilder<BreakableObject>&) {}
};
