/*
 * Gives each test a fresh world with a physics system, helpers that place objects and attach
 * colliders, bodies or contact logs, and one shared journal. A test builds its scene with these
 * helpers, then either probes it with CastZ or looks at what the logs recorded. Logs made through
 * Log all write to the fixture's journal, so entries of different objects stand in the order in
 * which their hooks ran.
 */
#pragma once
// A deterministic world with a physics system, helpers that build small scenes, and a
// component that records the contacts its object receives.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "runtime/physics/PhysicsSystem.h"
#include "tests/support/TestWorld.h"

/// Records trigger and collision hooks as "object:Hook:other" plus the collisions themselves.
class ContactLog : public Component {
  COMPONENT(ContactLog)
 public:
  std::vector<std::string>* journal = nullptr;
  std::vector<Collision> collisions;
  bool throwOnEnter = false;
  std::function<void(Collider&)> onEnter;

  void OnTriggerEnter(Collider& other) override {
    // Noted before the throw and before the callback, so the journal shows that the hook ran even
    // when it fails.
    Note("enter", other);
    if (throwOnEnter) throw std::runtime_error("contact hook failed");
    if (onEnter) onEnter(other);
  }
  void OnTriggerExit(Collider& other) override { Note("exit", other); }
  void OnCollisionEnter(const Collision& c) override {
    collisions.push_back(c);
    Note("hit", *c.collider);
  }

 private:
  void Note(const char* what, Collider& other) {
    if (journal) journal->push_back(gameObject().name + ":" + what + ":" + other.gameObject().name);
  }
};

class PhysicsFixture : public ::testing::Test {
 protected:
  TestWorld t;
  // Built from t, so it must stay declared after it; destruction runs in reverse and ends the
  // system before its world.
  PhysicsSystem physics{t.world()};
  std::vector<std::string> journal;

  GameObject* At(const std::string& name, Vec3 position, Transform* parent = nullptr) {
    GameObject* go = t.Object(name);
    if (parent) go->transform().SetParent(parent, false);
    // Set after parenting, so with a parent the position is in the parent's space.
    go->transform().SetLocalPosition(position);
    return go;
  }
  BoxCollider* Box(GameObject* go, Vec3 size = Vec3::One(), bool trigger = false) {
    auto* c = go->AddComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    return c;
  }
  Rigidbody* Body(GameObject* go, bool kinematic = false, bool gravity = true) {
    auto* rb = go->AddComponent<Rigidbody>();
    rb->isKinematic = kinematic;
    rb->useGravity = gravity;
    return rb;
  }
  ContactLog* Log(GameObject* go) {
    auto* l = go->AddComponent<ContactLog>();
    l->journal = &journal;
    return l;
  }
  /// A ray along +z from `origin` (the usual probe in these tests).
  bool CastZ(Vec3 origin, RaycastHit& hit, float maxDistance = kInfinity, uint32_t mask = kDefaultRaycastLayers,
             QueryTriggers triggers = QueryTriggers::Ignore) {
    return Physics::Raycast(origin, Vec3::Forward(), hit, maxDistance, mask, triggers);
  }
  // Matches whole entries, for example "a:enter:b".
  size_t Count(const std::string& entry) const { return static_cast<size_t>(std::count(journal.begin(), journal.end(), entry)); }
};
