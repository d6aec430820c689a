#pragma once
// The running game: scene objects, the frame loop and everything scheduled on it.
//
// One frame, in order:
//   1. time advances (scaled frame time; nothing advances game time at time scale 0);
//      systems' BeginFrame (input is sampled here)
//   2. Start of every component created since the last Update pass, so that contacts never
//      reach a component that has not started
//   3. systems' fixed steps (physics) and their contact callbacks, then Start of what they
//      created (components created by a Start start in the same pass)
//   4. Update of every active, enabled, started component
//   5. systems' late update (navigation crowd, cameras, audio)
//   6. scheduled calls that are due (calls added during this pass wait for the next frame)
//   7. waiting routines that are due (likewise)
//   8. end of frame: destroyed objects and components are flushed (OnDisable, OnDestroy),
//      systems' end-of-frame work (the preference store commits), then a requested scene load.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Asset.h"
#include "platform/ComponentPool.h"
#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/TypeInfo.h"

class GameObject;
class Component;
class Transform;
class Object;
class Template;
class World;
struct WorldImpl;

/// A subsystem driven by the frame loop (physics, navigation, audio, the store...).
class System {
 public:
  virtual ~System() = default;
  /// Step 1 of the frame, after time advanced (input sampling).
  virtual void BeginFrame() {}
  /// Step 2 of the frame with the scaled frame time.
  virtual void FixedStep(float /*scaledDelta*/) {}
  /// Step 5 of the frame.
  virtual void LateUpdate(float /*scaledDelta*/) {}
  /// Step 8 of the frame, after destroyed objects are flushed.
  virtual void EndFrame() {}
  /// At safe points: before a scene load, at the end of the frame that paused (time scale set
  /// to 0), and when the application quits.
  virtual void SafePoint() {}
};

/// The current frame's times, kept where per-frame code reads them without a call.
struct FrameTimes {
  static inline float deltaTime = 0;
};

/// Builds a scene in code (tests) instead of from a file.
using SceneBuilder = std::function<void(World&)>;

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// The world that gameplay code's static helpers (Time, Random, Find...) talk to.
  static World& Current();
  /// True while a world exists.
  static bool HasCurrent();

  // Objects.
  /// Creates an empty active object at the origin.
  GameObject* CreateObject(std::string_view name);
  /// Spawns a copy of a template at a position and rotation.
  GameObject* Instantiate(const Template& t, Vec3 position, Quat rotation);
  /// Spawns a copy of a template as a child of parent (local placement from the template).
  GameObject* Instantiate(const Template& t, Transform* parent);
  /// Destroys an object and its children at the end of this frame (or after delay seconds of game time).
  void Destroy(GameObject* object, float delay = 0);
  /// Destroys one component at the end of this frame.
  void Destroy(Component* component);
  /// Marks an object (a root) to survive scene loads.
  void DontDestroyOnLoad(GameObject* object);
  /// The first active object with this name, or with a path "A/B/C"; nullptr if none.
  GameObject* Find(std::string_view nameOrPath) const;
  /// The first active object with this tag, or nullptr.
  GameObject* FindWithTag(std::string_view tag) const;
  /// Every active object with this tag.
  void FindAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const;
  /// Every live object (active or not), in creation order.
  const std::vector<GameObject*>& AllObjects() const;
  /// Every live component of type T (or of a type derived from it) on active objects, in the
  /// order of the object list and then of each object's components.
  template <class T>
  void FindAll(std::vector<T*>& out) const;
  /// Calls f(T&) for every live component of type T (or derived from it) on an active object,
  /// type by type in storage order: the walk for per-frame readers (renderer, sounds). Only
  /// the pools of matching types are visited. f must not create or destroy components.
  /// `everyStored` also visits those on inactive objects and those destroyed this frame.
  template <class T, class F>
  void ForEach(F&& f, bool everyStored = false) const;

  // Scenes.
  /// Registers the file that scene index loads (relative to the assets folder, or absolute).
  void RegisterScene(int index, std::string path);
  /// Registers a scene built in code.
  void RegisterScene(int index, SceneBuilder builder);
  /// Loads a scene at the end of this frame.
  void LoadScene(int index);
  /// Loads a scene now (start-up and tests); throws SceneLoadError on a bad file.
  void LoadSceneNow(int index);
  /// The index of the loaded scene, or -1.
  int ActiveSceneIndex() const;
  /// Loads a scene file's objects into the running scene (all or nothing; throws SceneLoadError).
  std::vector<GameObject*> LoadObjectsFromFile(const std::string& path);
  /// The same for JSON text; `fileName` names it in errors.
  std::vector<GameObject*> LoadObjectsFromText(std::string_view json, const std::string& fileName);
  /// A template by file name (relative to the assets folder), loaded once and cached.
  const Template& GetTemplate(const std::string& name);
  /// The folder scene, template and asset files are read from.
  void SetAssetsFolder(std::string folder);
  const std::string& AssetsFolder() const;

  // Assets.
  /// Registers a named asset of a kind (audio clip, sprite, material...), owned by the world.
  Asset* AddAsset(std::string_view kind, std::unique_ptr<Asset> asset);
  /// A registered asset by kind and name, or nullptr.
  Asset* FindAsset(std::string_view kind, std::string_view name) const;
  /// Registers an asset type T (with a static AssetKind and a Describe) for "assets" sections.
  template <class T>
  void RegisterAssetType() {
    RegisterAssetKind(
        T::AssetKind, [] { return std::unique_ptr<Asset>(new T()); }, TypeInfoOf<T>(),
        [](Asset* a) -> void* { return static_cast<T*>(a); });
  }
  void RegisterAssetKind(std::string kind, std::function<std::unique_ptr<Asset>()> make, const TypeInfo& info,
                         void* (*cast)(Asset*));
  /// Registers a component type so scene files can name it.
  void RegisterComponentType(const TypeInfo& info);
  template <class T>
  void RegisterComponent() { RegisterComponentType(TypeInfoOf<T>()); }
  /// A registered component type by name, or nullptr.
  const TypeInfo* FindComponentType(std::string_view name) const;

  // Frame loop.
  /// Runs one frame with the given unscaled frame time in seconds.
  void Step(float unscaledDelta);
  /// Adds a system (not owned) to the frame loop.
  void AddSystem(System* system);
  void RemoveSystem(System* system);
  /// Asks every system to reach a safe point (store checkpoint and the like).
  void SafePoint();

  // Time.
  float DeltaTime() const;
  float UnscaledDeltaTime() const;
  float TimeScale() const;
  void SetTimeScale(float scale);
  /// Game time: the sum of scaled frame times.
  double GameTime() const;
  /// Seconds of real time since start-up; not affected by the time scale.
  double RealtimeSinceStartup() const;
  /// Replaces the real-time clock (tests and the deterministic driver control it).
  void SetRealtimeClock(std::function<double()> clock);
  long long FrameCount() const;
  int TargetFrameRate() const;
  void SetTargetFrameRate(int fps);

  /// Lockstep jobs: a routine waiting for a background job resumes in the first routine pass
  /// after it started waiting, the pass blocking until the job ends, so a run's frames do not
  /// depend on thread timing (headless deterministic runs). Off: resumes once it has ended.
  /// The jobs must end on their own (downloads have time limits). A wait over a second logs a
  /// warning naming the job. Never for a window: its frames must not wait on the network.
  void SetJobsInLockstep(bool lockstep);

  /// Destroys every object now, with OnDisable and OnDestroy (before tearing down systems).
  void DestroyAllObjects();

  // Diagnostics.
  /// Live objects and components held by the world.
  size_t LiveObjectCount() const;
  size_t LiveComponentCount() const;
  size_t PendingCallCount() const;
  size_t RoutineCount() const;

  WorldImpl& Impl() { return *impl_; }

 private:
  std::unique_ptr<WorldImpl> impl_;
  /// The pools holding components for which isA holds, in pool creation order; `query` is
  /// the query type's number (a pool's type is learnt from its first live component).
  const std::vector<IComponentPool*>& PoolsOf(size_t query, bool (*isA)(Component*)) const;
  /// Calls f(Component&) for every live matching component on an active object.
  template <class T, class F>
  void ForEachMatch(F&& f, bool everyStored) const;
  /// The world's scratch list for FindAll, emptied.
  std::vector<Component*>& FindScratch() const;
  /// Puts components in the order of the object list, then of each object's components.
  void SortInObjectOrder(std::vector<Component*>& found) const;
  template <class T>
  static T* CastTo(Component& c) {
    if constexpr (std::is_base_of_v<Component, T>)
      return static_cast<T*>(&c);
    else
      return dynamic_cast<T*>(&c);
  }
};

/// A number per query type (World::ForEach), from 0 up.
size_t NextQueryId();

/// A scene or template file that could not be loaded; names the file, the object and the field.
class SceneLoadError : public std::runtime_error {
 public:
  explicit SceneLoadError(const std::string& what) : std::runtime_error(what) {}
};

template <class T, class F>
void World::ForEachMatch(F&& f, bool everyStored) const {
  static const size_t query = NextQueryId();
  const std::vector<IComponentPool*>& pools =
      PoolsOf(query, [](Component* c) { return dynamic_cast<T*>(c) != nullptr; });
  using Visitor = std::remove_reference_t<F>;
  // By index: a nested query may grow the list.
  for (size_t i = 0; i < pools.size(); ++i) {
    if (everyStored)
      pools[i]->Visit([](void* context, Component& c) { (*static_cast<Visitor*>(context))(c); }, &f);
    else
      pools[i]->Visit(
          [](void* context, Component& c) {
            if (c.gameObject().ActiveInHierarchy() && !c.IsDestroying()) (*static_cast<Visitor*>(context))(c);
          },
          &f);
  }
}

template <class T, class F>
void World::ForEach(F&& f, bool everyStored) const {
  ForEachMatch<T>([&f](Component& c) { f(*CastTo<T>(c)); }, everyStored);
}

template <class T>
void World::FindAll(std::vector<T*>& out) const {
  std::vector<Component*>& found = FindScratch();
  ForEachMatch<T>([&found](Component& c) { found.push_back(&c); }, false);
  SortInObjectOrder(found);
  out.reserve(out.size() + found.size());
  for (Component* c : found) out.push_back(CastTo<T>(*c));
}
