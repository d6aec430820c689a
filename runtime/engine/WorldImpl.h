#pragma once
// Internal state of a World. Only runtime sources include this.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/ComponentPool.h"
#include "platform/GameObject.h"
#include "platform/World.h"

#include "runtime/engine/TemplateImpl.h"

struct WorldImpl {
  explicit WorldImpl(World& w) : self(w) {}
  World& self;

  // Objects and components.
  std::vector<GameObject*> objects;
  std::unordered_map<size_t, std::unique_ptr<IComponentPool>> pools;
  std::vector<IComponentPool*> updatePools;  // pools whose type declares Update, in first-use order
  std::vector<Ref<Component>> pendingStart;
  std::vector<Ref<GameObject>> destroyObjects;
  std::vector<Ref<Component>> destroyComponents;
  size_t liveComponents = 0;

  // Scheduled calls and delayed destruction.
  struct Timer {
    double due;
    uint64_t seq;
    Ref<Component> owner;
    const MethodInfo* method;  // nullptr: destroy `target`
    Ref<GameObject> target;
    bool cancelled;
  };
  std::vector<Timer> timers;  // min-heap on (due, seq)
  std::vector<Timer> timerIncoming;  // scheduled while the timer pass runs: they wait for the next frame
  bool inTimerPass = false;
  uint64_t timerSeq = 0;
  void AddTimer(Timer t);

  // Waiting routines.
  struct RoutineRecord {
    Routine::Handle handle;
    Component* owner = nullptr;
    uint32_t generation = 1;
    bool live = false;
    bool stopPending = false;  // stopped while it runs: freed when it next suspends
  };
  struct TimedRoutine {
    double due;
    uint64_t seq;
    RoutineId id;
  };
  std::vector<RoutineRecord> routines = std::vector<RoutineRecord>(1);
  std::vector<uint32_t> freeRoutines;
  struct FrameWait {
    RoutineId id;
    long long frame;  // frame count when the wait began: resumes in a pass with a greater one
  };
  std::vector<FrameWait> nextFrame, nextFrameRunning;
  std::vector<TimedRoutine> timedRoutines, timedStash;  // min-heap on (due, seq)
  std::vector<RoutineId> jobWaits, jobWaitsRunning;
  bool jobsInLockstep = false;
  uint64_t routineSeq = 0;
  uint32_t runningRoutine = 0;  // the routine whose code runs now (0: none)
  size_t liveRoutines = 0;

  // Time.
  float deltaTime = 0, unscaledDeltaTime = 0, timeScale = 1;
  double gameTime = 0;
  std::function<double()> clock;
  long long frameCount = 0;
  int targetFrameRate = -1;

  // Scenes and files.
  std::map<int, std::variant<std::string, SceneBuilder>> scenes;
  int pendingScene = -1;
  int activeScene = -1;
  std::string assetsFolder = "assets";
  std::map<std::string, std::unique_ptr<TemplateImpl>, std::less<>> templates;
  std::vector<std::string> templatesLoading;  // guards against templates that contain themselves
  struct AssetKind {
    std::function<std::unique_ptr<Asset>()> make;
    const TypeInfo* info;
    void* (*cast)(Asset*);
  };
  std::map<std::string, AssetKind, std::less<>> assetKinds;
  std::map<std::string, std::map<std::string, std::unique_ptr<Asset>, std::less<>>, std::less<>> assets;
  std::map<std::string, const TypeInfo*, std::less<>> componentTypes;

  std::vector<System*> systems;
  bool safePointRequested = false;  // pausing asks for one at the end of the frame

  // Lifecycle helpers.
  IComponentPool& PoolFor(const TypeInfo& info);
  void UpdateActiveInHierarchy(GameObject& go, bool runHooks);
  void ActivateComponent(Component& c);
  void DeactivateComponent(Component& c);
  void RefreshRunsUpdate(Component& c);
  void QueueStart(Component& c);
  void RunStartPass();
  void RunTimers();
  void RunRoutines();
  void ResumeRoutine(RoutineId id);
  void EnqueueRoutine(RoutineId id);
  void WaitNextFrame(RoutineId id) { nextFrame.push_back({id, frameCount}); }
  void StopRoutinesOf(Component& c);
  void FreeRoutine(uint32_t index);
  void FlushDestroyed();
  void DestroyNow(GameObject& go);
  void DestroyComponentNow(Component& c);
  void ReleaseObjectTree(GameObject& go);
  void ProcessSceneLoad(int index);
  /// Makes freshly loaded roots live: active flags first, then Awake/OnEnable in order.
  void CommitLoaded(const std::vector<GameObject*>& roots);
  /// Frees objects made by a failed load without running any hook.
  void DiscardLoaded(const std::vector<GameObject*>& roots);
  GameObject* NewObject(std::string_view name, bool loading = false);
  void RemoveFromList(GameObject& go);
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
