// Collider shapes: building Bullet shapes from component fields and object scale.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/physics/PhysicsBackend.h"
#include "runtime/physics/PhysicsSystem.h"

namespace {
// Turns collider fields and transform chains into Bullet shapes, and does the pose, volume and
// damping arithmetic for the simulation. A snapshot of the fields and the scale is kept with the
// built shape, so the sync pass can compare them later and rebuild on a difference. Statics are
// built at world scale, parts of a body at the scale found by walking up to that body. Results go
// to the caller or into the ColliderBackend; nothing is held here.
constexpr btScalar kMinExtent = 1e-4f;
constexpr btScalar kDefaultMargin = 0.04f;
}  // namespace

// Folds in one ancestor at a time, nearest first. A child at x = 1 under a parent at x = 5 with
// scale 2 and no rotation lands at 7. Scales multiply per axis, so shear from a rotated child
// under uneven scale is not represented.
Pose WorldPose(const Transform& t) {
  Pose p{t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale()};
  for (const Transform* par = t.Parent(); par; par = par->Parent()) {
    p.position = par->GetLocalPosition() + par->GetLocalRotation() * Vec3::Scale(par->GetLocalScale(), p.position);
    p.rotation = par->GetLocalRotation() * p.rotation;
    p.scale = Vec3::Scale(par->GetLocalScale(), p.scale);
  }
  return p;
}

uint64_t StampBelow(const Transform& t, const Transform& ancestor) {
  uint64_t stamp = 0;
  for (const Transform* x = &t; x != &ancestor; x = x->Parent()) {
    // The ancestor is not above t. The maximum stamp fails the caller's "not newer than synced"
    // test, which sends it on to RelativePose.
    if (!x) return UINT64_MAX;
    stamp = std::max(stamp, x->ChangeStamp());
  }
  return stamp;
}

// The ancestor's own position and rotation stay out; its scale is applied last. Center y = 1,
// local x = 1, local scale 2 and ancestor scale 3 give (3, 6, 0) and scale 6. On false, out is
// untouched.
bool RelativePose(const Transform& t, const Transform& ancestor, Vec3 ancestorScale, Vec3 center, Pose& out) {
  Vec3 p = center;
  Quat r;
  Vec3 s = Vec3::One();
  for (const Transform* x = &t; x != &ancestor; x = x->Parent()) {
    if (!x) return false;
    p = x->GetLocalPosition() + x->GetLocalRotation() * Vec3::Scale(x->GetLocalScale(), p);
    r = x->GetLocalRotation() * r;
    s = Vec3::Scale(x->GetLocalScale(), s);
  }
  out = {Vec3::Scale(ancestorScale, p), r, Vec3::Scale(ancestorScale, s)};
  return true;
}

ShapeParams CaptureParams(const Collider& c, ShapeKind kind) {
  ShapeParams p;
  p.center = c.center;
  p.trigger = c.isTrigger;
  switch (kind) {
    case ShapeKind::Box:
      p.size = static_cast<const BoxCollider&>(c).size;
      break;
    case ShapeKind::Sphere:
      p.radius = static_cast<const SphereCollider&>(c).radius;
      break;
    case ShapeKind::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      p.radius = cap.radius;
      p.height = cap.height;
      break;
    }
    case ShapeKind::Mesh: {
      const auto& m = static_cast<const MeshCollider&>(c);
      // Addresses and counts stand in for the contents, so an edit in place that keeps both leaves
      // the snapshot equal.
      p.vertices = m.vertices.data();
      p.vertexCount = m.vertices.size();
      p.triangles = m.triangles.data();
      p.triangleCount = m.triangles.size();
      break;
    }
  }
  return p;
}

BodyParams CaptureBodyParams(const Rigidbody& rb) {
  return {rb.mass, rb.isKinematic, rb.useGravity, rb.drag, rb.angularDrag, rb.freezeRotation};
}

bool BuildShape(ColliderBackend& cb, Vec3 scale) {
  const Collider& c = *cb.collider;
  // Recorded before anything can fail, so a mesh that yields no shape is not retried until its
  // fields or scale change.
  cb.params = CaptureParams(c, cb.kind);
  cb.builtScale = scale;
  cb.shape.reset();  // before the triangles it points into
  cb.mesh.reset();
  const Vec3 as{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
  switch (cb.kind) {
    case ShapeKind::Box: {
      Vec3 size = Vec3::Scale(cb.params.size, as);
      // A flat axis still gets some thickness: size (2, 0, 1) at scale 1 gives half extents (1,
      // 0.0001, 0.5).
      cb.halfExtents = btVector3(std::max(std::fabs(size.x) * 0.5f, kMinExtent), std::max(std::fabs(size.y) * 0.5f, kMinExtent),
                                 std::max(std::fabs(size.z) * 0.5f, kMinExtent));
      auto box = std::make_unique<btBoxShape>(cb.halfExtents);
      // The margin lies inside a box; keep it well below the smallest half extent.
      box->setMargin(std::min(kDefaultMargin, 0.1f * cb.halfExtents[cb.halfExtents.minAxis()]));
      cb.shape = std::move(box);
      break;
    }
    case ShapeKind::Sphere: {
      // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, 2, 3) becomes
      // 1.5.
      cb.radius = std::max(std::fabs(cb.params.radius) * std::max({as.x, as.y, as.z}), kMinExtent);
      cb.shape = std::make_unique<btSphereShape>(cb.radius);
      break;
    }
    case ShapeKind::Capsule: {
      cb.radius = std::max(std::fabs(cb.params.radius) * std::max(as.x, as.z), kMinExtent);
      btScalar height = std::fabs(cb.params.height) * as.y;
      // The height field includes both caps, while Bullet wants the cylinder part alone. Radius
      // 0.5 and height 2 leave a half height of 0.5; a height below the diameter leaves 0.
      cb.halfHeight = std::max(btScalar(0), height * 0.5f - cb.radius);
      cb.shape = std::make_unique<btCapsuleShape>(cb.radius, 2 * cb.halfHeight);
      break;
    }
    case ShapeKind::Mesh: {
      const auto& m = static_cast<const MeshCollider&>(c);
      auto data = std::make_unique<MeshData>();
      data->vertices.reserve(m.vertices.size() * 3);
      for (Vec3 v : m.vertices) {
        // The center is baked in here, which is why PlaceStatic does not add it for meshes. The
        // signed scale keeps mirroring.
        Vec3 w = Vec3::Scale(v + c.center, scale);
        data->vertices.insert(data->vertices.end(), {w.x, w.y, w.z});
      }
      const int n = static_cast<int>(m.vertices.size());
      size_t skipped = 0;
      for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
        int a = m.triangles[i], b = m.triangles[i + 1], d = m.triangles[i + 2];
        if (a < 0 || b < 0 || d < 0 || a >= n || b >= n || d >= n) {
          ++skipped;
          continue;
        }
        data->indices.insert(data->indices.end(), {a, b, d});
      }
      // One or two leftover indices count as one skipped triangle.
      if (skipped || m.triangles.size() % 3)
        Log::Warning("MeshCollider on '{}': {} triangles with indices out of range were skipped", c.gameObject().name,
                     skipped + (m.triangles.size() % 3 ? 1 : 0));
      if (data->indices.empty()) return false;
      // Bullet keeps pointers into these vectors, so they must not grow from here on and must
      // outlive the shape.
      data->array = std::make_unique<btTriangleIndexVertexArray>(
          static_cast<int>(data->indices.size() / 3), data->indices.data(), static_cast<int>(3 * sizeof(int)), n,
          data->vertices.data(), static_cast<int>(3 * sizeof(btScalar)));
      cb.shape = std::make_unique<btBvhTriangleMeshShape>(data->array.get(), true);
      cb.mesh = std::move(data);
      break;
    }
  }
  return true;
}

// Weights for the centre of mass and for sharing out mass. Meshes count as 0 because they never
// join a body.
btScalar ShapeVolume(const ColliderBackend& cb) {
  constexpr btScalar pi = SIMD_PI;
  switch (cb.kind) {
    case ShapeKind::Box:
      return 8 * cb.halfExtents.x() * cb.halfExtents.y() * cb.halfExtents.z();
    case ShapeKind::Sphere:
      return 4.0f / 3.0f * pi * cb.radius * cb.radius * cb.radius;
    case ShapeKind::Capsule:
      return pi * cb.radius * cb.radius * (2 * cb.halfHeight) + 4.0f / 3.0f * pi * cb.radius * cb.radius * cb.radius;
    case ShapeKind::Mesh:
      return 0;
  }
  return 0;
}

btTransform ShapeWorldTransform(const ColliderBackend& cb) {
  // Statics and body triggers have their own object; solid parts go through the body, whose origin
  // is the centre of mass.
  if (cb.object) return cb.object->getWorldTransform();
  if (cb.body) return cb.body->body->getWorldTransform() * cb.local;
  return btTransform::getIdentity();
}

btScalar DampingForDrag(float drag) {
  // Drag scales velocity by 1 / (1 + dt * drag) each step; Bullet by (1 - damping)^dt.
  if (!(drag > 0)) return 0;
  const btScalar dt = PhysicsSystem::kFixedStep;
  btScalar perStep = 1 / (1 + dt * drag);
  // Solves (1 - damping)^dt = perStep. With a 0.02 s step and drag 1, perStep is 0.980 and damping
  // about 0.628.
  return std::clamp(btScalar(1) - std::pow(perStep, 1 / dt), btScalar(0), btScalar(1));
}
