#pragma once
// The trigger volume of a tornado: each collider tagged "Human" that enters deals 110 damage
// to the Enemy the collider belongs to (the nearest one up its parents; a firearm hit), so a
// character with several such colliders takes 110 for each.

#include "platform/Engine.h"
#include "platform/physics/Collider.h"

class Tornado : public Component {
  COMPONENT(Tornado)
 public:
  void OnTriggerEnter(Collider& other) override;

  static void Describe(TypeBuilder<Tornado>&) {}
};
