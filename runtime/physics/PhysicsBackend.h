#pragma once
// Internal state behind the physics pimpls. Only runtime/physics sources include this: it is
// the one header that pulls in Bullet.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

struct RigidbodyBackend;
struct PhysicsWorld;

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

enum class ShapeKind : uint8_t { Box, Sphere, Capsule, Mesh };

/// A placement compared bit for bit to spot changes made by gameplay code.
struct Pose {
  Vec3 position;
  Quat rotation;
  Vec3 scale = Vec3::One();
  bool operator==(const Pose&) const = default;
};

/// World placement of a transform with its lossy scale, in one walk up the hierarchy.
Pose WorldPose(const Transform& t);

/// The fields a collider's shape is built from; any change means rebuilding it.
struct ShapeParams {
  Vec3 center;
  Vec3 size;
  float radius = 0;
  float height = 0;
  const void* vertices = nullptr;
  size_t vertexCount = 0;
  const void* triangles = nullptr;
  size_t triangleCount = 0;
  bool trigger = false;
  bool operator==(const ShapeParams&) const = default;
};

/// The fields of a Rigidbody the simulation uses.
struct BodyParams {
  float mass = 1;
  bool kinematic = false;
  bool useGravity = true;
  float drag = 0;
  float angularDrag = 0;
  bool freezeRotation = false;
  bool operator==(const BodyParams&) const = default;
};

/// What a Bullet object's user pointer points at.
struct BackendTag {
  bool isBody = false;
  // From Bullet's heap, whose freed blocks are reused (see PhysicsSystem.cpp).
  static void* operator new(size_t n) { return btAlignedAlloc(n, 16); }
  static void operator delete(void* p) { btAlignedFree(p); }
};

struct MeshData {
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> array;
};

struct ColliderBackend : BackendTag {
  Collider* collider = nullptr;
  PhysicsWorld* owner = nullptr;
  ShapeKind kind = ShapeKind::Box;
  ShapeParams params;           // inputs the shape was built from
  Vec3 builtScale;              // lossy scale the shape was built with
  std::unique_ptr<MeshData> mesh;  // declared first: the mesh shape goes before its triangles
  std::unique_ptr<btCollisionShape> shape;
  // Scaled dimensions for the exact query tests.
  btVector3 halfExtents{0, 0, 0};
  btScalar radius = 0;
  btScalar halfHeight = 0;  // half the distance between a capsule's cap centres

  /// Owning body (compound child, or a trigger that follows the body); nullptr when static.
  RigidbodyBackend* body = nullptr;
  /// Shape placement relative to the body's object (body's lossy scale applied).
  Pose relative;
  /// Shape frame relative to the body's centre of mass (compound children).
  btTransform local = btTransform::getIdentity();
  /// Own Bullet object: static colliders and every trigger.
  std::unique_ptr<btCollisionObject> object;

  // Change tracking of static colliders.
  Pose world;
  const Transform* parent = nullptr;
  const Transform* root = nullptr;
  int listIndex = -1;
  bool hot = false;
  int quietSteps = 0;
  bool warnedMesh = false;
  bool awaitingBuild = false;  // static collider built at the next flush
  /// Transform::ChangeClock() when world, parent and root last matched the transform.
  uint64_t synced = 0;

  size_t index = 0;  // in PhysicsWorld::colliders
  bool IsTrigger() const { return params.trigger; }
};

struct RigidbodyBackend : BackendTag {
  RigidbodyBackend() { isBody = true; }
  Rigidbody* rb = nullptr;
  PhysicsWorld* owner = nullptr;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<ColliderBackend*> solids;    // in compound child order
  std::vector<ColliderBackend*> triggers;  // own objects placed after the body
  std::vector<std::unique_ptr<btCollisionShape>> retired;  // freed once the body stops using them
  BodyParams params;
  btVector3 com{0, 0, 0};  // centre of mass in the object's frame
  Pose pose;               // object placement as last read back
  bool dirty = false;
  bool inWorld = false;
  bool usesCompound = true;
  /// Transform::ChangeClock() when pose and every collider's relative pose last matched
  /// the transforms (0: check them all).
  uint64_t synced = 0;
  // Velocities at the start of the step, for the relative velocity of new contacts.
  btVector3 preLinear{0, 0, 0};
  btVector3 preAngular{0, 0, 0};
  btVector3 preCom{0, 0, 0};
  // A kinematic body's placements before the step: its velocities are worked out from them only
  // when a contact asks (most steps none does, and crowds are kinematic).
  btTransform preFrom, preTo;
  bool preToWorkOut = false;
  /// preLinear and preAngular, worked out first when still pending.
  void WorkOutPreVelocities();
  size_t index = 0;  // in PhysicsWorld::bodies
};

/// Collision groups: who may touch whom (a trigger needs a body on at least one side).
namespace Group {
inline constexpr int Static = 1 << 0;
inline constexpr int Kinematic = 1 << 1;
inline constexpr int Dynamic = 1 << 2;
inline constexpr int StaticTrigger = 1 << 3;
inline constexpr int BodyTrigger = 1 << 4;
inline constexpr int All = Static | Kinematic | Dynamic | StaticTrigger | BodyTrigger;
inline constexpr int StaticMask = Dynamic | BodyTrigger;
inline constexpr int KinematicMask = Dynamic | StaticTrigger | BodyTrigger;
inline constexpr int DynamicMask = All;
inline constexpr int StaticTriggerMask = Kinematic | Dynamic | BodyTrigger;
inline constexpr int BodyTriggerMask = All;
}  // namespace Group

/// Broadphase filter: group masks, and never two colliders of the same body.
struct PairFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

/// Bullet's solver sizes some scratch arrays exactly to each step's contact count, so every
/// new maximum reallocates; reserving in powers of two first makes steady steps allocation free.
class Solver final : public btSequentialImpulseConstraintSolver {
 public:
  btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                      btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                      btIDebugDraw* debugDrawer, btDispatcher* dispatcher) override;
};

/// Two colliders touching, keyed by their handle indices (lower first).
struct ContactPair {
  uint64_t key = 0;
  ColliderBackend* a = nullptr;
  ColliderBackend* b = nullptr;
  bool trigger = false;
  bool announced = false;  // its enter was delivered: a leave may be reported
  float distance = 0;
  Vec3 point;  // the velocities there are worked out for the pairs that begin only
};

enum class StaticChange : uint8_t { None, Changed };

/// A collider to re-home (ownership) or re-add (trigger flag) after a sync pass.
struct PendingRefresh {
  Ref<Collider> collider;
  bool full = false;
};

enum class ContactKind : uint8_t { TriggerExit, TriggerEnter, CollisionEnter };

struct ContactEvent {
  ContactKind kind;
  uint64_t key;
  Ref<Collider> a, b;
  Vec3 point;
  Vec3 relativeVelocity;  // b relative to a
  Vec3 velocityA, velocityB;  // each side's body's own velocity before the step
  Vec3 spinA, spinB;          // and its angular velocity
};

/// A broadphase node a ray query still has to look at, with where the ray enters its box.
struct RayNode {
  const btDbvtNode* node;
  btScalar enter;
};

struct PhysicsWorld {
  explicit PhysicsWorld(World& w);
  ~PhysicsWorld();

  World& world;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  Solver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;
  btVector3 gravity{0, -9.81f, 0};

  std::vector<ColliderBackend*> colliders;
  std::vector<RigidbodyBackend*> bodies;
  std::vector<ColliderBackend*> coldStatics;  // checked a few per step, round robin
  std::vector<ColliderBackend*> hotStatics;   // moved recently: checked every step
  size_t coldCursor = 0;
  std::vector<RigidbodyBackend*> dirtyBodies;
  std::vector<ColliderBackend*> pendingStatics;
  std::vector<PendingRefresh> pending;

  std::vector<ContactPair> previous, current;
  std::vector<ContactEvent> events;
  double accumulator = 0;
  long long steps = 0;
  std::vector<const btDbvtNode*> stack;  // overlap query traversal
  std::vector<RayNode> rayStack;         // ray query traversal
  uint64_t syncClock = 0;  // Transform::ChangeClock() after the last sync pass
  // Storage kept so that bodies and colliders coming and going cost the heap nothing: bodies
  // removed (with their lists' buffers), and lists for the leaves of a removal, one per
  // nesting level (a leave's hook may remove another collider).
  std::vector<RigidbodyBackend*> spareBodies;
  std::deque<std::vector<Ref<Collider>>> exitLists;
  size_t exitDepth = 0;
  std::vector<Collider*> bodyColliders;  // AddBody's look below the body
  std::vector<ColliderBackend*> bodyKids;  // RemoveBody's colliders to re-home

  // Registration (PhysicsSystem.cpp).
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c, bool dispatchExits);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  /// Keeps a removed body's backend for the next body added.
  void RecycleBody(RigidbodyBackend& b);
  RigidbodyBackend* FindOwner(ColliderBackend& cb);
  void Reown(ColliderBackend& cb);
  void Detach(ColliderBackend& cb);
  void Attach(ColliderBackend& cb, RigidbodyBackend* owner);
  void MarkDirty(RigidbodyBackend& b);
  void FlushDirty();
  void RebuildBody(RigidbodyBackend& b);
  void BuildStatic(ColliderBackend& cb);
  void PlaceStatic(ColliderBackend& cb);
  void InsertStatic(btCollisionObject& o, int group, int mask);
  void RemoveObject(btCollisionObject& o);
  void PlaceBodyTriggers(RigidbodyBackend& b);
  void AddToStaticList(ColliderBackend& cb, bool hot);
  void RemoveFromStaticList(ColliderBackend& cb);
  void MakeHot(ColliderBackend& cb);
  /// Brings a body up to date with its fields before gameplay reads or drives it.
  void EnsureCurrent(RigidbodyBackend& b);

  // Stepping (PhysicsSystem.cpp).
  void Step(float scaledDelta);
  void SyncFromTransforms();
  StaticChange SyncStatic(ColliderBackend& cb);
  void SyncBody(RigidbodyBackend& b);
  void SnapshotVelocities();
  void WriteBack();

  // Contacts (PhysicsContacts.cpp).
  void GatherContacts();
  void AddContact(const btPersistentManifold* m, const btManifoldPoint& pt);
  void DeliverEvents();
  void DropPairsOf(ColliderBackend& cb, std::vector<Ref<Collider>>* exits);
  void DispatchTriggerExit(Collider& receiver, Collider& other);
  void Announce(uint64_t key);

  // Queries (PhysicsQueries.cpp).
  /// The nearest hit into *hit; with hit == nullptr only whether anything is hit.
  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit* hit, float maxDistance, uint32_t layerMask,
               QueryTriggers triggers);
  void OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, uint32_t layerMask,
                     QueryTriggers triggers);
};

// Shapes (PhysicsShapes.cpp).
ShapeParams CaptureParams(const Collider& c, ShapeKind kind);
BodyParams CaptureBodyParams(const Rigidbody& rb);
/// Builds cb.shape (and its exact dimensions) for the given lossy scale; false for an empty mesh.
bool BuildShape(ColliderBackend& cb, Vec3 scale);
btScalar ShapeVolume(const ColliderBackend& cb);
/// The latest change stamp from t up to (not including) its ancestor; UINT64_MAX when t is
/// not below it.
uint64_t StampBelow(const Transform& t, const Transform& ancestor);
/// Placement of a collider's shape centre relative to an ancestor; false when not below it.
bool RelativePose(const Transform& t, const Transform& ancestor, Vec3 ancestorScale, Vec3 center, Pose& out);
/// The shape's world frame.
btTransform ShapeWorldTransform(const ColliderBackend& cb);
/// Gravity set through the facade (new systems start with it).
Vec3 DefaultGravity();
/// Bullet damping equivalent to a drag coefficient at the fixed step.
btScalar DampingForDrag(float drag);
