// Scenes and templates: registering and loading scenes (the old one's objects go first),
// committing or discarding loaded objects, instantiating templates, component types by name.
#include <algorithm>

#include "platform/Log.h"
#include "runtime/engine/SceneLoader.h"
#include "runtime/engine/WorldImpl.h"

// Registering an index again replaces what it held, and the variant lets a scene change from a
// file path to a builder.
void World::RegisterScene(int index, std::string path) { impl_->scenes[index] = std::move(path); }
void World::RegisterScene(int index, SceneBuilder builder) { impl_->scenes[index] = std::move(builder); }

// Only notes the request: a later call replaces an earlier one still waiting, and ProcessSceneLoad
// is what reports an unknown index.
void World::LoadScene(int index) { impl_->pendingScene = index; }

void World::LoadSceneNow(int index) {
  // Drops any waiting request, so it can't replace this scene afterwards.
  impl_->pendingScene = -1;
  impl_->ProcessSceneLoad(index);
}

int World::ActiveSceneIndex() const { return impl_->activeScene; }

void WorldImpl::ProcessSceneLoad(int index) {
  auto it = scenes.find(index);
  // Checked before anything is destroyed: an unknown index leaves the current scene running.
  if (it == scenes.end()) {
    Log::Error("scene {} is not registered", index);
    return;
  }
  for (System* s : systems) s->SafePoint();
  // Everything not marked to survive goes, with its hooks, before the new scene is created.
  std::vector<GameObject*> doomed;
  // Only roots are picked, since their children go with them; dontDestroyOnLoad_ is therefore read
  // on roots alone.
  for (GameObject* go : objects)
    if (!go->transform_.parent_ && !go->dontDestroyOnLoad_) doomed.push_back(go);
  for (GameObject* go : doomed) {
    go->destroying_ = true;
    destroyObjects.push_back(go);
  }
  // activeScene still names the old scene while the objects are flushed.
  FlushDestroyed();
  // Pending starts of destroyed components are gone with them (their handles read empty).
  activeScene = index;
  // A std::map iterator stays valid if a hook run by the flush registers another scene.
  if (auto* path = std::get_if<std::string>(&it->second)) {
    self.LoadObjectsFromFile(*path);
  } else {
    std::get<SceneBuilder>(it->second)(self);
  }
}

void WorldImpl::CommitLoaded(std::span<GameObject* const> roots) {
  TreeWalk walk(*this);
  std::vector<GameObject*>& all = walk.tree;
  std::vector<GameObject*>& stack = walk.stack;
  all.clear();
  // Reversed pushes make the walk depth first, in sibling order: root A with children B and C,
  // then root D, comes out as A, B, C, D.
  stack.assign(roots.rbegin(), roots.rend());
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
    // Activation can run code that adds components or deactivates the object, so the size and the
    // active flag are read again on every turn.
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      if (g->activeInHierarchy_) ActivateComponent(c);
    }
  }
}

void WorldImpl::DiscardLoaded(const std::vector<GameObject*>& roots) {
  for (GameObject* g : roots) {
    // A surviving parent must not keep a pointer to a released child, so the link goes first.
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

// Keeps the pointer, so info must outlive the world; a repeated name replaces the earlier entry.
void World::RegisterComponentType(const TypeInfo& info) { impl_->componentTypes[info.name] = &info; }

const TypeInfo* World::FindComponentType(std::string_view name) const {
  auto it = impl_->componentTypes.find(name);
  return it == impl_->componentTypes.end() ? nullptr : it->second;
}
