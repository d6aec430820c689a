#pragma once
// Internal state of a World, one part per concern (each part's header names the file its code
// lives in). Only runtime sources include this.

#include <span>
#include <vector>

#include "platform/ComponentPool.h"
#include "platform/GameObject.h"
#include "platform/World.h"

#include "runtime/engine/WorldAssets.h"
#include "runtime/engine/WorldCalls.h"
#include "runtime/engine/WorldFrame.h"
#include "runtime/engine/WorldObjects.h"
#include "runtime/engine/WorldRoutines.h"
#include "runtime/engine/WorldScenes.h"

/// Absorbs float rounding in summed frame times when a due time is compared with game time.
inline constexpr double kTimeEpsilon = 1e-6;

struct WorldImpl : WorldObjects, WorldCalls, WorldRoutines, WorldFrame, WorldScenes, WorldAssets {
  explicit WorldImpl(World& w) : self(w) {}
  World& self;

  // Objects, components, activation and destruction (WorldObjects.cpp).
  IComponentPool& PoolFor(const TypeInfo& info);
  GameObject* NewObject(std::string_view name, bool loading = false);
  void RemoveFromList(GameObject& go);
  void UpdateActiveInHierarchy(GameObject& go, bool runHooks);
  void ActivateComponent(Component& c);
  void DeactivateComponent(Component& c);
  void RefreshRunsUpdate(Component& c);
  void QueueStart(Component& c);
  void FlushDestroyed();
  void DestroyNow(GameObject& go);
  void DestroyComponentNow(Component& c);
  void ReleaseObjectTree(GameObject& go);

  // The frame's passes (WorldFrame.cpp).
  void RunStartPass();

  // Scheduled calls (WorldCalls.cpp).
  void AddTimer(Timer t);
  void RunTimers();

  // Routines (WorldRoutines.cpp).
  void RunRoutines();
  void ResumeRoutine(RoutineId id);
  void EnqueueRoutine(RoutineId id);
  void WaitNextFrame(RoutineId id) { nextFrame.push_back({id, frameCount}); }
  void StopRoutinesOf(Component& c);
  void FreeRoutine(uint32_t index);

  // Scenes (WorldScenes.cpp).
  void ProcessSceneLoad(int index);
  /// Makes freshly loaded roots live: active flags first, then Awake/OnEnable in order.
  void CommitLoaded(std::span<GameObject* const> roots);
  /// Frees objects made by a failed load without running any hook.
  void DiscardLoaded(const std::vector<GameObject*>& roots);
};

/// Calls f, logging (not propagating) an exception with the object, component and hook.
template <class F>
void SafeHook(Component& c, const char* hook, F&& f) noexcept {
  try {
    f();
  } catch (...) {
    ReportHookError(c, hook, std::current_exception());
  }
}
