/*
 * Keeps a tree of local placements and derives world values from it by walking the parents on each
 * request. World setters convert back into the parent's space before storing. SetParent keeps both
 * ends of the parent and child link in step and refuses cycles, on which the upward walks rely to
 * finish.
 */
#include "platform/Transform.h"

#include <algorithm>

#include "platform/GameObject.h"

Vec3 Transform::GetPosition() const {
  return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vec3 p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  Touch();
}

Quat Transform::GetRotation() const {
  Quat q = localRotation_;
  for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
  return q;
}

void Transform::SetRotation(Quat q) {
  localRotation_ = parent_ ? (parent_->GetRotation().Inverse() * q).Normalized() : q.Normalized();
  Touch();
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
  SetPosition(p);
  SetRotation(q);
}

// Scales, rotates, then moves, and repeats in each parent. Unrotated, with scale 2 and position
// (5,0,0), the point (1,0,0) becomes (7,0,0).
Vec3 Transform::TransformPoint(Vec3 local) const {
  Vec3 p = localPosition_ + localRotation_ * Vec3::Scale(localScale_, local);
  return parent_ ? parent_->TransformPoint(p) : p;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  Vec3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  Vec3 r = localRotation_.Inverse() * (p - localPosition_);
  // A zero scale has no inverse; giving 0 keeps infinities out of the result.
  auto inv = [](float s) { return s != 0 ? 1.0f / s : 0.0f; };
  return Vec3::Scale(r, {inv(localScale_.x), inv(localScale_.y), inv(localScale_.z)});
}

void Transform::Rotate(Vec3 eulerDeg, Space space) {
  Quat r = Quat::Euler(eulerDeg);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (space == Space::Self)
    SetLocalRotation((localRotation_ * r).Normalized());
  else
    SetRotation(r * GetRotation());
}

void Transform::Rotate(Vec3 axis, float angleDeg, Space space) {
  Quat r = Quat::AngleAxis(angleDeg, axis);
  if (space == Space::Self)
    SetLocalRotation((localRotation_ * r).Normalized());
  else
    SetRotation(r * GetRotation());
}

void Transform::LookAt(Vec3 target, Vec3 up) {
  Vec3 d = target - GetPosition();
  // Closer than about 1e-6 there is no usable direction, so the rotation stays.
  if (d.SqrMagnitude() < 1e-12f) return;
  SetRotation(Quat::LookRotation(d, up));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_ || parent == this) return;
  if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
  // Taken before the links change, since both depend on the old parent.
  Vec3 wp = GetPosition();
  Quat wr = GetRotation();
  if (parent_) {
    auto& c = parent_->children_;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  Touch();
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
  }
  gameObject_->OnParentChanged();
}

Transform& Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

const Transform& Transform::Root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

// Each part is sought among direct children only, and the first match wins. An empty path returns
// this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject().name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

// A transform counts as its own child here.
bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}
