#pragma once
// Private to the kit: whether a character stands on something that is not itself.

#include <vector>

#include "platform/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"

namespace kit {
/// A sphere of `radius` reaching `depth` below feet overlaps a collider outside `self`.
inline bool StandsOnGround(const Transform& self, Vec3 feet, float radius, float depth = 0.1f) {
  // Reused every call: the ground check runs every frame and must not allocate.
  static std::vector<Collider*> found;
  found.clear();
  Physics::OverlapSphere(feet + Vec3::Up() * (radius - depth), radius, found, kDefaultRaycastLayers);
  for (const Collider* c : found)
    if (!c->transform().IsChildOf(self)) return true;
  return false;
}

/// The horizontal part of v, unit length (zero for a vertical or zero v).
inline Vec3 Flat(Vec3 v) { return Vec3(v.x, 0, v.z).Normalized(); }
}  // namespace kit
