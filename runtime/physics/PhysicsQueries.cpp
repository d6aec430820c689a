// Ray casts and sphere overlaps. Candidates come from the broadphase trees (walked here with
// the ray shortened to the best hit so far); boxes, spheres and capsules are then tested
// exactly, triangle meshes through their own bounding volume tree.

#include <algorithm>
#include <cmath>
#include <limits>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "runtime/physics/PhysicsBackend.h"

namespace {
constexpr btScalar kParallel = btScalar(1e-12);

bool Accept(const ColliderBackend& cb, uint32_t mask, bool triggers) {
  if (!cb.shape || (cb.IsTrigger() && !triggers)) return false;
  return (mask >> cb.collider->gameObject().GetLayer()) & 1u;
}

/// Entry of a ray (from outside) into a sphere within maxT; false when inside or missing.
bool RaySphere(const btVector3& o, const btVector3& d, const btVector3& c, btScalar r, btScalar maxT, btScalar& t,
               btVector3& n) {
  btVector3 m = o - c;
  btScalar b = m.dot(d);
  btScalar cc = m.length2() - r * r;
  if (cc <= 0 || b > 0) return false;
  btScalar disc = b * b - cc;
  if (disc < 0) return false;
  btScalar hit = std::max(btScalar(0), -b - std::sqrt(disc));
  if (hit > maxT) return false;
  t = hit;
  n = (m + d * hit).normalized();
  return true;
}

/// Slab test against a centred box; the normal is the face the ray enters through.
bool RayBox(const btVector3& o, const btVector3& d, const btVector3& h, btScalar maxT, btScalar& t, btVector3& n) {
  btScalar enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
  int axis = -1;
  btScalar sign = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < kParallel) {
      if (o[i] < -h[i] || o[i] > h[i]) return false;
      continue;
    }
    btScalar inv = 1 / d[i];
    btScalar a = (-h[i] - o[i]) * inv, b = (h[i] - o[i]) * inv;
    btScalar s = -1;
    if (a > b) {
      std::swap(a, b);
      s = 1;
    }
    if (a > enter) {
      enter = a;
      axis = i;
      sign = s;
    }
    exit = std::min(exit, b);
    if (enter > exit) return false;
  }
  // A ray starting inside (enter < 0) does not hit the box it starts in.
  if (axis < 0 || enter < 0 || enter > maxT) return false;
  t = enter;
  n = btVector3(0, 0, 0);
  n[axis] = sign;
  return true;
}

/// A capsule along local y: the first entry into its side cylinder or either cap sphere.
bool RayCapsule(const btVector3& o, const btVector3& d, btScalar r, btScalar hh, btScalar maxT, btScalar& t,
                btVector3& n) {
  btVector3 axisPoint(0, std::clamp(o.y(), -hh, hh), 0);
  if ((o - axisPoint).length2() <= r * r) return false;
  btScalar best = BT_LARGE_FLOAT;
  btVector3 normal;
  btScalar a = d.x() * d.x() + d.z() * d.z();
  if (a > kParallel) {
    btScalar b = o.x() * d.x() + o.z() * d.z();
    btScalar c = o.x() * o.x() + o.z() * o.z() - r * r;
    btScalar disc = b * b - a * c;
    if (disc >= 0) {
      btScalar tc = (-b - std::sqrt(disc)) / a;
      btVector3 p = o + d * tc;
      if (tc >= 0 && std::fabs(p.y()) <= hh) {
        best = tc;
        normal = btVector3(p.x(), 0, p.z()).normalized();
      }
    }
  }
  for (btScalar s : {btScalar(-1), btScalar(1)}) {
    btScalar ts;
    btVector3 ns;
    if (RaySphere(o, d, btVector3(0, s * hh, 0), r, std::min(best, maxT), ts, ns) && ts < best) {
      best = ts;
      normal = ns;
    }
  }
  if (best > maxT) return false;
  t = best;
  n = normal;
  return true;
}

struct MeshRayCallback final : btTriangleRaycastCallback {
  using btTriangleRaycastCallback::btTriangleRaycastCallback;
  btVector3 normal{0, 0, 0};
  btScalar reportHit(const btVector3& hitNormalLocal, btScalar hitFraction, int, int) override {
    normal = hitNormalLocal;  // faces the ray origin
    return hitFraction;
  }
};

struct RayState {
  btVector3 o, d, inv;
  int nearSlab[3], farSlab[3];  // per axis: the box bound the ray enters and leaves through
  btScalar best;
  uint32_t mask;
  bool triggers;
  ColliderBackend* hit = nullptr;
  btVector3 normal{0, 0, 0};
};

void TestRay(ColliderBackend& cb, const btTransform& xf, RayState& s) {
  if (!Accept(cb, s.mask, s.triggers)) return;
  btScalar t = 0;
  btVector3 n;
  bool found = false;
  if (cb.kind == ShapeKind::Sphere) {
    found = RaySphere(s.o, s.d, xf.getOrigin(), cb.radius, s.best, t, n);
  } else {
    const btVector3 lo = xf.invXform(s.o);
    const btVector3 ld = xf.getBasis().transpose() * s.d;
    btVector3 ln;
    switch (cb.kind) {
      case ShapeKind::Box:
        found = RayBox(lo, ld, cb.halfExtents, s.best, t, ln);
        break;
      case ShapeKind::Capsule:
        found = RayCapsule(lo, ld, cb.radius, cb.halfHeight, s.best, t, ln);
        break;
      case ShapeKind::Mesh: {
        MeshRayCallback callback(lo, lo + ld * s.best);
        static_cast<btBvhTriangleMeshShape*>(cb.shape.get())->performRaycast(&callback, lo, lo + ld * s.best);
        if (callback.m_hitFraction < 1) {
          found = true;
          t = callback.m_hitFraction * s.best;
          ln = callback.normal.normalized();
        }
        break;
      }
      case ShapeKind::Sphere:
        break;
    }
    if (found) n = xf.getBasis() * ln;
  }
  if (found && t <= s.best) {
    s.best = t;
    s.hit = &cb;
    s.normal = n;
  }
}

/// Queues a node the ray meets within the current best, with where the ray enters its box (not
/// before its origin) for the look when it is taken off: by then a nearer hit may have
/// shortened the ray past it. The slab each axis enters first is known from the ray's
/// direction (no swap to predict).
[[gnu::always_inline]] inline void PushIfMet(const RayState& s, const btDbvtNode* node, std::vector<RayNode>& stack) {
  static_assert(sizeof(btDbvtAabbMm) == 2 * sizeof(btVector3));
  const auto* box = reinterpret_cast<const btScalar*>(&node->volume);  // the minimum, then the maximum
  btScalar t0 = 0, t1 = s.best;
  t0 = std::max(t0, (box[s.nearSlab[0]] - s.o[0]) * s.inv[0]);
  t1 = std::min(t1, (box[s.farSlab[0]] - s.o[0]) * s.inv[0]);
  t0 = std::max(t0, (box[s.nearSlab[1]] - s.o[1]) * s.inv[1]);
  t1 = std::min(t1, (box[s.farSlab[1]] - s.o[1]) * s.inv[1]);
  t0 = std::max(t0, (box[s.nearSlab[2]] - s.o[2]) * s.inv[2]);
  t1 = std::min(t1, (box[s.farSlab[2]] - s.o[2]) * s.inv[2]);
  if (t0 <= t1) stack.push_back({node, t0});
}

/// Visits every collider behind a broadphase leaf (a body leaf holds its solid shapes).
template <class F>
void ForEachCollider(const btDbvtNode* leaf, F&& visit) {
  auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
  auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
  auto* tag = static_cast<BackendTag*>(obj->getUserPointer());
  if (!tag) return;
  if (!tag->isBody) {
    visit(*static_cast<ColliderBackend*>(tag), obj->getWorldTransform());
    return;
  }
  auto* b = static_cast<RigidbodyBackend*>(tag);
  const btTransform& bt = obj->getWorldTransform();
  for (ColliderBackend* cb : b->solids) visit(*cb, bt * cb->local);
}

struct SphereOverlapCallback final : btTriangleCallback {
  btVector3 center;
  btScalar radius2 = 0;
  bool hit = false;
  void processTriangle(btVector3* tri, int, int) override {
    if (hit) return;
    // Closest point on a triangle (Ericson, Real-Time Collision Detection 5.1.5).
    const btVector3 &a = tri[0], &b = tri[1], &c = tri[2], &p = center;
    btVector3 ab = b - a, ac = c - a, ap = p - a;
    btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    btVector3 q;
    if (d1 <= 0 && d2 <= 0) {
      q = a;
    } else {
      btVector3 bp = p - b;
      btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
      btVector3 cp = p - c;
      btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
      btScalar vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
      if (d3 >= 0 && d4 <= d3) {
        q = b;
      } else if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        q = a + ab * (d1 / (d1 - d3));
      } else if (d6 >= 0 && d5 <= d6) {
        q = c;
      } else if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        q = a + ac * (d2 / (d2 - d6));
      } else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        q = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
      } else {
        btScalar denom = 1 / (va + vb + vc);
        q = a + ab * (vb * denom) + ac * (vc * denom);
      }
    }
    hit = (p - q).length2() <= radius2;
  }
};

bool SphereOverlaps(ColliderBackend& cb, const btTransform& xf, const btVector3& c, btScalar r) {
  if (cb.kind == ShapeKind::Sphere) return (c - xf.getOrigin()).length2() <= (r + cb.radius) * (r + cb.radius);
  const btVector3 lc = xf.invXform(c);
  switch (cb.kind) {
    case ShapeKind::Box: {
      const btVector3& h = cb.halfExtents;
      btVector3 q(std::clamp(lc.x(), -h.x(), h.x()), std::clamp(lc.y(), -h.y(), h.y()), std::clamp(lc.z(), -h.z(), h.z()));
      return (lc - q).length2() <= r * r;
    }
    case ShapeKind::Capsule: {
      btVector3 q(0, std::clamp(lc.y(), -cb.halfHeight, cb.halfHeight), 0);
      return (lc - q).length2() <= (r + cb.radius) * (r + cb.radius);
    }
    case ShapeKind::Mesh: {
      SphereOverlapCallback callback;
      callback.center = lc;
      callback.radius2 = r * r;
      btVector3 ext(r, r, r);
      static_cast<btBvhTriangleMeshShape*>(cb.shape.get())->processAllTriangles(&callback, lc - ext, lc + ext);
      return callback.hit;
    }
    case ShapeKind::Sphere:
      break;
  }
  return false;
}
}  // namespace

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit* hit, float maxDistance, uint32_t layerMask,
                           QueryTriggers triggers) {
  // Without a hit to fill in, the first collider met answers (the same yes or no as the nearest).
  const bool anyHit = hit == nullptr;
  FlushDirty();
  btVector3 d = ToBt(direction);
  btScalar len = d.length();
  if (!(len > btScalar(1e-9)) || !(maxDistance > 0)) return false;
  RayState s;
  s.o = ToBt(origin);
  s.d = d / len;
  s.mask = layerMask;
  s.triggers = triggers == QueryTriggers::Collide;
  for (int i = 0; i < 3; ++i) {
    s.inv[i] = s.d[i] == 0 ? BT_LARGE_FLOAT : 1 / s.d[i];
    const bool forward = s.inv[i] >= 0;  // enters through the low side
    s.nearSlab[i] = forward ? i : 4 + i;
    s.farSlab[i] = forward ? 4 + i : i;
  }
  s.best = maxDistance;
  if (std::isinf(s.best)) {
    // Infinite rays end where the world's bounds end.
    bool any = false;
    btVector3 mn(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), mx = -mn;
    for (const btDbvt& set : broadphase.m_sets)
      if (set.m_root) {
        any = true;
        mn.setMin(set.m_root->volume.Mins());
        mx.setMax(set.m_root->volume.Maxs());
      }
    if (!any) return false;
    btVector3 far((s.o.x() < (mn.x() + mx.x()) / 2 ? mx.x() : mn.x()), (s.o.y() < (mn.y() + mx.y()) / 2 ? mx.y() : mn.y()),
                  (s.o.z() < (mn.z() + mx.z()) / 2 ? mx.z() : mn.z()));
    s.best = (far - s.o).length() + 1;
  }
  // The fixed set (where the ground is) first when any hit will do: the search mostly ends there.
  for (int k = 0; k < 2; ++k) {
    const btDbvt& set = broadphase.m_sets[anyHit ? 1 - k : k];
    if (!set.m_root) continue;
    rayStack.clear();
    PushIfMet(s, set.m_root, rayStack);
    while (!rayStack.empty()) {
      const RayNode next = rayStack.back();
      rayStack.pop_back();
      if (next.enter > s.best) continue;
      const btDbvtNode* node = next.node;
      if (node->isinternal()) {
        // Nearer child last, so it is visited first and shortens the ray for the other.
        const btDbvtNode* c0 = node->childs[0];
        const btDbvtNode* c1 = node->childs[1];
        if ((c0->volume.Center() - s.o).dot(s.d) < (c1->volume.Center() - s.o).dot(s.d)) std::swap(c0, c1);
        PushIfMet(s, c0, rayStack);
        PushIfMet(s, c1, rayStack);
        continue;
      }
      ForEachCollider(node, [&](ColliderBackend& cb, const btTransform& xf) { TestRay(cb, xf, s); });
      if (anyHit && s.hit) return true;
    }
  }
  if (!s.hit) return false;
  Collider& c = *s.hit->collider;
  hit->point = FromBt(s.o + s.d * s.best);
  hit->normal = FromBt(s.normal);
  hit->distance = s.best;
  hit->collider = &c;
  hit->rigidbody = c.AttachedRigidbody();
  hit->transform = &c.HitTransform();
  return true;
}

void PhysicsWorld::OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, uint32_t layerMask,
                                 QueryTriggers triggers) {
  FlushDirty();
  if (!(radius >= 0)) return;
  const btVector3 c = ToBt(center);
  const btDbvtVolume volume = btDbvtVolume::FromCR(c, radius);
  const bool withTriggers = triggers == QueryTriggers::Collide;
  for (const btDbvt& set : broadphase.m_sets) {
    if (!set.m_root) continue;
    if (!Intersect(set.m_root->volume, volume)) continue;
    // Nodes are tested before they are queued (the same visiting order, less queueing).
    stack.clear();
    stack.push_back(set.m_root);
    while (!stack.empty()) {
      const btDbvtNode* node = stack.back();
      stack.pop_back();
      if (node->isinternal()) {
        for (const btDbvtNode* child : node->childs)
          if (Intersect(child->volume, volume)) stack.push_back(child);
        continue;
      }
      ForEachCollider(node, [&](ColliderBackend& cb, const btTransform& xf) {
        if (Accept(cb, layerMask, withTriggers) && SphereOverlaps(cb, xf, c, radius)) out.push_back(cb.collider);
      });
    }
  }
}
