#pragma once
// Collision shapes. A collider on an object whose ancestor (or the object itself) has a
// Rigidbody belongs to that body (a compound body); otherwise it is static. A trigger
// reports enter and leave instead of colliding. Disabling a collider or deactivating its
// object removes it from the world; a trigger then reports the leave of what was inside.

#include <vector>

#include "platform/Engine.h"

class Rigidbody;
struct ColliderBackend;  // owned by the physics runtime

class Collider : public Component {
 public:
  ~Collider() override;
  /// Reports enter/leave instead of colliding.
  bool isTrigger = false;
  /// Local offset of the shape's centre.
  Vec3 center;

  /// The body this collider belongs to (nearest Rigidbody on itself or an ancestor), or nullptr.
  Rigidbody* AttachedRigidbody() const;
  /// The transform a hit belongs to: the attached body's object, else the collider's own.
  Transform& HitTransform() const;
  /// Sets isTrigger and updates the world.
  void SetTrigger(bool trigger);

  static void Describe(TypeBuilder<Collider>& b) { b.Field("isTrigger", &Collider::isTrigger).Field("center", &Collider::center); }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  /// Backend state (nullptr while not in the world).
  ColliderBackend* backend = nullptr;
};

/// An axis-aligned box in the object's space, size in metres.
class BoxCollider : public Collider {
  COMPONENT(BoxCollider)
 public:
  Vec3 size = Vec3::One();
  static void Describe(TypeBuilder<BoxCollider>& b) { b.Base<Collider>().Field("size", &BoxCollider::size); }
};

class SphereCollider : public Collider {
  COMPONENT(SphereCollider)
 public:
  float radius = 0.5f;
  static void Describe(TypeBuilder<SphereCollider>& b) { b.Base<Collider>().Field("radius", &SphereCollider::radius); }
};

/// A capsule along the object's y axis; height includes the two caps.
class CapsuleCollider : public Collider {
  COMPONENT(CapsuleCollider)
 public:
  float radius = 0.5f;
  float height = 2.0f;
  static void Describe(TypeBuilder<CapsuleCollider>& b) {
    b.Base<Collider>().Field("radius", &CapsuleCollider::radius).Field("height", &CapsuleCollider::height);
  }
};

/// A static triangle mesh (never on a dynamic body): vertices in object space, three indices a triangle.
class MeshCollider : public Collider {
  COMPONENT(MeshCollider)
 public:
  std::vector<Vec3> vertices;
  std::vector<int> triangles;
  static void Describe(TypeBuilder<MeshCollider>& b) {
    b.Base<Collider>().Field("vertices", &MeshCollider::vertices).Field("triangles", &MeshCollider::triangles);
  }
};
