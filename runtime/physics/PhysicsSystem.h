#pragma once
// The physics world of a scene: a System that steps rigid bodies at a fixed rate on scaled
// time, keeps colliders in sync with their transforms, answers ray and overlap queries and
// delivers trigger and collision hooks after each step. Bullet stays behind PhysicsWorld.
//
// Fixed step: 60 Hz (the frame rate the game targets, so one step per frame in the common
// case), accumulated from scaled frame time, at most kMaxSubsteps per frame; time beyond
// that is dropped so a long frame cannot start a spiral of ever longer steps. Nothing steps
// while the time scale is 0.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/World.h"
#include "platform/physics/Physics.h"

class Collider;
class Rigidbody;
struct PhysicsWorld;

class PhysicsSystem final : public System {
 public:
  static constexpr float kFixedStep = 1.0f / 60.0f;
  static constexpr int kMaxSubsteps = 4;

  /// Creates the physics world and adds it to `world`'s frame loop; colliders and bodies that
  /// are already enabled join now. Destroy the system before its world.
  explicit PhysicsSystem(World& world);
  ~PhysicsSystem() override;
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  /// The most recently created live system (the one the Physics facade and components use).
  static PhysicsSystem* Current();

  void FixedStep(float scaledDelta) override;

  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
               QueryTriggers triggers);
  void OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, uint32_t layerMask,
                     QueryTriggers triggers);
  Vec3 Gravity() const;
  void SetGravity(Vec3 g);

  // Diagnostics.
  /// Fixed steps simulated since creation.
  long long StepCount() const;
  /// Colliders and bodies currently in the world.
  size_t ColliderCount() const;
  size_t BodyCount() const;
  /// Heap allocations made by Bullet since start-up (all systems together; blocks handed out
  /// again after being freed are not counted).
  static uint64_t BackendAllocations();

  PhysicsWorld& Impl() { return *impl_; }

 private:
  std::unique_ptr<PhysicsWorld> impl_;
};

/// Registers the physics and camera component types so scene files can name them.
void RegisterPhysicsTypes(World& world);
