// The physics system: registration of colliders and bodies, compound bodies, the fixed step
// and the transform sync around it.

#include "runtime/physics/PhysicsSystem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "platform/physics/Camera.h"
#include "runtime/physics/PhysicsBackend.h"

namespace {
PhysicsSystem* g_current = nullptr;
std::atomic<uint64_t> g_allocations{0};

// Bullet's heap, counted. Freed blocks are kept per thread by size class and handed out again:
// bodies, shapes and broadphase nodes of objects that spawn and despawn reuse them.
constexpr size_t kGranule = 64;
constexpr size_t kClasses = 64;  // up to 4 KiB; larger blocks go back to the heap
constexpr size_t kHeader = 16;   // the size class, keeping malloc's alignment
constexpr size_t kLarge = ~size_t{0};

thread_local bool blocksGone = false;  // set once the thread's lists are gone (exit)

struct BlockLists {
  std::vector<void*> free[kClasses];
  size_t made[kClasses] = {};  // blocks ever made per class
  ~BlockLists() {
    blocksGone = true;
    for (size_t c = 0; c < kClasses; ++c)
      for (void* p : free[c]) {
        ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(p) + kHeader, c * kGranule);
        std::free(p);
      }
  }
};

BlockLists* Blocks() {
  if (blocksGone) return nullptr;
  thread_local BlockLists lists;
  return &lists;
}

void* CountingAlloc(size_t size) {
  const size_t c = (size + kGranule - 1) / kGranule;
  BlockLists* lists = c < kClasses ? Blocks() : nullptr;
  if (lists && !lists->free[c].empty()) {
    void* block = lists->free[c].back();
    lists->free[c].pop_back();
    ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(block) + kHeader, c * kGranule);
    return static_cast<char*>(block) + kHeader;
  }
  if (lists) {
    // Spare blocks too, an eighth of those in use (as a growing vector does), so that a few
    // more bodies or contacts than ever before seldom cost the heap.
    std::vector<void*>& list = lists->free[c];
    const size_t spares = std::max<size_t>(7, lists->made[c] / 8);
    list.reserve(lists->made[c] + spares + 1);  // room to take back every block made
    for (size_t i = 0; i < spares; ++i) {
      void* spare = std::malloc(c * kGranule + kHeader);
      if (!spare) break;
      g_allocations.fetch_add(1, std::memory_order_relaxed);
      *static_cast<size_t*>(spare) = c;
      ASAN_POISON_MEMORY_REGION(static_cast<char*>(spare) + kHeader, c * kGranule);
      list.push_back(spare);
      ++lists->made[c];
    }
    ++lists->made[c];
  }
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* block = std::malloc((lists ? c * kGranule : size) + kHeader);
  if (!block) return nullptr;
  *static_cast<size_t*>(block) = lists ? c : kLarge;
  return static_cast<char*>(block) + kHeader;
}

void CountingFree(void* p) {
  if (!p) return;
  void* block = static_cast<char*>(p) - kHeader;
  const size_t c = *static_cast<size_t*>(block);
  if (c != kLarge)
    if (BlockLists* lists = Blocks()) {
      try {
        lists->free[c].push_back(block);
        // Under AddressSanitizer a use of a freed block is still caught until it is reused.
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + kHeader, c * kGranule);
        return;
      } catch (...) {
        // No room to keep it: give it back.
      }
    }
  std::free(block);
}

// Static colliders cost nothing per step unless they moved: a bounded number of them are
// checked per step in turn; one found moved is checked every step until it rests again.
constexpr size_t kColdChecksPerStep = 64;
constexpr int kHotQuietSteps = 120;
constexpr btScalar kSleepLinear = 0.1f;   // m/s
constexpr btScalar kSleepAngular = 0.1f;  // rad/s
constexpr btScalar kMinMass = 1e-7f;
// Six solver iterations, as in common game engines: enough for vehicles and stacks of a few
// boxes, and it keeps a city step with 60 moving bodies inside its budget (10 costs ~15% more).
constexpr int kSolverIterations = 6;

bool NearlyIdentity(Quat q) { return std::fabs(q.w) > 1.0f - 1e-7f; }

btTransform BodyTransform(const RigidbodyBackend& b) {
  return btTransform(ToBt(b.pose.rotation), ToBt(b.pose.position + b.pose.rotation * FromBt(b.com)));
}

/// Centre of the smallest extent of a shape (CCD threshold for single-shape bodies).
btScalar SmallestExtent(const ColliderBackend& cb) {
  switch (cb.kind) {
    case ShapeKind::Box:
      return cb.halfExtents[cb.halfExtents.minAxis()];
    case ShapeKind::Sphere:
    case ShapeKind::Capsule:
      return cb.radius;
    case ShapeKind::Mesh:
      return 0;
  }
  return 0;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// PhysicsSystem

PhysicsSystem::PhysicsSystem(World& world) {
  // Route Bullet's heap through a counter (before the world allocates anything).
  static const bool installed = [] {
    btAlignedAllocSetCustom(CountingAlloc, CountingFree);
    return true;
  }();
  (void)installed;
  impl_ = std::make_unique<PhysicsWorld>(world);
  g_current = this;
  world.AddSystem(this);
  // Components enabled before the system existed join now: bodies first, so colliders find them.
  std::vector<Rigidbody*> bodies;
  world.FindAll(bodies);
  for (Rigidbody* rb : bodies)
    if (rb->IsActiveAndEnabled() && !rb->gameObject().IsDestroying()) impl_->AddBody(*rb);
  std::vector<Collider*> colliders;
  world.FindAll(colliders);
  for (Collider* c : colliders)
    if (c->IsActiveAndEnabled() && !c->gameObject().IsDestroying()) impl_->AddCollider(*c);
}

PhysicsSystem::~PhysicsSystem() {
  if (World::HasCurrent() && &World::Current() == &impl_->world) impl_->world.RemoveSystem(this);
  impl_.reset();
  if (g_current == this) g_current = nullptr;
}

PhysicsSystem* PhysicsSystem::Current() { return g_current; }

void PhysicsSystem::FixedStep(float scaledDelta) { impl_->Step(scaledDelta); }

bool PhysicsSystem::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                            QueryTriggers triggers) {
  return impl_->Raycast(origin, direction, &hit, maxDistance, layerMask, triggers);
}

void PhysicsSystem::OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, uint32_t layerMask,
                                  QueryTriggers triggers) {
  impl_->OverlapSphere(center, radius, out, layerMask, triggers);
}

Vec3 PhysicsSystem::Gravity() const { return FromBt(impl_->gravity); }

void PhysicsSystem::SetGravity(Vec3 g) {
  PhysicsWorld& w = *impl_;
  w.gravity = ToBt(g);
  w.dynamics.setGravity(w.gravity);
  // Bullet only updates awake bodies; sleeping ones must wake up and fall too.
  for (RigidbodyBackend* b : w.bodies)
    if (b->inWorld && !b->params.kinematic && b->params.useGravity) {
      b->body->setGravity(w.gravity);
      b->body->activate(true);
    }
}

long long PhysicsSystem::StepCount() const { return impl_->steps; }
size_t PhysicsSystem::ColliderCount() const { return impl_->colliders.size(); }
size_t PhysicsSystem::BodyCount() const { return impl_->bodies.size(); }
uint64_t PhysicsSystem::BackendAllocations() { return g_allocations.load(std::memory_order_relaxed); }

void RegisterPhysicsTypes(World& world) {
  world.RegisterComponent<BoxCollider>();
  world.RegisterComponent<SphereCollider>();
  world.RegisterComponent<CapsuleCollider>();
  world.RegisterComponent<MeshCollider>();
  world.RegisterComponent<Rigidbody>();
  world.RegisterComponent<Camera>();
}

// ---------------------------------------------------------------------------------------
// PhysicsWorld: setup

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
    return false;
  auto owner = [](btBroadphaseProxy* p) -> const void* {
    auto* tag = static_cast<BackendTag*>(static_cast<btCollisionObject*>(p->m_clientObject)->getUserPointer());
    if (!tag) return nullptr;
    if (tag->isBody) return tag;
    return static_cast<ColliderBackend*>(tag)->body;
  };
  const void* o0 = owner(p0);
  return !o0 || o0 != owner(p1);
}

namespace {
template <class Array>
void ReserveRounded(Array& a, int n) {
  if (a.capacity() >= n) return;
  int c = 64;
  while (c < n) c *= 2;
  a.reserve(c);
}
}  // namespace

btScalar Solver::solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                            btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                            btIDebugDraw* debugDrawer, btDispatcher* dispatcher) {
  const int contacts = numManifolds * MANIFOLD_CACHE_SIZE;
  ReserveRounded(m_tmpSolverBodyPool, numBodies + 1);
  ReserveRounded(m_tmpSolverContactConstraintPool, contacts);
  ReserveRounded(m_tmpSolverContactFrictionConstraintPool, 2 * contacts);
  ReserveRounded(m_orderTmpConstraintPool, contacts);
  ReserveRounded(m_orderFrictionConstraintPool, 2 * contacts);
  return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, constraints,
                                                         numConstraints, info, debugDrawer, dispatcher);
}

PhysicsWorld::PhysicsWorld(World& w) : world(w), gravity(ToBt(DefaultGravity())) {
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  broadphase.setVelocityPrediction(0.5f);
  dynamics.getSolverInfo().m_numIterations = kSolverIterations;
  dynamics.setGravity(gravity);
  // Only awake objects get their bounds refreshed each step; statics are moved explicitly.
  dynamics.setForceUpdateAllAabbs(false);
  previous.reserve(256);
  current.reserve(256);
  events.reserve(64);
  stack.reserve(256);
  rayStack.reserve(256);
}

PhysicsWorld::~PhysicsWorld() {
  for (RigidbodyBackend* b : bodies) {
    if (b->inWorld) dynamics.removeRigidBody(b->body.get());
    b->rb->backend = nullptr;
  }
  for (ColliderBackend* cb : colliders) {
    if (cb->object) RemoveObject(*cb->object);
    cb->collider->backend = nullptr;
  }
  for (RigidbodyBackend* b : bodies) delete b;
  for (RigidbodyBackend* b : spareBodies) delete b;
  for (ColliderBackend* cb : colliders) delete cb;
}

// ---------------------------------------------------------------------------------------
// Registration and ownership

void PhysicsWorld::AddCollider(Collider& c) {
  if (c.backend || &c.gameObject().world() != &world) return;
  ShapeKind kind;
  if (dynamic_cast<BoxCollider*>(&c))
    kind = ShapeKind::Box;
  else if (dynamic_cast<SphereCollider*>(&c))
    kind = ShapeKind::Sphere;
  else if (dynamic_cast<CapsuleCollider*>(&c))
    kind = ShapeKind::Capsule;
  else if (dynamic_cast<MeshCollider*>(&c))
    kind = ShapeKind::Mesh;
  else
    return;
  auto* cb = new ColliderBackend;
  cb->collider = &c;
  cb->owner = this;
  cb->kind = kind;
  cb->params = CaptureParams(c, kind);
  cb->index = colliders.size();
  colliders.push_back(cb);
  c.backend = cb;
  Attach(*cb, FindOwner(*cb));
}

void PhysicsWorld::RemoveCollider(Collider& c, bool dispatchExits) {
  ColliderBackend* cb = c.backend;
  if (!cb) return;
  if (exitDepth == exitLists.size()) exitLists.emplace_back();
  std::vector<Ref<Collider>>& exits = exitLists[exitDepth];
  exits.clear();
  struct Depth {
    size_t& depth;
    ~Depth() { --depth; }
  } depth{++exitDepth};
  DropPairsOf(*cb, dispatchExits ? &exits : nullptr);
  Detach(*cb);
  colliders[cb->index] = colliders.back();
  colliders[cb->index]->index = cb->index;
  colliders.pop_back();
  delete cb;
  c.backend = nullptr;
  // The side that stays learns of the leave now, while the leaving collider still exists.
  for (const Ref<Collider>& r : exits)
    if (Collider* other = r.Get()) DispatchTriggerExit(*other, c);
}

void PhysicsWorld::AddBody(Rigidbody& rb) {
  if (rb.backend || &rb.gameObject().world() != &world) return;
  RigidbodyBackend* b;
  if (spareBodies.empty()) {
    b = new RigidbodyBackend;
  } else {
    b = spareBodies.back();
    spareBodies.pop_back();
  }
  b->rb = &rb;
  b->owner = this;
  b->compound = std::make_unique<btCompoundShape>(false, 0);
  btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b->compound.get());
  b->body = std::make_unique<btRigidBody>(info);
  b->body->setUserPointer(static_cast<BackendTag*>(b));
  b->body->setSleepingThresholds(kSleepLinear, kSleepAngular);
  // No gyroscopic term (game bodies do not need it, and it costs on every step).
  b->body->setFlags(b->body->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
  b->index = bodies.size();
  bodies.push_back(b);
  rb.backend = b;
  MarkDirty(*b);
  std::vector<Collider*>& below = bodyColliders;
  below.clear();
  rb.gameObject().GetComponentsInChildren(below);
  for (Collider* c : below)
    if (c->backend) Reown(*c->backend);
}

void PhysicsWorld::RemoveBody(Rigidbody& rb) {
  RigidbodyBackend* b = rb.backend;
  if (!b) return;
  if (b->inWorld) dynamics.removeRigidBody(b->body.get());
  std::vector<ColliderBackend*>& kids = bodyKids;  // Attach below runs no hook: one list is enough
  kids.assign(b->solids.begin(), b->solids.end());
  kids.insert(kids.end(), b->triggers.begin(), b->triggers.end());
  for (ColliderBackend* cb : b->triggers)
    if (cb->object) {
      RemoveObject(*cb->object);
      cb->object.reset();
    }
  for (ColliderBackend* cb : kids) cb->body = nullptr;
  dirtyBodies.erase(std::remove(dirtyBodies.begin(), dirtyBodies.end(), b), dirtyBodies.end());
  bodies[b->index] = bodies.back();
  bodies[b->index]->index = b->index;
  bodies.pop_back();
  rb.backend = nullptr;
  RecycleBody(*b);
  for (ColliderBackend* cb : kids) Attach(*cb, FindOwner(*cb));
}

void PhysicsWorld::RecycleBody(RigidbodyBackend& b) {
  // A fresh backend in the same storage, keeping its lists' buffers; Bullet's parts go now.
  std::vector<ColliderBackend*> solids = std::move(b.solids), triggers = std::move(b.triggers);
  solids.clear();
  triggers.clear();
  b.~RigidbodyBackend();
  ::new (&b) RigidbodyBackend();
  b.solids = std::move(solids);
  b.triggers = std::move(triggers);
  spareBodies.push_back(&b);
}

RigidbodyBackend* PhysicsWorld::FindOwner(ColliderBackend& cb) {
  for (const Transform* t = &cb.collider->transform(); t; t = t->Parent())
    for (Component* comp : t->gameObject().Components()) {
      auto* rb = dynamic_cast<Rigidbody*>(comp);
      if (!rb || !rb->backend || rb->IsDestroying()) continue;
      if (cb.kind == ShapeKind::Mesh) {
        if (!cb.warnedMesh)
          Log::Warning("MeshCollider on '{}' is below the Rigidbody of '{}': triangle meshes are static only; it stays static",
                       cb.collider->gameObject().name, rb->gameObject().name);
        cb.warnedMesh = true;
        return nullptr;
      }
      return rb->backend;
    }
  return nullptr;
}

void PhysicsWorld::Reown(ColliderBackend& cb) {
  RigidbodyBackend* owner = FindOwner(cb);
  const bool attached = cb.body || cb.object || cb.listIndex >= 0;
  if (attached && owner == cb.body) return;
  Detach(cb);
  Attach(cb, owner);
}

void PhysicsWorld::Detach(ColliderBackend& cb) {
  if (RigidbodyBackend* b = cb.body) {
    auto s = std::find(b->solids.begin(), b->solids.end(), &cb);
    if (s != b->solids.end()) {
      b->solids.erase(s);
      // The body's shape may still point at it until the rebuild.
      if (cb.shape) b->retired.push_back(std::move(cb.shape));
      MarkDirty(*b);
    }
    auto t = std::find(b->triggers.begin(), b->triggers.end(), &cb);
    if (t != b->triggers.end()) b->triggers.erase(t);
    cb.body = nullptr;
  }
  RemoveFromStaticList(cb);
  if (cb.awaitingBuild) {
    pendingStatics.erase(std::find(pendingStatics.begin(), pendingStatics.end(), &cb));
    cb.awaitingBuild = false;
  }
  if (cb.object) {
    RemoveObject(*cb.object);
    cb.object.reset();
  }
}

void PhysicsWorld::Attach(ColliderBackend& cb, RigidbodyBackend* owner) {
  cb.body = nullptr;
  // A collider whose object is being destroyed waits for its own removal, outside the world.
  if (cb.collider->gameObject().IsDestroying()) return;
  if (owner) {
    cb.body = owner;
    (cb.collider->isTrigger ? owner->triggers : owner->solids).push_back(&cb);
    cb.params.trigger = cb.collider->isTrigger;
    MarkDirty(*owner);
    return;
  }
  // Built at the next flush, so fields set right after AddComponent are used.
  cb.awaitingBuild = true;
  pendingStatics.push_back(&cb);
  AddToStaticList(cb, false);
}

void PhysicsWorld::BuildStatic(ColliderBackend& cb) {
  cb.awaitingBuild = false;
  const Transform& t = cb.collider->transform();
  cb.world = WorldPose(t);
  cb.parent = t.Parent();
  cb.root = &t.Root();
  cb.synced = Transform::ChangeClock();
  if (!BuildShape(cb, cb.world.scale)) return;
  cb.object = std::make_unique<btCollisionObject>();
  cb.object->setUserPointer(static_cast<BackendTag*>(&cb));
  cb.object->setCollisionShape(cb.shape.get());
  cb.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                               (cb.IsTrigger() ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
  cb.object->setActivationState(ISLAND_SLEEPING);
  PlaceStatic(cb);
  if (cb.IsTrigger())
    InsertStatic(*cb.object, Group::StaticTrigger, Group::StaticTriggerMask);
  else
    InsertStatic(*cb.object, Group::Static, Group::StaticMask);
}

void PhysicsWorld::InsertStatic(btCollisionObject& o, int group, int mask) {
  // Straight into the broadphase, as Bullet's addCollisionObject does but without its object
  // list: the step's loops over that list (bounds, islands, activation) never visit statics.
  btVector3 mn, mx;
  o.getCollisionShape()->getAabb(o.getWorldTransform(), mn, mx);
  const btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  o.setBroadphaseHandle(broadphase.createProxy(mn - margin, mx + margin, o.getCollisionShape()->getShapeType(), &o,
                                               group, mask, &dispatcher));
}

void PhysicsWorld::RemoveObject(btCollisionObject& o) {
  if (o.getWorldArrayIndex() >= 0) {
    dynamics.removeCollisionObject(&o);
  } else if (btBroadphaseProxy* proxy = o.getBroadphaseHandle()) {
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher);
    broadphase.destroyProxy(proxy, &dispatcher);
    o.setBroadphaseHandle(nullptr);
  }
}

void PhysicsWorld::PlaceStatic(ColliderBackend& cb) {
  if (!cb.object) return;
  const Pose& w = cb.world;
  Vec3 origin = cb.kind == ShapeKind::Mesh ? w.position : w.position + w.rotation * Vec3::Scale(w.scale, cb.params.center);
  cb.object->setWorldTransform(btTransform(ToBt(w.rotation), ToBt(origin)));
  if (cb.object->getBroadphaseHandle()) dynamics.updateSingleAabb(cb.object.get());
}

void PhysicsWorld::AddToStaticList(ColliderBackend& cb, bool hot) {
  auto& list = hot ? hotStatics : coldStatics;
  cb.hot = hot;
  cb.quietSteps = 0;
  cb.listIndex = static_cast<int>(list.size());
  list.push_back(&cb);
}

void PhysicsWorld::RemoveFromStaticList(ColliderBackend& cb) {
  if (cb.listIndex < 0) return;
  auto& list = cb.hot ? hotStatics : coldStatics;
  ColliderBackend* last = list.back();
  list[static_cast<size_t>(cb.listIndex)] = last;
  last->listIndex = cb.listIndex;
  list.pop_back();
  cb.listIndex = -1;
}

void PhysicsWorld::MakeHot(ColliderBackend& cb) {
  if (cb.listIndex >= 0 && cb.hot) {
    cb.quietSteps = 0;
    return;
  }
  RemoveFromStaticList(cb);
  AddToStaticList(cb, true);
}

void PhysicsWorld::MarkDirty(RigidbodyBackend& b) {
  if (b.dirty) return;
  b.dirty = true;
  dirtyBodies.push_back(&b);
}

void PhysicsWorld::FlushDirty() {
  for (ColliderBackend* cb : pendingStatics) BuildStatic(*cb);
  pendingStatics.clear();
  for (size_t i = 0; i < dirtyBodies.size(); ++i)
    if (dirtyBodies[i]->dirty) RebuildBody(*dirtyBodies[i]);
  dirtyBodies.clear();
}

void PhysicsWorld::EnsureCurrent(RigidbodyBackend& b) {
  if (b.dirty || CaptureBodyParams(*b.rb) != b.params) RebuildBody(b);
}

void PhysicsWorld::RebuildBody(RigidbodyBackend& b) {
  b.dirty = false;
  Rigidbody& rb = *b.rb;
  const Transform& t = rb.transform();
  btRigidBody& body = *b.body;
  b.params = CaptureBodyParams(rb);
  b.pose = WorldPose(t);
  if (b.inWorld) {
    dynamics.removeRigidBody(&body);
    b.inWorld = false;
  }

  // Child shapes and the centre of mass (uniform density).
  btScalar volume = 0;
  btVector3 weighted(0, 0, 0), sum(0, 0, 0);
  bool allPlaced = true;  // every collider still below the body, so its relative pose is known
  for (ColliderBackend* cb : b.solids) {
    Pose rel;
    if (!RelativePose(cb->collider->transform(), t, b.pose.scale, cb->collider->center, rel)) {
      rel = cb->relative;
      allPlaced = false;
    }
    ShapeParams now = CaptureParams(*cb->collider, cb->kind);
    // Made a trigger since it joined (as when the flag is set right after AddComponent): it
    // stays a solid part until the sync pass sees the flag differ and moves it to the triggers.
    now.trigger = false;
    if (!cb->shape || now != cb->params || rel.scale != cb->builtScale) {
      if (cb->shape) b.retired.push_back(std::move(cb->shape));
      BuildShape(*cb, rel.scale);
      cb->params.trigger = false;
    }
    cb->relative = rel;
    btScalar v = ShapeVolume(*cb);
    volume += v;
    weighted += ToBt(rel.position) * v;
    sum += ToBt(rel.position);
  }
  if (volume > 0)
    b.com = weighted / volume;
  else
    b.com = b.solids.empty() ? btVector3(0, 0, 0) : sum / btScalar(b.solids.size());

  auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.solids.size()));
  for (ColliderBackend* cb : b.solids) {
    cb->local = btTransform(ToBt(cb->relative.rotation), ToBt(cb->relative.position) - b.com);
    compound->addChildShape(cb->local, cb->shape.get());
  }
  // One unrotated child: use its shape directly (cheaper contacts, and Bullet's CCD needs a convex shape).
  b.usesCompound = !(b.solids.size() == 1 && NearlyIdentity(b.solids[0]->relative.rotation));
  if (b.usesCompound) {
    body.setCollisionShape(compound.get());
  } else {
    b.solids[0]->local = btTransform::getIdentity();
    body.setCollisionShape(b.solids[0]->shape.get());
  }
  b.compound = std::move(compound);
  b.retired.clear();

  // Mass properties.
  const BodyParams& p = b.params;
  if (p.kinematic) {
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                           btCollisionObject::CF_KINEMATIC_OBJECT);
    body.forceActivationState(DISABLE_DEACTIVATION);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
  } else {
    const btScalar mass = std::max(btScalar(p.mass), kMinMass);
    btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (b.solids.empty()) {
      inertia = btMatrix3x3::getIdentity().scaled(btVector3(1, 1, 1) * mass * 0.1f);
    } else {
      for (ColliderBackend* cb : b.solids) {
        btScalar m = volume > 0 ? mass * ShapeVolume(*cb) / volume : mass / btScalar(b.solids.size());
        btVector3 li;
        cb->shape->calculateLocalInertia(m, li);
        const btMatrix3x3& r = cb->local.getBasis();
        btMatrix3x3 ii = r.scaled(li) * r.transpose();
        const btVector3& d = cb->local.getOrigin();
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) ii[i][j] += m * ((i == j ? d.length2() : 0) - d[i] * d[j]);
        inertia += ii;
      }
    }
    // Principal axes are taken as the object's axes (off-diagonal terms dropped).
    btVector3 diag(std::max(inertia[0][0], btScalar(1e-6)), std::max(inertia[1][1], btScalar(1e-6)),
                   std::max(inertia[2][2], btScalar(1e-6)));
    body.setCollisionFlags(body.getCollisionFlags() &
                           ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT));
    body.setMassProps(mass, diag);
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0);
  }
  body.setDamping(DampingForDrag(p.drag), DampingForDrag(p.angularDrag));
  body.setAngularFactor(p.freezeRotation ? 0 : 1);
  if (p.freezeRotation) body.setAngularVelocity(btVector3(0, 0, 0));
  btScalar extent = b.usesCompound ? 0 : SmallestExtent(*b.solids[0]);
  body.setCcdMotionThreshold(extent);
  body.setCcdSweptSphereRadius(extent * 0.8f);

  btTransform bt = BodyTransform(b);
  body.setWorldTransform(bt);
  body.setInterpolationWorldTransform(bt);
  if (p.kinematic)
    dynamics.addRigidBody(&body, Group::Kinematic, Group::KinematicMask);
  else
    dynamics.addRigidBody(&body, Group::Dynamic, Group::DynamicMask);
  b.inWorld = true;
  body.updateInertiaTensor();
  if (p.useGravity && !p.kinematic) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(gravity);
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }

  // Triggers on the body are objects of their own that follow it.
  for (ColliderBackend* cb : b.triggers) {
    Pose rel;
    if (!RelativePose(cb->collider->transform(), t, b.pose.scale, cb->collider->center, rel)) {
      rel = cb->relative;
      allPlaced = false;
    }
    ShapeParams now = CaptureParams(*cb->collider, cb->kind);
    now.trigger = true;  // a solid part of the body once the sync pass sees the flag cleared
    cb->relative = rel;
    // Its frame on the body changes only here: placing it after every step reuses it.
    cb->local = btTransform(ToBt(rel.rotation), ToBt(rel.position));
    if (cb->object && cb->shape && now == cb->params && rel.scale == cb->builtScale) continue;
    if (cb->object) RemoveObject(*cb->object);
    const bool built = BuildShape(*cb, rel.scale);
    cb->params.trigger = true;
    if (!built) continue;
    if (!cb->object) {
      cb->object = std::make_unique<btCollisionObject>();
      cb->object->setUserPointer(static_cast<BackendTag*>(cb));
      cb->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      cb->object->forceActivationState(DISABLE_DEACTIVATION);
    }
    cb->object->setCollisionShape(cb->shape.get());
    dynamics.addCollisionObject(cb->object.get(), Group::BodyTrigger, Group::BodyTriggerMask);
  }
  PlaceBodyTriggers(b);
  b.synced = allPlaced ? Transform::ChangeClock() : 0;
}

void PhysicsWorld::PlaceBodyTriggers(RigidbodyBackend& b) {
  if (b.triggers.empty()) return;
  btTransform frame(ToBt(b.pose.rotation), ToBt(b.pose.position));
  for (ColliderBackend* cb : b.triggers) {
    if (!cb->object) continue;
    cb->object->setWorldTransform(frame * cb->local);
    if (cb->object->getBroadphaseHandle()) dynamics.updateSingleAabb(cb->object.get());
  }
}

// ---------------------------------------------------------------------------------------
// Stepping

void PhysicsWorld::Step(float scaledDelta) {
  if (scaledDelta > 0) accumulator += scaledDelta;
  // Sync even without a step so queries in a paused frame see teleported objects.
  SyncFromTransforms();
  int n = 0;
  while (accumulator + 1e-7 >= PhysicsSystem::kFixedStep && n < PhysicsSystem::kMaxSubsteps) {
    accumulator = std::max(0.0, accumulator - PhysicsSystem::kFixedStep);
    if (n > 0) SyncFromTransforms();  // contact hooks of the previous substep may have moved things
    ++n;
    SnapshotVelocities();
    dynamics.stepSimulation(PhysicsSystem::kFixedStep, 0, PhysicsSystem::kFixedStep);
    ++steps;
    WriteBack();
    GatherContacts();
    DeliverEvents();
  }
  if (accumulator >= PhysicsSystem::kFixedStep) accumulator = std::fmod(accumulator, double(PhysicsSystem::kFixedStep));
}

void PhysicsWorld::SyncFromTransforms() {
  FlushDirty();
  for (size_t i = 0; i < bodies.size(); ++i) SyncBody(*bodies[i]);
  // Hot list backwards: a swap-remove only brings in elements already visited.
  for (size_t i = hotStatics.size(); i-- > 0;) {
    ColliderBackend& cb = *hotStatics[i];
    if (SyncStatic(cb) == StaticChange::Changed) {
      MakeHot(cb);
    } else if (++cb.quietSteps > kHotQuietSteps) {
      RemoveFromStaticList(cb);
      AddToStaticList(cb, false);
    }
  }
  for (size_t k = 0, budget = std::min(kColdChecksPerStep, coldStatics.size()); k < budget && !coldStatics.empty(); ++k) {
    coldCursor %= coldStatics.size();
    ColliderBackend& cb = *coldStatics[coldCursor];
    if (SyncStatic(cb) == StaticChange::Changed)
      MakeHot(cb);  // the element swapped into the cursor is checked next
    else
      ++coldCursor;
  }
  // Ownership and trigger changes found above (these may run hooks, so after the passes).
  for (size_t i = 0; i < pending.size(); ++i) {
    PendingRefresh p = pending[i];
    Collider* c = p.collider.Get();
    if (!c || !c->backend) continue;
    if (p.full) {
      RemoveCollider(*c, true);
      if (c->IsActiveAndEnabled() && !c->IsDestroying()) AddCollider(*c);
    } else {
      Reown(*c->backend);
    }
  }
  pending.clear();
  FlushDirty();
  syncClock = Transform::ChangeClock();
}

StaticChange PhysicsWorld::SyncStatic(ColliderBackend& cb) {
  if (cb.awaitingBuild) return StaticChange::None;
  const Collider& c = *cb.collider;
  const Transform& t = c.transform();
  // Nothing on the way to the root changed since the last look: same parent, root and place.
  const bool placed = t.ChainStamp() <= cb.synced;
  if (!placed && (t.Parent() != cb.parent || &t.Root() != cb.root)) {
    cb.parent = t.Parent();
    cb.root = &t.Root();
    pending.push_back({cb.collider, false});
  }
  ShapeParams now = CaptureParams(c, cb.kind);
  if (now.trigger != cb.params.trigger) {
    pending.push_back({cb.collider, true});
    return StaticChange::None;
  }
  if (placed && now == cb.params) return StaticChange::None;
  cb.synced = Transform::ChangeClock();
  Pose w = WorldPose(t);
  if (now != cb.params || w.scale != cb.builtScale) {
    Detach(cb);
    Attach(cb, nullptr);
    return StaticChange::Changed;
  }
  if (w == cb.world) return StaticChange::None;
  cb.world = w;
  PlaceStatic(cb);
  return StaticChange::Changed;
}

void PhysicsWorld::SyncBody(RigidbodyBackend& b) {
  Rigidbody& rb = *b.rb;
  const Transform& t = rb.transform();
  if (CaptureBodyParams(rb) != b.params) {
    RebuildBody(b);
    return;
  }
  // Transforms untouched since the last look keep their poses: only the fields are compared.
  const bool placed = t.ChainStamp() <= b.synced;
  const Pose pose = placed ? b.pose : WorldPose(t);
  const bool sameScale = placed || pose.scale == b.pose.scale;
  bool rebuild = false;  // a child's relative pose includes the body's scale
  bool settled = true;   // nothing left for the pending pass
  auto check = [&](ColliderBackend* cb) {
    ShapeParams now = CaptureParams(*cb->collider, cb->kind);
    // Nothing between the collider and the body changed, nor the body's scale: the same
    // relative pose.
    if (sameScale && StampBelow(cb->collider->transform(), t) <= b.synced) {
      if (now.trigger != cb->params.trigger) {
        pending.push_back({cb->collider, true});
        settled = false;
      } else if (now != cb->params) {
        rebuild = true;
      }
      return;
    }
    Pose rel;
    if (!RelativePose(cb->collider->transform(), t, pose.scale, cb->collider->center, rel)) {
      pending.push_back({cb->collider, false});  // moved out from under the body
      settled = false;
      return;
    }
    if (now.trigger != cb->params.trigger) {
      pending.push_back({cb->collider, true});
      settled = false;
      return;
    }
    if (rel != cb->relative || now != cb->params) rebuild = true;
  };
  for (ColliderBackend* cb : b.solids) check(cb);
  for (ColliderBackend* cb : b.triggers) check(cb);
  if (rebuild) {
    RebuildBody(b);
    return;
  }
  if (settled) b.synced = Transform::ChangeClock();
  if (pose.position == b.pose.position && pose.rotation == b.pose.rotation) return;
  // Gameplay moved the object: a kinematic body heads there this step, a dynamic one is teleported.
  b.pose = pose;
  btTransform bt = BodyTransform(b);
  b.body->setWorldTransform(bt);
  if (!b.params.kinematic) {
    b.body->setInterpolationWorldTransform(bt);
    b.body->activate(true);
  }
  dynamics.updateSingleAabb(b.body.get());
  PlaceBodyTriggers(b);
}

void PhysicsWorld::SnapshotVelocities() {
  const btVector3 gdt = gravity * PhysicsSystem::kFixedStep;
  for (RigidbodyBackend* b : bodies) {
    const btRigidBody& body = *b->body;
    b->preCom = body.getWorldTransform().getOrigin();
    if (b->params.kinematic) {
      b->preFrom = body.getInterpolationWorldTransform();
      b->preTo = body.getWorldTransform();
      b->preToWorkOut = true;
    } else {
      b->preToWorkOut = false;
      b->preLinear = body.getLinearVelocity() + (b->params.useGravity && body.isActive() ? gdt : btVector3(0, 0, 0));
      b->preAngular = body.getAngularVelocity();
    }
  }
}

void RigidbodyBackend::WorkOutPreVelocities() {
  if (!preToWorkOut) return;
  btTransformUtil::calculateVelocity(preFrom, preTo, PhysicsSystem::kFixedStep, preLinear, preAngular);
  preToWorkOut = false;
}

void PhysicsWorld::WriteBack() {
  for (RigidbodyBackend* b : bodies) {
    if (!b->inWorld || b->params.kinematic || !b->body->isActive()) continue;
    const btTransform& bt = b->body->getWorldTransform();
    Quat r = FromBt(bt.getRotation());
    Vec3 p = FromBt(bt.getOrigin() - bt.getBasis() * b->com);
    Transform& t = b->rb->transform();
    t.SetPositionAndRotation(p, r);
    Pose back = WorldPose(t);
    b->pose.position = back.position;
    b->pose.rotation = back.rotation;
    // Its own move changes no relative pose; a body that matched before the step still does.
    if (b->synced >= syncClock) b->synced = Transform::ChangeClock();
    PlaceBodyTriggers(*b);
  }
}
