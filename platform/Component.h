#pragma once
// The base of every gameplay and kit component. Lifecycle, in the order the engine calls it:
// Awake (once, when the object is first active), OnEnable, Start (once, before the first
// Update; every Awake of a loading scene runs before any Start), Update (once per frame while
// active and enabled), trigger and collision hooks, OnDisable, OnDestroy (at the end of the
// frame in which it was destroyed). An exception escaping any hook is logged with the object,
// the component and the hook, and the frame goes on.

#include <cstdint>
#include <string_view>

#include "platform/Handle.h"
#include "platform/Routine.h"
#include "platform/TypeInfo.h"

class GameObject;
class Transform;
class Collider;
struct Collision;
class World;

class Component : public Object {
 public:
  ~Component() override;

  /// The object this component sits on.
  GameObject& gameObject() const { return *gameObject_; }
  /// The transform of that object.
  Transform& transform() const;
  /// The component's own enabled flag.
  bool enabled() const { return enabled_; }
  /// Enables or disables the component (OnEnable / OnDisable when its object is active).
  void SetEnabled(bool value);
  /// Enabled and on an object active in the hierarchy.
  bool IsActiveAndEnabled() const;
  /// True once Destroy has been called on the component or its object.
  bool IsDestroying() const { return destroying_; }

  /// The registered type information (fields and methods by name).
  virtual const TypeInfo& GetTypeInfo() const = 0;

  // Hooks. Update is called through the type's pool without a virtual call when the
  // concrete type declares it; the virtual here only marks the signature.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  /// Schedules the method registered as `method` after `delay` seconds of game time.
  void Invoke(std::string_view method, float delay);
  /// Cancels every pending scheduled call of `method` on this component.
  void CancelInvoke(std::string_view method);
  /// True while a call of `method` is pending.
  bool IsInvoking(std::string_view method) const;
  /// Calls a registered method by name now (on-screen controls use this). False if unknown.
  bool CallMethod(std::string_view method, const MethodArg& arg = {});

  /// Starts a waiting routine owned by this component; it dies with the component.
  RoutineId StartRoutine(Routine routine);
  /// Stops one routine where it waits.
  void StopRoutine(RoutineId id);
  /// Stops every routine of this component where it waits; scheduled calls are not affected.
  void StopAllRoutines();

 protected:
  Component() = default;

 private:
  friend class World;
  friend class GameObject;
  friend struct WorldImpl;
  friend class SceneLoader;
  template <class T>
  friend class ComponentPool;

  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool destroying_ = false;
  bool startQueued_ = false;
  bool onEnableCalled_ = false;  // OnEnable ran without a matching OnDisable
  /// Enabled, active in the hierarchy, started and not destroyed: Update runs.
  bool runsUpdate_ = false;
  uint32_t routineCount_ = 0;
};
