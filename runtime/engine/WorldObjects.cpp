// Objects and components: creation, lookups by name, path and tag, activation (Awake,
// OnEnable, OnDisable) and destruction at the end of the frame.
#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "runtime/engine/WorldImpl.h"

#include <sanitizer/asan_interface.h>

// No object lives in spare storage: either none was built there yet or ReleaseObjectTree has
// already run its destructor. So only raw memory is freed, after the poison is lifted from it.
WorldObjects::~WorldObjects() {
  for (SpareObject& s : spareObjects) {
    ASAN_UNPOISON_MEMORY_REGION(s.storage, sizeof(GameObject));
    ::operator delete(s.storage);
  }
}

void World::DestroyAllObjects() {
  WorldImpl& w = *impl_;
  // Hooks may create objects while others go; repeat until the world is empty.
  for (int round = 0; round < 16 && !w.objects.empty(); ++round) {
    // Only roots are collected, because DestroyNow takes the whole tree below each one. They are
    // held as Refs and resolved one at a time, so a root that is gone before its turn is skipped.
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

// The object has no components yet, so no hook runs here. The call works out activeInHierarchy_,
// which AddComponentOfType reads to decide whether a new component wakes at once.
GameObject* World::CreateObject(std::string_view name) {
  GameObject* go = impl_->NewObject(name);
  impl_->UpdateActiveInHierarchy(*go, true);
  return go;
}

// Storage for a few objects at once, with lists big enough for any spawned object, so that a
// population a little larger than ever before seldom costs the heap; and room to keep every
// object made, so that destroying one never does.
static void MakeSpareObjects(WorldObjects& w) {
  constexpr size_t kBatch = 16;
  w.objectsMade += kBatch;
  // Keeps the capacity at or above objectsMade, so the push_back in ReleaseObjectTree never
  // reallocates. The first batch makes 16 objects and reserves 32; the second fits; the third
  // reaches 48 and reserves 96.
  if (w.spareObjects.capacity() < w.objectsMade) w.spareObjects.reserve(2 * w.objectsMade);
  for (size_t i = 0; i < kBatch; ++i) {
    WorldObjects::SpareObject spare{::operator new(sizeof(GameObject)), {}, {}, {}};
    spare.components.reserve(WorldObjects::kSpareComponents);
    spare.children.reserve(WorldObjects::kSpareChildren);
    ASAN_POISON_MEMORY_REGION(spare.storage, sizeof(GameObject));
    w.spareObjects.push_back(std::move(spare));
  }
}

GameObject* WorldImpl::NewObject(std::string_view name, bool loading) {
  if (spareObjects.empty()) MakeSpareObjects(*this);
  // This reference points into spareObjects, so the entry is popped only after its buffers have
  // been moved into the new object.
  SpareObject& spare = spareObjects.back();
  ASAN_UNPOISON_MEMORY_REGION(spare.storage, sizeof(GameObject));
  GameObject* go = new (spare.storage) GameObject();
  // A destroyed object's lists may be smaller than a spawned one needs: grown once per storage.
  if (spare.components.capacity() < kSpareComponents) spare.components.reserve(kSpareComponents);
  if (spare.children.capacity() < kSpareChildren) spare.children.reserve(kSpareChildren);
  go->components_ = std::move(spare.components);
  go->transform_.children_ = std::move(spare.children);
  go->name = std::move(spare.name);
  spareObjects.pop_back();
  // While loading_ is set, UpdateActiveInHierarchy keeps the object inactive, so its components do
  // not wake.
  go->loading_ = loading;
  go->name.assign(name);
  go->world_ = &self;
  go->transform_.gameObject_ = go;
  // worldIndex_ must equal the object's position in objects: RemoveFromList finds the entry by it
  // and SortInObjectOrder sorts by it.
  go->worldIndex_ = objects.size();
  objects.push_back(go);
  return go;
}

// Fills the gap with the last object, so removal takes constant time but does not keep the order.
// Removing B from [A, B, C, D] leaves [A, D, C], with D's worldIndex_ now 1.
void WorldImpl::RemoveFromList(GameObject& go) {
  size_t i = go.worldIndex_;
  assert(i < objects.size() && objects[i] == &go);
  objects[i] = objects.back();
  objects[i]->worldIndex_ = i;
  objects.pop_back();
}

// A positive delay only schedules a timer with no method, and destroying_ stays false until it
// fires, so lookups still find the object meanwhile. Without a delay the object is marked now,
// which makes repeated calls harmless, and is freed later by FlushDestroyed.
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
  // Must follow the change to destroying_, so that runsUpdate_ turns false now and not only when
  // the component is freed.
  impl_->RefreshRunsUpdate(*component);
  impl_->destroyComponents.push_back(component);
}

void World::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  // The mark goes on the root of the tree, however deep the given object sits.
  object->transform().Root().gameObject().dontDestroyOnLoad_ = true;
}

static bool PathMatches(const GameObject& go, std::string_view path) {
  // "A/B/C": the object's name is C, its parent's B, and A is a root.
  const Transform* t = &go.transform();
  // Compares from the end of the path upwards. For "A/B/C" it checks C against the object, then B
  // against its parent, then A against the grandparent, cutting one segment from the path each
  // time.
  while (true) {
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (t->gameObject().name != last) return false;
    // The first segment has been reached, and it has to sit at the top of the tree: "B/C" does not
    // match an object whose full path is "A/B/C".
    if (slash == std::string_view::npos) return t->Parent() == nullptr || path == go.name;
    path = path.substr(0, slash);
    t = t->Parent();
    if (!t) return false;
  }
}

// Scans the live list and returns the first match, skipping inactive objects and those marked for
// destruction. With several matches the result depends on list order, which RemoveFromList can
// change.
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

// Appends to out without clearing it, so the caller decides whether earlier results stay.
void World::FindAllWithTag(std::string_view tag, std::vector<GameObject*>& out) const {
  for (GameObject* go : impl_->objects)
    if (go->activeInHierarchy_ && !go->destroying_ && go->tag == tag) out.push_back(go);
}

const std::vector<GameObject*>& World::AllObjects() const { return impl_->objects; }

// The numbers index World's queries directly, so they are handed out densely from 0. The counter
// is shared by all worlds, which is why PoolsOf may have to grow the list by several entries at
// once.
size_t NextQueryId() {
  static size_t next = 0;
  return next++;
}

// Remembers for each query which pools hold matching components, so isA is asked at most once per
// pool that has a live component. A verdict can be kept because a pool's component type does not
// change.
const std::vector<IComponentPool*>& World::PoolsOf(size_t query, bool (*isA)(Component*)) const {
  WorldImpl& w = *impl_;
  if (query >= w.queries.size()) w.queries.resize(query + 1);
  WorldObjects::Query& q = w.queries[query];
  if (q.unknown == 0 && q.verdicts.size() == w.poolOrder.size()) return q.matches;
  // Pools added since the last call start out unknown. With 3 verdicts, 5 pools and nothing
  // unknown before, unknown becomes 2.
  q.unknown += w.poolOrder.size() - q.verdicts.size();
  q.verdicts.resize(w.poolOrder.size(), 0);
  bool learnt = false;
  for (size_t i = 0; i < q.verdicts.size(); ++i) {
    if (q.verdicts[i] != 0) continue;
    // Every component of a pool has the pool's type, so one tells for all.
    Component* sample = w.poolOrder[i]->AnyLive();
    // An empty pool has nothing to test, so its verdict stays 0 and it is asked again next time.
    // Leaving it out of the matches loses nothing while it is empty.
    if (!sample) continue;
    q.verdicts[i] = isA(sample) ? 1 : -1;
    --q.unknown;
    learnt = true;
  }
  if (learnt) {
    // Rebuilt from the start rather than appended to, so matches follow poolOrder even when an
    // earlier pool's verdict is learnt last.
    q.matches.clear();
    for (size_t i = 0; i < q.verdicts.size(); ++i)
      if (q.verdicts[i] > 0) q.matches.push_back(w.poolOrder[i]);
  }
  return q.matches;
}

// One buffer serves every caller: a result lasts only until the next call, which clears it.
std::vector<Component*>& World::FindScratch() const {
  impl_->findScratch.clear();
  return impl_->findScratch;
}

// Sorts by the object's place in the live list, then by the component's place on its object. The
// keys are worked out once up front, so the list search is not repeated for each comparison.
void World::SortInObjectOrder(std::vector<Component*>& found) const {
  if (found.size() < 2) return;
  auto& keyed = impl_->sortScratch;
  keyed.clear();
  for (Component* c : found) {
    const auto& list = c->gameObject_->components_;
    const size_t slot = static_cast<size_t>(std::find(list.begin(), list.end(), c) - list.begin());
    // The slot takes the low 24 bits and must stay below 2^24 to keep out of the index. Object 2,
    // slot 3 gives 33554435, which sorts before object 3, slot 0 at 50331648.
    keyed.emplace_back((static_cast<uint64_t>(c->gameObject_->worldIndex_) << 24) | slot, c);
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < found.size(); ++i) found[i] = keyed[i].second;
}

// Makes the pool on first use. The map owns it through a unique_ptr, so the raw pointers in
// updatePools and poolOrder stay valid when the map rehashes.
IComponentPool& WorldImpl::PoolFor(const TypeInfo& info) {
  auto it = pools.find(info.id);
  if (it != pools.end()) return *it->second;
  if (!info.makePool) throw std::logic_error("type " + info.name + " is not a component type");
  auto pool = info.makePool();
  IComponentPool& ref = *pool;
  if (ref.HasUpdate()) updatePools.push_back(&ref);
  poolOrder.push_back(&ref);
  pools.emplace(info.id, std::move(pool));
  return ref;
}

// The component is linked to its object before activation, because Awake and OnEnable may run
// inside this call and use that link. Start waits for the next Start pass.
Component* GameObject::AddComponentOfType(const TypeInfo& info) {
  WorldImpl& w = world_->Impl();
  Component* c = w.PoolFor(info).Create();
  c->gameObject_ = this;
  components_.push_back(c);
  ++w.liveComponents;
  if (activeInHierarchy_) w.ActivateComponent(*c);
  return c;
}

// Values out of range go to the nearest end: -3 becomes 0 and 40 becomes 31.
void GameObject::SetLayer(int layer) { layer_ = std::clamp(layer, 0, 31); }

// Under an inactive parent only activeSelf_ changes; the hooks run once the parent becomes active
// too.
void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  world_->Impl().UpdateActiveInHierarchy(*this, true);
}

void GameObject::OnParentChanged() { world_->Impl().UpdateActiveInHierarchy(*this, true); }

GameObject::~GameObject() = default;

void WorldImpl::UpdateActiveInHierarchy(GameObject& go, bool runHooks) {
  Transform* parent = go.transform_.Parent();
  // A root has no parent to hold it back, so its state rests on its own flags.
  bool parentActive = parent ? parent->gameObject().activeInHierarchy_ : true;
  bool now = go.activeSelf_ && parentActive && !go.loading_;
  if (now != go.activeInHierarchy_) {
    // Set before the hooks run, so that they see the new state and the check after each hook can
    // notice a nested change.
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
  // Children are visited even if this object's state stayed the same; each compares its own flags
  // and runs hooks only on a change.
  for (size_t i = 0; i < go.transform_.children_.size(); ++i)
    UpdateActiveInHierarchy(go.transform_.children_[i]->gameObject(), runHooks);
}

void WorldImpl::ActivateComponent(Component& c) {
  if (c.destroying_) return;
  if (!c.awoken_) {
    // Set before the hook, so that an activation nested inside Awake does not run it twice. Awake
    // runs even for a disabled component, as enabled_ is tested only afterwards.
    c.awoken_ = true;
    SafeHook(c, "Awake", [&] { c.Awake(); });
  }
  // Everything is tested again here because Awake may have disabled or destroyed the component, or
  // deactivated its object.
  if (c.enabled_ && c.gameObject_->activeInHierarchy_ && !c.onEnableCalled_ && !c.destroying_) {
    c.onEnableCalled_ = true;
    SafeHook(c, "OnEnable", [&] { c.OnEnable(); });
    QueueStart(c);
  }
  RefreshRunsUpdate(c);
}

// OnDisable runs only to match an earlier OnEnable, so deactivating twice, or a component that was
// never enabled, calls nothing.
void WorldImpl::DeactivateComponent(Component& c) {
  if (c.onEnableCalled_) {
    c.onEnableCalled_ = false;
    SafeHook(c, "OnDisable", [&] { c.OnDisable(); });
  }
  RefreshRunsUpdate(c);
}

// Keeps the combined answer of four conditions in one flag. Code that changes any of them has to
// call this afterwards, or the flag goes stale.
void WorldImpl::RefreshRunsUpdate(Component& c) {
  c.runsUpdate_ = c.enabled_ && c.started_ && !c.destroying_ && c.gameObject_->activeInHierarchy_;
}

// startQueued_ keeps a component from being queued twice. RunStartPass clears it, and a component
// found disabled there is not started but queued again by its next OnEnable.
void WorldImpl::QueueStart(Component& c) {
  if (c.started_ || c.startQueued_) return;
  c.startQueued_ = true;
  pendingStart.push_back(&c);
}

Transform& Component::transform() const { return gameObject_->transform(); }

void Component::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  WorldImpl& w = gameObject_->world().Impl();
  // On an inactive object the new value is only stored; ActivateComponent reads it when the object
  // becomes active.
  if (!gameObject_->activeInHierarchy_) return;
  if (value)
    w.ActivateComponent(*this);
  else
    w.DeactivateComponent(*this);
}

bool Component::IsActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy_; }

Component::~Component() = default;

void WorldImpl::FlushDestroyed() {
  // OnDestroy may destroy more; loop until nothing is pending.
  // The lists swap with kept ones, so both keep their storage from frame to frame.
  for (int round = 0; round < 64 && (!destroyObjects.empty() || !destroyComponents.empty()); ++round) {
    flushComponents.clear();
    // After the swap, a Destroy called from a hook adds to the emptied list and not to the one
    // being walked. Whatever is still queued after 64 rounds waits for the next frame's flush.
    flushComponents.swap(destroyComponents);
    for (auto& r : flushComponents)
      if (Component* c = r.Get()) DestroyComponentNow(*c);
    flushObjects.clear();
    flushObjects.swap(destroyObjects);
    for (auto& r : flushObjects)
      if (GameObject* go = r.Get()) DestroyNow(*go);
  }
  flushComponents.clear();
  flushObjects.clear();
}

void WorldImpl::DestroyComponentNow(Component& c) {
  GameObject& go = *c.gameObject_;
  c.destroying_ = true;
  DeactivateComponent(c);
  // A component that never had Awake gets no OnDestroy either.
  if (c.awoken_) SafeHook(c, "OnDestroy", [&] { c.OnDestroy(); });
  // Comes after OnDestroy, to catch routines started by that hook, and before Free, because
  // routine records hold a plain pointer to their owner.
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
  TreeWalk walk(*this);
  std::vector<GameObject*>& tree = walk.tree;
  std::vector<GameObject*>& stack = walk.stack;
  tree.clear();
  stack.assign(1, &go);
  // Lists each parent before its children and marks them all before any hook runs. The stack takes
  // the last child first: root R with children A and B gives R, B, A.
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
  // The parent outlives this tree, so its child list must drop the entry before the storage is
  // released.
  if (Transform* parent = go.transform_.parent_) {
    auto& c = parent->children_;
    c.erase(std::remove(c.begin(), c.end(), &go.transform_), c.end());
    go.transform_.parent_ = nullptr;
  }
  ReleaseObjectTree(go);
}

// Works from the leaves up and runs no OnDisable or OnDestroy itself; DestroyNow has called them
// before.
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
  // Needs worldIndex_, so it has to come before the destructor.
  RemoveFromList(go);
  // The buffers are moved out before the destructor would free them. The lists were cleared above,
  // which keeps their capacity for NewObject but leaves no old pointers in them.
  SpareObject spare{&go, std::move(go.components_), std::move(go.transform_.children_), std::move(go.name)};
  spare.name.clear();
  go.~GameObject();
  // Under AddressSanitizer a use of the destroyed object is still caught until it is reused.
  ASAN_POISON_MEMORY_REGION(&go, sizeof(GameObject));
  spareObjects.push_back(std::move(spare));
}

// Objects marked for destruction still count until they are released.
size_t World::LiveObjectCount() const { return impl_->objects.size(); }
size_t World::LiveComponentCount() const { return impl_->liveComponents; }
