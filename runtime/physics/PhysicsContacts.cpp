// Contacts: after each step the touching collider pairs are read from Bullet's manifolds,
// compared with the previous step's, and the differences delivered through the engine's
// hooks: trigger leaves first, then trigger enters, then collision enters, each in order of
// the pair's handle indices. Nothing is called from inside Bullet.

#include <algorithm>

#include "runtime/engine/WorldImpl.h"
#include "runtime/physics/PhysicsBackend.h"

namespace {
/// Points further apart than this do not count as touching (Bullet keeps nearby points).
constexpr btScalar kTouchDistance = 0.01f;

/// The collider behind one side of a manifold point (a compound child by its index).
ColliderBackend* ResolveSide(const btCollisionObject* obj, int childIndex) {
  auto* tag = static_cast<BackendTag*>(obj->getUserPointer());
  if (!tag) return nullptr;
  if (!tag->isBody) return static_cast<ColliderBackend*>(tag);
  auto* b = static_cast<RigidbodyBackend*>(tag);
  if (b->solids.empty()) return nullptr;
  if (b->usesCompound && childIndex >= 0 && childIndex < static_cast<int>(b->solids.size()))
    return b->solids[static_cast<size_t>(childIndex)];
  return b->solids[0];
}

/// The velocity of the side's body before the step (zero for a static collider).
Vec3 BodyVelocity(const ColliderBackend& cb) {
  if (!cb.body) return Vec3::Zero();
  cb.body->WorkOutPreVelocities();
  return FromBt(cb.body->preLinear);
}
Vec3 BodySpin(const ColliderBackend& cb) {
  if (!cb.body) return Vec3::Zero();
  cb.body->WorkOutPreVelocities();
  return FromBt(cb.body->preAngular);
}

btVector3 PointVelocity(const ColliderBackend& cb, const btVector3& p) {
  if (!cb.body) return btVector3(0, 0, 0);
  RigidbodyBackend& b = *cb.body;
  b.WorkOutPreVelocities();
  return b.preLinear + b.preAngular.cross(p - b.preCom);
}

uint32_t Id(const ColliderBackend& cb) { return cb.collider->HandleIndex(); }

bool IsCompound(const btCollisionObject* obj) {
  auto* tag = static_cast<BackendTag*>(obj->getUserPointer());
  return tag && tag->isBody && static_cast<RigidbodyBackend*>(tag)->usesCompound;
}

/// Calls a hook on every enabled component of an active object, re-checking between calls
/// since a hook may deactivate the object or destroy what the contact names.
template <class F>
void DeliverTo(GameObject& go, const char* hook, const Ref<Collider>& other, F&& call) {
  Ref<GameObject> ref(&go);
  for (size_t i = 0;; ++i) {
    GameObject* g = ref.Get();
    if (!g || !g->ActiveInHierarchy() || g->IsDestroying() || !other.Get()) return;
    const auto& comps = g->Components();
    if (i >= comps.size()) return;
    Component* c = comps[i];
    if (!c->enabled() || c->IsDestroying()) continue;
    SafeHook(*c, hook, [&] { call(*c); });
  }
}

/// Delivers to a collider's object, then to its body's object when that is another one.
template <class F>
void DeliverSide(Collider& self, const char* hook, const Ref<Collider>& other, F&& call) {
  GameObject* first = &self.gameObject();
  Rigidbody* rb = self.AttachedRigidbody();
  Ref<GameObject> second = rb && &rb->gameObject() != first ? &rb->gameObject() : nullptr;
  DeliverTo(*first, hook, other, call);
  if (GameObject* g = second.Get()) DeliverTo(*g, hook, other, call);
}

Collision MakeCollision(Collider& other, Vec3 point, Vec3 relativeVelocity, Vec3 otherVelocity, Vec3 otherSpin) {
  Collision c;
  c.collider = &other;
  c.rigidbody = other.AttachedRigidbody();
  c.transform = &other.HitTransform();
  c.gameObject = &c.transform->gameObject();
  c.relativeVelocity = relativeVelocity;
  c.otherVelocity = otherVelocity;
  c.otherAngularVelocity = otherSpin;
  c.point = point;
  return c;
}
}  // namespace

void PhysicsWorld::AddContact(const btPersistentManifold* m, const btManifoldPoint& pt) {
  ColliderBackend* a = ResolveSide(m->getBody0(), pt.m_index0);
  ColliderBackend* b = ResolveSide(m->getBody1(), pt.m_index1);
  if (!a || !b || a == b) return;
  if (Id(*b) < Id(*a)) std::swap(a, b);
  btVector3 p = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5);
  ContactPair cp;
  cp.key = (uint64_t(Id(*a)) << 32) | Id(*b);
  cp.a = a;
  cp.b = b;
  cp.trigger = a->IsTrigger() || b->IsTrigger();
  cp.distance = pt.getDistance();
  cp.point = FromBt(p);
  current.push_back(cp);
}

void PhysicsWorld::GatherContacts() {
  current.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int n = m->getNumContacts();
    if (!n) continue;
    // Without a compound on either side every point names the same pair: keep the deepest.
    const bool perPoint = IsCompound(m->getBody0()) || IsCompound(m->getBody1());
    int deepest = -1;
    for (int j = 0; j < n; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      if (pt.getDistance() > kTouchDistance) continue;
      if (perPoint)
        AddContact(m, pt);
      else if (deepest < 0 || pt.getDistance() < m->getContactPoint(deepest).getDistance())
        deepest = j;
    }
    if (deepest >= 0) AddContact(m, m->getContactPoint(deepest));
  }
  // One record per pair: its deepest point.
  std::sort(current.begin(), current.end(), [](const ContactPair& x, const ContactPair& y) {
    return x.key != y.key ? x.key < y.key : x.distance < y.distance;
  });
  current.erase(std::unique(current.begin(), current.end(),
                            [](const ContactPair& x, const ContactPair& y) { return x.key == y.key; }),
                current.end());

  // Both lists are sorted by key: a merge walk finds what ended and what began.
  events.clear();
  for (size_t i = 0, j = 0; i < previous.size(); ++i) {
    while (j < current.size() && current[j].key < previous[i].key) ++j;
    if (j < current.size() && current[j].key == previous[i].key) {
      current[j].announced = previous[i].announced;
      continue;
    }
    if (previous[i].trigger && previous[i].announced)
      events.push_back({ContactKind::TriggerExit, previous[i].key, previous[i].a->collider, previous[i].b->collider, {}, {}, {}, {}, {}, {}});
  }
  for (int pass = 0; pass < 2; ++pass) {
    const bool triggers = pass == 0;
    for (size_t i = 0, j = 0; j < current.size(); ++j) {
      while (i < previous.size() && previous[i].key < current[j].key) ++i;
      if (current[j].trigger != triggers || (i < previous.size() && previous[i].key == current[j].key)) continue;
      const ContactPair& cp = current[j];
      const ColliderBackend &a = *cp.a, &b = *cp.b;
      const btVector3 p = ToBt(cp.point);
      events.push_back({triggers ? ContactKind::TriggerEnter : ContactKind::CollisionEnter, cp.key, a.collider,
                        b.collider, cp.point, FromBt(PointVelocity(b, p) - PointVelocity(a, p)), BodyVelocity(a),
                        BodyVelocity(b), BodySpin(a), BodySpin(b)});
    }
  }
  previous.swap(current);
}

void PhysicsWorld::DeliverEvents() {
  for (size_t i = 0; i < events.size(); ++i) {
    const ContactEvent e = events[i];
    Collider* a = e.a.Get();
    Collider* b = e.b.Get();
    if (!a || !b) continue;
    switch (e.kind) {
      case ContactKind::TriggerExit:
        DeliverSide(*a, "OnTriggerExit", e.b, [&](Component& c) { c.OnTriggerExit(*b); });
        DeliverSide(*b, "OnTriggerExit", e.a, [&](Component& c) { c.OnTriggerExit(*a); });
        break;
      case ContactKind::TriggerEnter:
        // A collider taken out of the world since the step gets no enter (no ghost contacts).
        if (!a->backend || !b->backend) break;
        Announce(e.key);
        DeliverSide(*a, "OnTriggerEnter", e.b, [&](Component& c) { c.OnTriggerEnter(*b); });
        if (!a->backend || !b->backend) break;
        DeliverSide(*b, "OnTriggerEnter", e.a, [&](Component& c) { c.OnTriggerEnter(*a); });
        break;
      case ContactKind::CollisionEnter: {
        if (!a->backend || !b->backend) break;
        Announce(e.key);
        const Collision seenByA = MakeCollision(*b, e.point, e.relativeVelocity, e.velocityB, e.spinB);
        DeliverSide(*a, "OnCollisionEnter", e.b, [&](Component& c) { c.OnCollisionEnter(seenByA); });
        if (!a->backend || !b->backend) break;
        const Collision seenByB = MakeCollision(*a, e.point, -e.relativeVelocity, e.velocityA, e.spinA);
        DeliverSide(*b, "OnCollisionEnter", e.a, [&](Component& c) { c.OnCollisionEnter(seenByB); });
        break;
      }
    }
  }
  events.clear();
}

void PhysicsWorld::DropPairsOf(ColliderBackend& cb, std::vector<Ref<Collider>>* exits) {
  size_t w = 0;
  for (size_t r = 0; r < previous.size(); ++r) {
    const ContactPair& p = previous[r];
    if (p.a == &cb || p.b == &cb) {
      if (exits && p.trigger && p.announced) exits->push_back(p.a == &cb ? p.b->collider : p.a->collider);
      continue;
    }
    previous[w++] = p;
  }
  previous.resize(w);
}

void PhysicsWorld::Announce(uint64_t key) {
  auto it = std::lower_bound(previous.begin(), previous.end(), key,
                             [](const ContactPair& p, uint64_t k) { return p.key < k; });
  if (it != previous.end() && it->key == key) it->announced = true;
}

void PhysicsWorld::DispatchTriggerExit(Collider& receiver, Collider& other) {
  DeliverSide(receiver, "OnTriggerExit", Ref<Collider>(&other), [&](Component& c) { c.OnTriggerExit(other); });
}
