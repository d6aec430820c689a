// Collider, Rigidbody and the Physics facade: thin forwards to the current physics system.

#include "runtime/physics/PhysicsBackend.h"
#include "runtime/physics/PhysicsSystem.h"

namespace {
// Kept for worlds without a system yet; a new system starts with it.
Vec3 g_gravity{0, -9.81f, 0};

// Reads the mode held in the backend's params, not the isKinematic field, so the setters below
// call EnsureCurrent before asking.
bool Dynamic(const Rigidbody& rb) { return rb.backend && !rb.backend->params.kinematic; }
}  // namespace

// ---------------------------------------------------------------------------------------
// Physics

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggers triggers) {
  PhysicsSystem* s = PhysicsSystem::Current();
  return s && s->Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  PhysicsSystem* s = PhysicsSystem::Current();
  // The null hit makes the world's search stop at the first accepted collider instead of looking
  // for the nearest one.
  return s && s->Impl().Raycast(origin, direction, nullptr, maxDistance, layerMask, triggers);
}

void Physics::OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, uint32_t layerMask,
                            QueryTriggers triggers) {
  if (PhysicsSystem* s = PhysicsSystem::Current()) s->OverlapSphere(center, radius, out, layerMask, triggers);
}

Vec3 Physics::Gravity() {
  PhysicsSystem* s = PhysicsSystem::Current();
  return s ? s->Gravity() : g_gravity;
}

void Physics::SetGravity(Vec3 g) {
  // Stored even when a system exists, so DefaultGravity returns the last value set.
  g_gravity = g;
  if (PhysicsSystem* s = PhysicsSystem::Current()) s->SetGravity(g);
}

Vec3 DefaultGravity() { return g_gravity; }

// ---------------------------------------------------------------------------------------
// Collider

Collider::~Collider() {
  if (backend) backend->owner->RemoveCollider(*this, false);
}

void Collider::OnEnable() {
  if (PhysicsSystem* s = PhysicsSystem::Current()) s->Impl().AddCollider(*this);
}

void Collider::OnDisable() {
  // Goes through the backend's owner rather than PhysicsSystem::Current(), so the collider leaves
  // the world that holds it even if another system is current.
  if (backend) backend->owner->RemoveCollider(*this, true);
}

void Collider::OnDestroy() {
  if (backend) backend->owner->RemoveCollider(*this, false);
}

Rigidbody* Collider::AttachedRigidbody() const {
  // Once registered, the backend's link decides: a null body means a static collider, and the
  // hierarchy is not searched.
  if (backend) return backend->body ? backend->body->rb : nullptr;
  if (dynamic_cast<const MeshCollider*>(this)) return nullptr;
  // The walk starts at the collider's own object, so the nearest active and enabled Rigidbody
  // wins; a disabled one is passed over and the search continues upwards.
  for (const Transform* t = &transform(); t; t = t->Parent()) {
    Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>();
    if (rb && rb->IsActiveAndEnabled()) return rb;
  }
  return nullptr;
}

Transform& Collider::HitTransform() const {
  Rigidbody* rb = AttachedRigidbody();
  return rb ? rb->transform() : transform();
}

void Collider::SetTrigger(bool trigger) {
  if (isTrigger == trigger) return;
  isTrigger = trigger;
  if (!backend) return;
  // The owner is fetched before the removal, so adding the collider again does not depend on
  // backend still being set.
  PhysicsWorld* w = backend->owner;
  w->RemoveCollider(*this, true);
  if (IsActiveAndEnabled() && !IsDestroying()) w->AddCollider(*this);
}

// ---------------------------------------------------------------------------------------
// Rigidbody

Rigidbody::~Rigidbody() {
  if (backend) backend->owner->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  if (PhysicsSystem* s = PhysicsSystem::Current()) s->Impl().AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (backend) backend->owner->RemoveBody(*this);
}

void Rigidbody::OnDestroy() {
  if (backend) backend->owner->RemoveBody(*this);
}

void Rigidbody::SetKinematic(bool kinematic) {
  isKinematic = kinematic;
  // Without a backend only the flag changes; with one, EnsureCurrent runs at once.
  if (backend) backend->owner->EnsureCurrent(*backend);
}

Vec3 Rigidbody::GetVelocity() const { return backend ? FromBt(backend->body->getLinearVelocity()) : Vec3{}; }

void Rigidbody::SetVelocity(Vec3 v) {
  if (!backend) return;
  backend->owner->EnsureCurrent(*backend);
  if (!Dynamic(*this)) return;
  backend->body->setLinearVelocity(ToBt(v));
  // Bullet does not move a sleeping body, so a new velocity would have no effect until something
  // woke it.
  backend->body->activate(true);
}

Vec3 Rigidbody::GetAngularVelocity() const { return backend ? FromBt(backend->body->getAngularVelocity()) : Vec3{}; }

void Rigidbody::SetAngularVelocity(Vec3 w) {
  if (!backend) return;
  backend->owner->EnsureCurrent(*backend);
  if (!Dynamic(*this) || freezeRotation) return;
  backend->body->setAngularVelocity(ToBt(w));
  backend->body->activate(true);
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  if (!backend) return;
  backend->owner->EnsureCurrent(*backend);
  if (!Dynamic(*this)) return;
  btRigidBody& body = *backend->body;
  const btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force:
      body.applyCentralForce(f);
      break;
    case ForceMode::Acceleration:
      // Bullet multiplies forces by the inverse mass, so dividing by it here cancels the mass: at
      // mass 2 the inverse is 0.5, an acceleration of 3 becomes a force of 6, and the body gains 3
      // per second.
      body.applyCentralForce(f / body.getInvMass());
      break;
    case ForceMode::Impulse:
      body.applyCentralImpulse(f);
      break;
    case ForceMode::VelocityChange:
      // Mass plays no part here. setLinearVelocity does not apply the linear factor, so it is
      // multiplied in by hand: with a factor of (1, 0, 1), a change of (2, 5, 0) adds only (2, 0,
      // 0).
      body.setLinearVelocity(body.getLinearVelocity() + f * body.getLinearFactor());
      break;
  }
  body.activate(true);
}

void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
  if (!backend) return;
  backend->owner->EnsureCurrent(*backend);
  if (!Dynamic(*this) || freezeRotation) return;
  btRigidBody& body = *backend->body;
  const btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force:
      body.applyTorque(t);
      break;
    case ForceMode::Acceleration: {
      // Torque giving this angular acceleration: world inertia times it.
      const btMatrix3x3& r = body.getWorldTransform().getBasis();
      btVector3 li = body.getLocalInertia();
      // Read from the right: the transpose turns t into the body's local axes, the scaled basis
      // multiplies by the local inertia and turns it back. Unrotated with inertia (2, 1, 1), t =
      // (3, 0, 0) gives a torque of (6, 0, 0).
      body.applyTorque(r.scaled(li) * r.transpose() * t);
      break;
    }
    case ForceMode::Impulse:
      body.applyTorqueImpulse(t);
      break;
    case ForceMode::VelocityChange:
      body.setAngularVelocity(body.getAngularVelocity() + t * body.getAngularFactor());
      break;
  }
  body.activate(true);
}

void Rigidbody::MovePosition(Vec3 position) {
  // The transform moves even when there is no backend; the pose is then read back from it for the
  // body.
  transform().SetPosition(position);
  if (!backend) return;
  RigidbodyBackend& b = *backend;
  b.owner->EnsureCurrent(b);
  Pose pose = WorldPose(transform());
  b.pose.position = pose.position;
  b.pose.rotation = pose.rotation;
  // Bullet places a body by its centre of mass, while b.pose keeps the object's own origin. With
  // com (0, 1, 0) and no rotation, an object at (5, 0, 0) puts the body at (5, 1, 0).
  btTransform bt(ToBt(pose.rotation), ToBt(pose.position + pose.rotation * FromBt(b.com)));
  b.body->setWorldTransform(bt);
  if (!b.params.kinematic) {
    // Kinematic bodies keep their last step's frame so the move counts as motion and pushes.
    b.body->setInterpolationWorldTransform(bt);
    b.body->activate(true);
  }
  // Ray casts and overlaps find candidates through the broadphase boxes, so the box is refreshed
  // now rather than left at the old place until the next step.
  if (b.inWorld) b.owner->dynamics.updateSingleAabb(b.body.get());
  // The body's own shape covers only its solids, so its trigger colliders have to be moved
  // separately.
  b.owner->PlaceBodyTriggers(b);
}
