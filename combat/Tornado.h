#pragma once
// The trigger volume of a tornado: each collider tagged "Human" that enters deals 110 damage
// to the Enemy on that collider's root object (a firearm hit), so a character with several
// such colliders takes 110 for each.

#include "platform/Engine.h"
#include "platform/physics/Collider.h"

class Tornado : public Component {
  COMPONENT(Tornado)
 public:
  void OnTriggerEnter(Collider& other) override;

  static void Describe(TypeBuilder<Tornado>&) {}
};
