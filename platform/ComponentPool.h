#pragma once
// Components of one concrete type live together in chunks of a pool, so the per-frame pass
// walks memory in order and calls Update without a virtual call. Addresses are stable:
// a chunk never moves once allocated.

#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/Component.h"
#include "platform/TypeInfo.h"

class World;

/// Type-erased face of a component pool.
class IComponentPool {
 public:
  virtual ~IComponentPool() = default;
  /// Constructs a component in the pool.
  virtual Component* Create() = 0;
  /// Destroys a component that Create made.
  virtual void Free(Component* c) = 0;
  /// Calls Update on every component whose Update may run this frame.
  virtual void RunUpdate() = 0;
  /// True when the type declares its own Update.
  virtual bool HasUpdate() const = 0;
  /// Number of live components.
  virtual size_t Count() const = 0;
  /// Calls visit(context, c) for every live component in pool order (visit must not create
  /// or free components of this type).
  virtual void Visit(void (*visit)(void* context, Component& c), void* context) = 0;
  /// Some live component (to learn what the pool's type is), or nullptr when it is empty.
  virtual Component* AnyLive() = 0;
  /// Before field number `field` of c is read from a file: gives it a text or list buffer
  /// kept from a destroyed component, so that the read reuses its storage.
  virtual void LendBuffer(size_t field, Component* c) = 0;
};

/// Reports an exception that escaped a hook (logs it with object, component and hook).
void ReportHookError(Component& c, const char* hook, std::exception_ptr error) noexcept;

template <class T>
class ComponentPool final : public IComponentPool {
 public:
  static constexpr size_t kChunkSize = 256;
  static constexpr bool kHasUpdate = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;

  ComponentPool() {
    const TypeInfo& info = TypeInfoOf<T>();
    for (size_t i = 0; i < info.fields.size(); ++i)
      if (info.fields[i].makeBuffers) {
        buffers_.resize(info.fields.size());
        buffers_[i] = info.fields[i].makeBuffers();
      }
  }

  ~ComponentPool() override {
    for (auto& chunk : chunks_)
      for (size_t i = 0; i < kChunkSize; ++i)
        if (chunk->used[i]) chunk->At(i)->~T();
  }

  Component* Create() override {
    if (free_.empty()) Grow();
    auto [chunk, index] = free_.back();
    free_.pop_back();
    T* t = new (chunks_[chunk]->At(index)) T();
    chunks_[chunk]->used[index] = true;
    if (index >= chunks_[chunk]->highWater) chunks_[chunk]->highWater = index + 1;
    ++count_;
    return t;
  }

  void Free(Component* c) override {
    T* t = static_cast<T*>(c);
    for (size_t ci = 0; ci < chunks_.size(); ++ci) {
      Chunk& chunk = *chunks_[ci];
      auto* base = reinterpret_cast<unsigned char*>(chunk.storage);
      auto* p = reinterpret_cast<unsigned char*>(t);
      if (p >= base && p < base + sizeof(chunk.storage)) {
        size_t index = static_cast<size_t>(p - base) / sizeof(T);
        for (auto& b : buffers_)
          if (b) b->Keep(static_cast<Component*>(t));
        t->~T();
        chunk.used[index] = false;
        free_.push_back({ci, index});
        --count_;
        return;
      }
    }
  }

  void RunUpdate() override {
    if constexpr (kHasUpdate) {
      // Chunks may be added while iterating (components created in Update); index, don't iterate.
      for (size_t ci = 0; ci < chunks_.size(); ++ci) {
        Chunk& chunk = *chunks_[ci];
        const size_t n = chunk.highWater;
        for (size_t i = 0; i < n; ++i) {
          if (!chunk.used[i]) continue;
          T* t = chunk.At(i);
          if (!t->runsUpdate_) continue;
          try {
            t->T::Update();
          } catch (...) {
            ReportHookError(*t, "Update", std::current_exception());
          }
        }
      }
    }
  }

  bool HasUpdate() const override { return kHasUpdate; }
  size_t Count() const override { return count_; }

  void Visit(void (*visit)(void*, Component&), void* context) override {
    for (size_t ci = 0; ci < chunks_.size(); ++ci) {
      Chunk& chunk = *chunks_[ci];
      for (size_t i = 0; i < chunk.highWater; ++i)
        if (chunk.used[i]) visit(context, *chunk.At(i));
    }
  }

  Component* AnyLive() override {
    if (count_ == 0) return nullptr;
    for (auto& chunk : chunks_)
      for (size_t i = 0; i < chunk->highWater; ++i)
        if (chunk->used[i]) return chunk->At(i);
    return nullptr;
  }

  void LendBuffer(size_t field, Component* c) override {
    if (field < buffers_.size() && buffers_[field]) buffers_[field]->Lend(c);
  }

  /// Calls f(T&) for every live component in pool order (readers such as a renderer; f must
  /// not create or free components of this type).
  template <class F>
  void ForEach(F&& f) {
    for (auto& chunk : chunks_)
      for (size_t i = 0; i < chunk->highWater; ++i)
        if (chunk->used[i]) f(*chunk->At(i));
  }

 private:
  struct Chunk {
    alignas(T) unsigned char storage[sizeof(T) * kChunkSize];
    bool used[kChunkSize] = {};
    size_t highWater = 0;
    T* At(size_t i) { return std::launder(reinterpret_cast<T*>(storage + i * sizeof(T))); }
  };

  void Grow() {
    chunks_.push_back(std::make_unique<Chunk>());
    size_t ci = chunks_.size() - 1;
    free_.reserve(free_.size() + kChunkSize);
    // Hand out low slots first so a fresh chunk fills in address order.
    for (size_t i = kChunkSize; i-- > 0;) free_.push_back({ci, i});
  }

  struct FreeSlot {
    size_t chunk;
    size_t index;
  };
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<FreeSlot> free_;
  size_t count_ = 0;
  std::vector<std::unique_ptr<FieldBuffers>> buffers_;  // by field number; empty when no field keeps one
};

template <class T>
std::unique_ptr<IComponentPool> MakeComponentPool() {
  return std::make_unique<ComponentPool<T>>();
}
