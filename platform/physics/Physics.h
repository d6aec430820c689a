#pragma once
// Ray casts and overlap queries against the physics world, and the contact record.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/Math.h"

class Collider;
class Rigidbody;
class Transform;
class GameObject;

/// The engine's fixed layers; scenes may use the others freely.
namespace Layers {
inline constexpr int Default = 0;
inline constexpr int IgnoreRaycast = 2;
}  // namespace Layers

/// Every layer but the ignore-ray-cast layer.
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << Layers::IgnoreRaycast);
inline constexpr uint32_t kAllLayers = ~0u;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// A ray from an origin along a direction (normalised when cast).
struct Ray {
  Vec3 origin;
  Vec3 direction;
  Vec3 GetPoint(float distance) const { return origin + direction.Normalized() * distance; }
};

/// The closest hit of a ray cast.
struct RaycastHit {
  Vec3 point;
  Vec3 normal;
  float distance = 0;
  Collider* collider = nullptr;
  /// The hit collider's attached body, or nullptr when it has none.
  Rigidbody* rigidbody = nullptr;
  /// The body's object transform when the collider has a body, otherwise the collider's own.
  Transform* transform = nullptr;
};

/// What a collision-enter callback receives, seen from the receiving side.
struct Collision {
  /// The other side's collider.
  Collider* collider = nullptr;
  /// The other side's body (nullptr for a static collider).
  Rigidbody* rigidbody = nullptr;
  /// The other side's hit transform (body object, else collider object).
  Transform* transform = nullptr;
  GameObject* gameObject = nullptr;
  /// Velocity of the other side relative to this side, at the moment of first contact.
  Vec3 relativeVelocity;
  /// The other side's body's own velocity at the moment of first contact, before the solver
  /// has slowed it (zero for a static collider).
  Vec3 otherVelocity;
  /// The same body's angular velocity then (radians per second).
  Vec3 otherAngularVelocity;
  /// A contact point in world space.
  Vec3 point;
};

enum class QueryTriggers { Ignore, Collide };

/// Queries against the physics world of the current scene.
struct Physics {
  /// The closest hit along the ray within maxDistance on layers in mask; triggers only when asked.
  static bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                      uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Ignore);
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                      uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Ignore) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
  }
  /// Whether the ray hits anything within maxDistance (cheaper than finding the closest hit).
  static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                      uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Ignore);
  /// Colliders whose shapes overlap a sphere; appended to out.
  static void OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out,
                            uint32_t layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
  /// Gravity of the world (default (0, -9.81, 0)).
  static Vec3 Gravity();
  static void SetGravity(Vec3 g);
};
