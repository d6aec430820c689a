#pragma once
// The placement of a scene object: local position, rotation and scale relative to its parent,
// and the world placement derived from them. Every scene object has exactly one.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Handle.h"
#include "platform/Math.h"

class GameObject;

/// Which axes Rotate turns about.
enum class Space { Self, World };

class Transform : public Object {
 public:
  /// The object this transform places.
  GameObject& gameObject() const { return *gameObject_; }

  /// World position.
  Vec3 GetPosition() const;
  void SetPosition(Vec3 p);
  /// World rotation.
  Quat GetRotation() const;
  void SetRotation(Quat q);
  /// Sets world position and rotation together.
  void SetPositionAndRotation(Vec3 p, Quat q);
  /// World rotation as Euler angles in degrees (each in [0, 360)).
  Vec3 GetEulerAngles() const { return GetRotation().EulerAngles(); }
  void SetEulerAngles(Vec3 deg) { SetRotation(Quat::Euler(deg)); }

  Vec3 GetLocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    Touch();
  }
  Quat GetLocalRotation() const { return localRotation_; }
  void SetLocalRotation(Quat q) {
    localRotation_ = q;
    Touch();
  }
  Vec3 GetLocalScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) {
    localScale_ = s;
    Touch();
  }
  Vec3 GetLocalEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalEulerAngles(Vec3 deg) { SetLocalRotation(Quat::Euler(deg)); }

  /// World directions of the local axes.
  Vec3 Forward() const { return GetRotation() * Vec3::Forward(); }
  Vec3 Up() const { return GetRotation() * Vec3::Up(); }
  Vec3 Right() const { return GetRotation() * Vec3::Right(); }

  /// Turns by Euler angles in degrees about the own (Self) or world axes.
  void Rotate(Vec3 eulerDeg, Space space = Space::Self);
  /// Turns by angleDeg about axis (own axes for Self).
  void Rotate(Vec3 axis, float angleDeg, Space space = Space::Self);
  /// Points the forward axis at target, with up as the preferred up direction.
  void LookAt(Vec3 target, Vec3 up = Vec3::Up());

  /// Local point to world point.
  Vec3 TransformPoint(Vec3 local) const;
  /// World point to local point.
  Vec3 InverseTransformPoint(Vec3 world) const;
  /// Local direction to world direction (rotation only).
  Vec3 TransformDirection(Vec3 local) const { return GetRotation() * local; }

  /// The parent, or nullptr at the top of a hierarchy.
  Transform* Parent() const { return parent_; }
  /// Reparents; worldPositionStays keeps the world placement (the default).
  void SetParent(Transform* parent, bool worldPositionStays = true);
  /// The topmost transform of this hierarchy (itself when it has no parent).
  Transform& Root();
  const Transform& Root() const;
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform& GetChild(int i) const { return *children_.at(static_cast<size_t>(i)); }
  const std::vector<Transform*>& Children() const { return children_; }
  /// A direct child by name, or a path "A/B" below this transform; nullptr if none.
  Transform* Find(std::string_view path) const;
  /// True when this is other or lies below it.
  bool IsChildOf(const Transform& other) const;

  /// The reading of one clock shared by every transform when this one's own placement or
  /// parent last changed (or when it was made).
  uint64_t ChangeStamp() const { return stamp_; }
  /// The latest ChangeStamp of this transform and its parents: the world placement is the same
  /// as at an earlier ChangeClock() reading whenever this is not above that reading.
  uint64_t ChainStamp() const {
    uint64_t s = stamp_;
    for (const Transform* t = parent_; t; t = t->parent_) s = t->stamp_ > s ? t->stamp_ : s;
    return s;
  }
  /// The latest stamp given to any transform.
  static uint64_t ChangeClock() { return clock_; }

 private:
  friend class GameObject;
  friend class World;
  friend struct WorldImpl;
  friend class SceneLoader;
  Transform() : stamp_(++clock_) {}
  void Touch() { stamp_ = ++clock_; }

  static inline uint64_t clock_ = 0;  // main thread only, like every transform

  GameObject* gameObject_ = nullptr;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_;
  Quat localRotation_;
  Vec3 localScale_ = Vec3::One();
  uint64_t stamp_;
};
