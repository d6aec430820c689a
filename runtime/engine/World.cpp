#include "platform/World.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <stdexcept>

#include "platform/Log.h"
#include "runtime/engine/SceneLoader.h"
#include "runtime/engine/WorldImpl.h"

namespace {
World* g_current = nullptr;
constexpr double kTimeEpsilon = 1e-6;  // absorbs float rounding in summed frame times

bool TimerLater(const WorldImpl::Timer& a, const WorldImpl::Timer& b) {
  return a.due > b.due || (a.due == b.due && a.seq > b.seq);
}
bool RoutineLater(const WorldImpl::TimedRoutine& a, const WorldImpl::TimedRoutine& b) {
  return a.due > b.due || (a.due == b.due && a.seq > b.seq);
}
}  // namespace

size_t NextTypeId() {
  static size_t next = 0;
  return ++next;
}

void ReportHookError(Component& c, const char* hook, std::exception_ptr error) noexcept {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  try {
    Log::Error("{} of {} on '{}' failed: {}", hook, c.GetTypeInfo().name, c.gameObject().name, what);
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------------
// World

World::World() : impl_(std::make_unique<WorldImpl>(*this)) {
  auto start = std::chrono::steady_clock::now();
  impl_->clock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  impl_->timers.reserve(1024);
  impl_->timerIncoming.reserve(256);
  impl_->nextFrame.reserve(1024);
  impl_->nextFrameRunning.reserve(1024);
  impl_->timedRoutines.reserve(1024);
  g_current = this;
}

void World::DestroyAllObjects() {
  WorldImpl& w = *impl_;
  // Hooks may create objects while others go; repeat until the world is empty.
  for (int round = 0; round < 16 && !w.objects.empty(); ++round) {
    std::vector<Ref<GameObject>> roots;
    for (GameObject* go : w.objects)
      if (!go->transform().Parent()) roots.push_back(go);
    for (auto& r : roots)
      if (GameObject* go = r.Get()) w.DestroyNow(*go);
  }
  w.destroyObjects.clear();
  w.destroyComponents.clear();
  w.pendingStart.clear();
}

World::~World() {
  WorldImpl& w = *impl_;
  DestroyAllObjects();
  for (auto& r : w.routines)
    if (r.live && r.handle) r.handle.destroy();
  w.routines.clear();
  w.pools.clear();
  if (g_current == this) g_current = nullptr;
}

World& World::Current() {
  if (!g_current) throw std::logic_error("no world exists");
  return *g_current;
}

bool World::HasCurrent() { return g_current != nullptr; }

GameObject* World::CreateObject(std::string_view name) {
  GameObject* go = impl_->NewObject(name);
  impl_->UpdateActiveInHierarchy(*go, true);
  return go;
}

GameObject* WorldImpl::NewObject(std::string_view name, bool loading) {
  auto* go = new GameObject();
  go->loading_ = loading;
  go->name = std::string(name);
  go->world_ = &self;
  go->transform_.gameObject_ = go;
  go->worldIndex_ = objects.size();
  objects.push_back(go);
  return go;
}

void WorldImpl::RemoveFromList(GameObject& go) {
  size_t i = go.worldIndex_;
  assert(i < objects.size() && objects[i] == &go);
  objects[i] = objects.back();
  objects[i]->worldIndex_ = i;
  objects.pop_back();
}

void World::Destroy(GameObject* object, float delay) {
  if (!object) return;
  WorldImpl& w = *impl_;
  if (delay > 0) {
    w.AddTimer({w.gameTime + delay, w.timerSeq++, {}, nullptr, Ref<GameObject>(object), false});
    return;
  }
  if (object->destroying_) return;
  object->destroying_ = true;
  w.destroyObjects.push_back(object);
}

void World::Destroy(Component* component) {
  if (!component || component->destroying_) return;
  component->destroying_ = true;
  impl_->RefreshRunsUpdate(*component);
  impl_->destroyComponents.push_back(component);
}

void World::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  object->transform().Root().gameObject().dontDestroyOnLoad_ = true;
}

static bool PathMatches(const GameObject& go, std::string_view path) {
  // "A/B/C": the object's name is C, its parent's B, and A is a root.
  const Transform* t = &go.transform();
  while (true) {
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (t->gameObject().name != last) return false;
    if (slash == std::string_view::npos) return t->Parent() == nullptr || path == go.name;
    path = path.substr(0, slash);
    t = t->Parent();
    if (!t) return false;
  }
}

GameObject* World::Find(std::string_view nameOrPath) const {
  bool isPath = nameOrPath.find('/') != std::string_view::npos;
  for (GameObject* go : impl_->objects) {
    if (!go->activeInHierarchy_ || go->destroying_) continue;
    if (isPath ? PathMatches(*go, nameOrPath) : go->name == nameOrPath) return go;
  }
  return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
  for (GameObject* go : impl_->objects)
    if (go->activeInHierarchy_ && !go->destroying_ && go->tag == tag) return go;
  return nullptr;
}

void World::FindAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const {
  for (GameObject* go : impl_->objects)
    if (go->activeInHierarchy_ && !go->destroying_ && go->tag == tag) out.push_back(go);
}

const std::vector<GameObject*>& World::AllObjects() const { return impl_->objects; }

void World::CollectComponents(const std::function<void(Component*)>& visit) const {
  for (GameObject* go : impl_->objects)
    if (go->activeInHierarchy_)
      for (Component* c : go->components_)
        if (!c->destroying_) visit(c);
}

// ---------------------------------------------------------------------------------------
// Components and activation

IComponentPool& WorldImpl::PoolFor(const TypeInfo& info) {
  auto it = pools.find(info.id);
  if (it != pools.end()) return *it->second;
  if (!info.makePool) throw std::logic_error("type " + info.name + " is not a component type");
  auto pool = info.makePool();
  IComponentPool& ref = *pool;
  if (ref.HasUpdate()) updatePools.push_back(&ref);
  pools.emplace(info.id, std::move(pool));
  return ref;
}

Component* GameObject::AddComponentOfType(const TypeInfo& info) {
  WorldImpl& w = world_->Impl();
  Component* c = w.PoolFor(info).Create();
  c->gameObject_ = this;
  components_.push_back(c);
  ++w.liveComponents;
  if (activeInHierarchy_) w.ActivateComponent(*c);
  return c;
}

void GameObject::SetLayer(int layer) { layer_ = std::clamp(layer, 0, 31); }

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  world_->Impl().UpdateActiveInHierarchy(*this, true);
}

void GameObject::OnParentChanged() { world_->Impl().UpdateActiveInHierarchy(*this, true); }

GameObject::~GameObject() = default;

void WorldImpl::UpdateActiveInHierarchy(GameObject& go, bool runHooks) {
  Transform* parent = go.transform_.Parent();
  bool parentActive = parent ? parent->gameObject().activeInHierarchy_ : true;
  bool now = go.activeSelf_ && parentActive && !go.loading_;
  if (now != go.activeInHierarchy_) {
    go.activeInHierarchy_ = now;
    if (runHooks) {
      // Index loops: hooks may add components or children.
      for (size_t i = 0; i < go.components_.size(); ++i) {
        Component& c = *go.components_[i];
        if (now)
          ActivateComponent(c);
        else
          DeactivateComponent(c);
        if (go.activeInHierarchy_ != now) return;  // a hook flipped the state again; it has been handled
      }
    }
  }
  for (size_t i = 0; i < go.transform_.children_.size(); ++i)
    UpdateActiveInHierarchy(go.transform_.children_[i]->gameObject(), runHooks);
}

void WorldImpl::ActivateComponent(Component& c) {
  if (c.destroying_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    SafeHook(c, "Awake", [&] { c.Awake(); });
  }
  if (c.enabled_ && c.gameObject_->activeInHierarchy_ && !c.onEnableCalled_ && !c.destroying_) {
    c.onEnableCalled_ = true;
    SafeHook(c, "OnEnable", [&] { c.OnEnable(); });
    QueueStart(c);
  }
  RefreshRunsUpdate(c);
}

void WorldImpl::DeactivateComponent(Component& c) {
  if (c.onEnableCalled_) {
    c.onEnableCalled_ = false;
    SafeHook(c, "OnDisable", [&] { c.OnDisable(); });
  }
  RefreshRunsUpdate(c);
}

void WorldImpl::RefreshRunsUpdate(Component& c) {
  c.runsUpdate_ = c.enabled_ && c.started_ && !c.destroying_ && c.gameObject_->activeInHierarchy_;
}

void WorldImpl::QueueStart(Component& c) {
  if (c.started_ || c.startQueued_) return;
  c.startQueued_ = true;
  pendingStart.push_back(&c);
}

void WorldImpl::RunStartPass() {
  // Components created or enabled by a Start are started in the same pass.
  for (size_t i = 0; i < pendingStart.size(); ++i) {
    Component* c = pendingStart[i].Get();
    if (!c) continue;
    c->startQueued_ = false;
    if (c->started_ || c->destroying_ || !c->IsActiveAndEnabled()) continue;
    c->started_ = true;
    SafeHook(*c, "Start", [&] { c->Start(); });
    RefreshRunsUpdate(*c);
  }
  pendingStart.clear();
}

Transform& Component::transform() const { return gameObject_->transform(); }

void Component::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  WorldImpl& w = gameObject_->world().Impl();
  if (!gameObject_->activeInHierarchy_) return;
  if (value)
    w.ActivateComponent(*this);
  else
    w.DeactivateComponent(*this);
}

bool Component::IsActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy_; }

Component::~Component() = default;

// ---------------------------------------------------------------------------------------
// Scheduled calls

void Component::Invoke(std::string_view method, float delay) {
  const MethodInfo* m = GetTypeInfo().FindMethod(method);
  if (!m) {
    Log::Error("Invoke: {} has no method '{}' that can be called by name", GetTypeInfo().name, method);
    return;
  }
  WorldImpl& w = gameObject_->world().Impl();
  w.AddTimer({w.gameTime + std::max(0.0f, delay), w.timerSeq++, Ref<Component>(this), m, {}, false});
}

void WorldImpl::AddTimer(Timer t) {
  if (inTimerPass) {
    timerIncoming.push_back(std::move(t));
    return;
  }
  timers.push_back(std::move(t));
  std::push_heap(timers.begin(), timers.end(), TimerLater);
}

void Component::CancelInvoke(std::string_view method) {
  WorldImpl& w = gameObject_->world().Impl();
  for (auto* list : {&w.timers, &w.timerIncoming})
    for (auto& t : *list)
      if (t.method && t.method->name == method && t.owner.Get() == this) t.cancelled = true;
}

bool Component::IsInvoking(std::string_view method) const {
  const WorldImpl& w = gameObject_->world().Impl();
  for (const auto* list : {&w.timers, &w.timerIncoming})
    for (const auto& t : *list)
      if (!t.cancelled && t.method && t.method->name == method && t.owner.Get() == this) return true;
  return false;
}

bool Component::CallMethod(std::string_view method, const MethodArg& arg) {
  const MethodInfo* m = GetTypeInfo().FindMethod(method);
  if (!m) {
    Log::Warning("{} has no method '{}'", GetTypeInfo().name, method);
    return false;
  }
  SafeHook(*this, m->name.c_str(), [&] { m->invoke(*this, arg); });
  return true;
}

void WorldImpl::RunTimers() {
  const double now = gameTime + kTimeEpsilon;
  inTimerPass = true;
  while (!timers.empty() && timers.front().due <= now) {
    std::pop_heap(timers.begin(), timers.end(), TimerLater);
    Timer t = std::move(timers.back());
    timers.pop_back();
    if (t.cancelled) continue;
    if (!t.method) {
      if (GameObject* go = t.target.Get()) self.Destroy(go);
      continue;
    }
    Component* c = t.owner.Get();
    if (!c || c->destroying_) continue;  // a scheduled call dies with its component
    SafeHook(*c, t.method->name.c_str(), [&] { t.method->invoke(*c, MethodArg{}); });
  }
  inTimerPass = false;
  for (auto& t : timerIncoming) {
    timers.push_back(std::move(t));
    std::push_heap(timers.begin(), timers.end(), TimerLater);
  }
  timerIncoming.clear();
}

// ---------------------------------------------------------------------------------------
// Routines

RoutineId Component::StartRoutine(Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  WorldImpl& w = gameObject_->world().Impl();
  uint32_t index;
  if (!w.freeRoutines.empty()) {
    index = w.freeRoutines.back();
    w.freeRoutines.pop_back();
  } else {
    index = static_cast<uint32_t>(w.routines.size());
    w.routines.emplace_back();
  }
  auto& rec = w.routines[index];
  rec.handle = h;
  rec.owner = this;
  rec.live = true;
  ++routineCount_;
  ++w.liveRoutines;
  RoutineId id{index, rec.generation};
  // Like the engines this imitates, the routine runs up to its first wait at once.
  w.ResumeRoutine(id);
  return id;
}

void Component::StopRoutine(RoutineId id) {
  WorldImpl& w = gameObject_->world().Impl();
  if (id.index == 0 || id.index >= w.routines.size()) return;
  auto& rec = w.routines[id.index];
  if (rec.live && rec.generation == id.generation && rec.owner == this) w.FreeRoutine(id.index);
}

void Component::StopAllRoutines() { gameObject_->world().Impl().StopRoutinesOf(*this); }

void WorldImpl::StopRoutinesOf(Component& c) {
  if (c.routineCount_ == 0) return;
  for (uint32_t i = 1; i < routines.size() && c.routineCount_ > 0; ++i)
    if (routines[i].live && routines[i].owner == &c) FreeRoutine(i);
}

void WorldImpl::FreeRoutine(uint32_t index) {
  auto& rec = routines[index];
  if (!rec.live) return;
  if (index == runningRoutine) {
    // A routine stopping itself (or stopped by code it called) cannot be destroyed while its
    // frame runs; it goes when it reaches its next wait.
    rec.stopPending = true;
    return;
  }
  Routine::Handle h = rec.handle;
  rec.live = false;
  rec.stopPending = false;
  rec.handle = {};
  if (rec.owner) --rec.owner->routineCount_;
  rec.owner = nullptr;
  if (++rec.generation == 0) rec.generation = 1;
  freeRoutines.push_back(index);
  --liveRoutines;
  if (h) h.destroy();
}

void WorldImpl::ResumeRoutine(RoutineId id) {
  if (id.index >= routines.size()) return;
  auto& rec0 = routines[id.index];
  if (!rec0.live || rec0.generation != id.generation) return;
  Component* owner = rec0.owner;
  Routine::Handle h = rec0.handle;
  auto& p = h.promise();
  p.waitKind = WaitKind::None;
  if (p.job) p.job.reset();
  const uint32_t outer = runningRoutine;
  runningRoutine = id.index;
  h.resume();  // may start or stop other routines (the routine table may grow)
  runningRoutine = outer;
  auto& rec = routines[id.index];
  if (!rec.live || rec.generation != id.generation) return;
  if (rec.stopPending) {
    rec.stopPending = false;
    FreeRoutine(id.index);
    return;
  }
  if (p.error) [[unlikely]] {
    std::exception_ptr e = p.error;
    p.error = nullptr;
    ReportHookError(*owner, "routine", e);
    FreeRoutine(id.index);
    return;
  }
  if (h.done()) {
    FreeRoutine(id.index);
    return;
  }
  if (p.waitKind == WaitKind::NextFrame) [[likely]]
    WaitNextFrame(id);
  else
    EnqueueRoutine(id);
}

void WorldImpl::EnqueueRoutine(RoutineId id) {
  auto& p = routines[id.index].handle.promise();
  switch (p.waitKind) {
    case WaitKind::Seconds:
      timedRoutines.push_back({gameTime + std::max(0.0, p.waitSeconds), routineSeq++, id});
      std::push_heap(timedRoutines.begin(), timedRoutines.end(), RoutineLater);
      break;
    case WaitKind::Job:
      jobWaits.push_back(id);
      break;
    case WaitKind::NextFrame:
    case WaitKind::None:
      WaitNextFrame(id);
      break;
  }
}

void WorldImpl::RunRoutines() {
  auto valid = [&](RoutineId id) {
    return id.index < routines.size() && routines[id.index].live && routines[id.index].generation == id.generation;
  };
  auto paused = [&](RoutineId id) { return !routines[id.index].owner->gameObject_->activeInHierarchy_; };

  // Frame waits: those that wait again go to the next frame's list, and so do those that
  // began waiting in this very frame (a routine started by a hook, a contact or a scheduled
  // call this frame), so that "next frame" always means a later frame.
  nextFrameRunning.swap(nextFrame);
  for (const FrameWait& f : nextFrameRunning) {
    if (!valid(f.id)) continue;
    if (f.frame >= frameCount || paused(f.id))
      nextFrame.push_back(f);
    else
      ResumeRoutine(f.id);
  }
  nextFrameRunning.clear();

  // Timed waits due by now; ones that start waiting during this pass wait for the next frame.
  const uint64_t barrier = routineSeq;
  const double now = gameTime + kTimeEpsilon;
  while (!timedRoutines.empty() && timedRoutines.front().due <= now) {
    std::pop_heap(timedRoutines.begin(), timedRoutines.end(), RoutineLater);
    TimedRoutine t = timedRoutines.back();
    timedRoutines.pop_back();
    if (!valid(t.id)) continue;
    if (t.seq >= barrier || paused(t.id)) {
      timedStash.push_back(t);
      continue;
    }
    ResumeRoutine(t.id);
  }
  for (auto& t : timedStash) {
    timedRoutines.push_back(t);
    std::push_heap(timedRoutines.begin(), timedRoutines.end(), RoutineLater);
  }
  timedStash.clear();

  // Background jobs.
  if (!jobWaits.empty()) {
    jobWaitsRunning.swap(jobWaits);
    for (RoutineId id : jobWaitsRunning) {
      if (!valid(id)) continue;
      auto& p = routines[id.index].handle.promise();
      if (jobsInLockstep && p.job && !paused(id)) p.job->WaitDone();
      if (p.job && p.job->IsDone() && !paused(id))
        ResumeRoutine(id);
      else
        jobWaits.push_back(id);
    }
    jobWaitsRunning.clear();
  }
}

// ---------------------------------------------------------------------------------------
// Destruction

void WorldImpl::FlushDestroyed() {
  // OnDestroy may destroy more; loop until nothing is pending.
  for (int round = 0; round < 64 && (!destroyObjects.empty() || !destroyComponents.empty()); ++round) {
    std::vector<Ref<Component>> comps;
    comps.swap(destroyComponents);
    for (auto& r : comps)
      if (Component* c = r.Get()) DestroyComponentNow(*c);
    std::vector<Ref<GameObject>> objs;
    objs.swap(destroyObjects);
    for (auto& r : objs)
      if (GameObject* go = r.Get()) DestroyNow(*go);
  }
}

void WorldImpl::DestroyComponentNow(Component& c) {
  GameObject& go = *c.gameObject_;
  c.destroying_ = true;
  DeactivateComponent(c);
  if (c.awoken_) SafeHook(c, "OnDestroy", [&] { c.OnDestroy(); });
  StopRoutinesOf(c);
  auto& v = go.components_;
  v.erase(std::remove(v.begin(), v.end(), &c), v.end());
  --liveComponents;
  PoolFor(c.GetTypeInfo()).Free(&c);
}

void WorldImpl::DestroyNow(GameObject& go) {
  // Disable the whole tree first (children see a consistent world in OnDisable), then
  // OnDestroy every component, then free.
  go.destroying_ = true;
  std::vector<GameObject*> tree;
  std::vector<GameObject*> stack{&go};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    g->destroying_ = true;
    tree.push_back(g);
    for (Transform* ch : g->transform_.children_) stack.push_back(&ch->gameObject());
  }
  for (GameObject* g : tree)
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      c.destroying_ = true;
      DeactivateComponent(c);
    }
  for (GameObject* g : tree)
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      if (c.awoken_) SafeHook(c, "OnDestroy", [&] { c.OnDestroy(); });
    }
  if (Transform* parent = go.transform_.parent_) {
    auto& c = parent->children_;
    c.erase(std::remove(c.begin(), c.end(), &go.transform_), c.end());
    go.transform_.parent_ = nullptr;
  }
  ReleaseObjectTree(go);
}

void WorldImpl::ReleaseObjectTree(GameObject& go) {
  for (Transform* ch : go.transform_.children_) {
    ch->parent_ = nullptr;
    ReleaseObjectTree(ch->gameObject());
  }
  go.transform_.children_.clear();
  for (Component* c : go.components_) {
    StopRoutinesOf(*c);
    --liveComponents;
    PoolFor(c->GetTypeInfo()).Free(c);
  }
  go.components_.clear();
  RemoveFromList(go);
  delete &go;
}

// ---------------------------------------------------------------------------------------
// Frame loop

void World::Step(float unscaledDelta) {
  WorldImpl& w = *impl_;
  w.unscaledDeltaTime = unscaledDelta;
  w.deltaTime = unscaledDelta * w.timeScale;
  w.gameTime += w.deltaTime;
  FrameTimes::deltaTime = w.deltaTime;

  for (System* s : w.systems) s->BeginFrame();
  // What was created since the last Update pass starts before physics can touch it: a contact
  // in the fixed step may call into it (a tornado damaging a just-spawned enemy).
  w.RunStartPass();
  for (System* s : w.systems) s->FixedStep(w.deltaTime);
  w.RunStartPass();  // created by contact callbacks
  for (size_t i = 0; i < w.updatePools.size(); ++i) w.updatePools[i]->RunUpdate();
  for (System* s : w.systems) s->LateUpdate(w.deltaTime);
  w.RunTimers();
  w.RunRoutines();
  w.FlushDestroyed();
  for (System* s : w.systems) s->EndFrame();
  if (w.safePointRequested && w.pendingScene < 0) {
    w.safePointRequested = false;
    for (System* s : w.systems) s->SafePoint();
  }
  if (w.pendingScene >= 0) {
    int index = w.pendingScene;
    w.pendingScene = -1;
    w.ProcessSceneLoad(index);
  }
  ++w.frameCount;
}

void World::AddSystem(System* system) {
  if (std::find(impl_->systems.begin(), impl_->systems.end(), system) == impl_->systems.end())
    impl_->systems.push_back(system);
}

void World::RemoveSystem(System* system) {
  auto& v = impl_->systems;
  v.erase(std::remove(v.begin(), v.end(), system), v.end());
}

void World::SafePoint() {
  for (System* s : impl_->systems) s->SafePoint();
}

float World::DeltaTime() const { return impl_->deltaTime; }
float World::UnscaledDeltaTime() const { return impl_->unscaledDeltaTime; }
float World::TimeScale() const { return impl_->timeScale; }
void World::SetTimeScale(float scale) {
  scale = std::max(0.0f, scale);
  // Pausing is a safe point: the store may checkpoint while nothing moves.
  if (scale == 0 && impl_->timeScale > 0) impl_->safePointRequested = true;
  impl_->timeScale = scale;
}
double World::GameTime() const { return impl_->gameTime; }
double World::RealtimeSinceStartup() const { return impl_->clock(); }
void World::SetRealtimeClock(std::function<double()> clock) { impl_->clock = std::move(clock); }
long long World::FrameCount() const { return impl_->frameCount; }
int World::TargetFrameRate() const { return impl_->targetFrameRate; }
void World::SetTargetFrameRate(int fps) { impl_->targetFrameRate = fps; }

size_t World::LiveObjectCount() const { return impl_->objects.size(); }
size_t World::LiveComponentCount() const { return impl_->liveComponents; }
size_t World::PendingCallCount() const {
  size_t n = 0;
  for (const auto* list : {&impl_->timers, &impl_->timerIncoming})
    for (const auto& t : *list)
      if (!t.cancelled && t.method) ++n;
  return n;
}
size_t World::RoutineCount() const { return impl_->liveRoutines; }
void World::SetJobsInLockstep(bool lockstep) { impl_->jobsInLockstep = lockstep; }

// ---------------------------------------------------------------------------------------
// Scenes

void World::RegisterScene(int index, std::string path) { impl_->scenes[index] = std::move(path); }
void World::RegisterScene(int index, SceneBuilder builder) { impl_->scenes[index] = std::move(builder); }

void World::LoadScene(int index) { impl_->pendingScene = index; }

void World::LoadSceneNow(int index) {
  impl_->pendingScene = -1;
  impl_->ProcessSceneLoad(index);
}

int World::ActiveSceneIndex() const { return impl_->activeScene; }

void WorldImpl::ProcessSceneLoad(int index) {
  auto it = scenes.find(index);
  if (it == scenes.end()) {
    Log::Error("scene {} is not registered", index);
    return;
  }
  for (System* s : systems) s->SafePoint();
  // Everything not marked to survive goes, with its hooks, before the new scene is created.
  std::vector<GameObject*> doomed;
  for (GameObject* go : objects)
    if (!go->transform_.parent_ && !go->dontDestroyOnLoad_) doomed.push_back(go);
  for (GameObject* go : doomed) {
    go->destroying_ = true;
    destroyObjects.push_back(go);
  }
  FlushDestroyed();
  // Pending starts of destroyed components are gone with them (their handles read empty).
  activeScene = index;
  if (auto* path = std::get_if<std::string>(&it->second)) {
    self.LoadObjectsFromFile(*path);
  } else {
    std::get<SceneBuilder>(it->second)(self);
  }
}

void WorldImpl::CommitLoaded(const std::vector<GameObject*>& roots) {
  std::vector<GameObject*> all;
  std::vector<GameObject*> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    all.push_back(g);
    auto& ch = g->transform_.children_;
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
  // Active flags for every loaded object first, so lookups in Awake see the whole scene.
  for (GameObject* g : all) g->loading_ = false;
  for (GameObject* g : roots) UpdateActiveInHierarchy(*g, false);
  for (GameObject* g : all) {
    if (!g->activeInHierarchy_) continue;
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      if (g->activeInHierarchy_) ActivateComponent(c);
    }
  }
}

void WorldImpl::DiscardLoaded(const std::vector<GameObject*>& roots) {
  for (GameObject* g : roots) {
    if (Transform* parent = g->transform_.parent_) {
      auto& c = parent->children_;
      c.erase(std::remove(c.begin(), c.end(), &g->transform_), c.end());
      g->transform_.parent_ = nullptr;
    }
    ReleaseObjectTree(*g);
  }
}

std::vector<GameObject*> World::LoadObjectsFromFile(const std::string& path) {
  return SceneLoader(*this).LoadFile(path);
}

std::vector<GameObject*> World::LoadObjectsFromText(std::string_view json, const std::string& fileName) {
  return SceneLoader(*this).LoadText(json, fileName);
}

GameObject* World::Instantiate(const Template& t, Vec3 position, Quat rotation) {
  return SceneLoader(*this).Instantiate(t, position, rotation, nullptr);
}

GameObject* World::Instantiate(const Template& t, Transform* parent) {
  return SceneLoader(*this).Instantiate(t, {}, {}, parent);
}

const Template& World::GetTemplate(const std::string& name) { return SceneLoader(*this).GetTemplate(name); }

void World::SetAssetsFolder(std::string folder) { impl_->assetsFolder = std::move(folder); }
const std::string& World::AssetsFolder() const { return impl_->assetsFolder; }

Asset* World::AddAsset(std::string_view kind, std::unique_ptr<Asset> asset) {
  auto& byName = impl_->assets[std::string(kind)];
  auto it = byName.find(asset->name);
  if (it != byName.end()) return it->second.get();  // assets are immutable once registered
  Asset* raw = asset.get();
  byName.emplace(asset->name, std::move(asset));
  return raw;
}

Asset* World::FindAsset(std::string_view kind, std::string_view name) const {
  auto k = impl_->assets.find(kind);
  if (k == impl_->assets.end()) return nullptr;
  auto it = k->second.find(name);
  return it == k->second.end() ? nullptr : it->second.get();
}

void World::RegisterAssetKind(std::string kind, std::function<std::unique_ptr<Asset>()> make, const TypeInfo& info,
                              void* (*cast)(Asset*)) {
  impl_->assetKinds[std::move(kind)] = {std::move(make), &info, cast};
}

void World::RegisterComponentType(const TypeInfo& info) { impl_->componentTypes[info.name] = &info; }

const TypeInfo* World::FindComponentType(std::string_view name) const {
  auto it = impl_->componentTypes.find(name);
  return it == impl_->componentTypes.end() ? nullptr : it->second;
}
