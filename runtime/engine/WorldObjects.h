#pragma once
// The world's objects and components: the live list, the pools by type, and what waits to
// start or to be destroyed. Its code (lookups, activation, destruction) is WorldObjects.cpp.

#include <cstddef>
#include <deque>
#include <cstdint>
#include <utility>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ComponentPool.h"
#include "platform/GameObject.h"

struct WorldObjects {
  std::vector<GameObject*> objects;
  std::unordered_map<size_t, std::unique_ptr<IComponentPool>> pools;
  std::vector<IComponentPool*> updatePools;  // pools whose type declares Update, in first-use order
  std::vector<IComponentPool*> poolOrder;    // every pool, in first-use order
  /// What each typed query knows of the pools: by query number, the verdict per pool in
  /// poolOrder (0 not known yet: the pool was empty when asked) and the matching pools.
  struct Query {
    std::vector<signed char> verdicts;
    size_t unknown = 0;
    std::vector<IComponentPool*> matches;
  };
  std::deque<Query> queries;  // a deque: a query walking its matches keeps them while a new query is added
  // Storage kept between frames so that destroying and spawning reuse it.
  std::vector<Ref<Component>> flushComponents;
  std::vector<Ref<GameObject>> flushObjects;
  std::vector<GameObject*> treeScratch, stackScratch;
  int treeDepth = 0;  // TreeWalks in progress
  std::vector<Component*> findScratch;
  std::vector<std::pair<uint64_t, Component*>> sortScratch;
  std::vector<Ref<Component>> pendingStart;
  std::vector<Ref<GameObject>> destroyObjects;
  std::vector<Ref<Component>> destroyComponents;
  size_t liveComponents = 0;
  /// The storage of a destroyed object and the buffers of its lists and name, which the next
  /// object created takes over: spawning and despawning cost the heap nothing once warm.
  struct SpareObject {
    void* storage;
    std::vector<Component*> components;
    std::vector<Transform*> children;
    std::string name;
  };
  static constexpr size_t kSpareComponents = 16, kSpareChildren = 8;
  std::vector<SpareObject> spareObjects;
  size_t objectsMade = 0;  // objects given fresh storage (the most spareObjects can hold)

  WorldObjects() = default;
  WorldObjects(const WorldObjects&) = delete;
  WorldObjects& operator=(const WorldObjects&) = delete;
  ~WorldObjects();
};

/// The lists for one walk over object trees (destroying, committing a load): the world's kept
/// ones, or lists of its own when a hook of an outer walk started this one.
class TreeWalk {
 public:
  explicit TreeWalk(WorldObjects& w)
      : w_(w), tree(w.treeDepth == 0 ? w.treeScratch : ownTree_), stack(w.treeDepth == 0 ? w.stackScratch : ownStack_) {
    ++w_.treeDepth;
    tree.clear();
    stack.clear();
  }
  ~TreeWalk() { --w_.treeDepth; }
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

 private:
  WorldObjects& w_;
  std::vector<GameObject*> ownTree_, ownStack_;

 public:
  std::vector<GameObject*>& tree;
  std::vector<GameObject*>& stack;
};
