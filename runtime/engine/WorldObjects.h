#pragma once
// The world's objects and components: the live list, the pools by type, and what waits to
// start or to be destroyed. Its code (lookups, activation, destruction) is WorldObjects.cpp.

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ComponentPool.h"
#include "platform/GameObject.h"

struct WorldObjects {
  std::vector<GameObject*> objects;
  std::unordered_map<size_t, std::unique_ptr<IComponentPool>> pools;
  std::vector<IComponentPool*> updatePools;  // pools whose type declares Update, in first-use order
  std::vector<Ref<Component>> pendingStart;
  std::vector<Ref<GameObject>> destroyObjects;
  std::vector<Ref<Component>> destroyComponents;
  size_t liveComponents = 0;
};
