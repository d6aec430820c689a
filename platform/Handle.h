#pragma once
// Generation-checked weak handles. Every scene object and component owns a slot in one
// process-wide table; destroying the target bumps the slot's generation, so every handle
// to it reads as empty from then on. Dereferencing an empty handle throws EmptyHandleError,
// which the runtime catches around every hook.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

/// Thrown when an empty or destroyed handle is dereferenced.
class EmptyHandleError : public std::logic_error {
 public:
  explicit EmptyHandleError(const std::string& what) : std::logic_error(what) {}
};

/// Base of everything a handle can point at (scene objects, transforms, components).
class Object {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  /// Slot index in the handle table (never 0 for a live object).
  uint32_t HandleIndex() const { return handleIndex_; }
  /// Generation of the slot when this object took it.
  uint32_t HandleGeneration() const { return handleGeneration_; }

 private:
  uint32_t handleIndex_;
  uint32_t handleGeneration_;
};

/// One slot of the handle table.
struct HandleSlot {
  Object* object = nullptr;
  uint32_t generation = 1;
};

/// The process-wide slot table behind handles.
class HandleTable {
 public:
  using Slot = HandleSlot;
  /// The object in slot index when its generation still matches, else nullptr.
  static Object* Resolve(uint32_t index, uint32_t generation) {
    const auto& s = slots_;
    if (index == 0 || index >= s.size()) return nullptr;
    const Slot& slot = s[index];
    return slot.generation == generation ? slot.object : nullptr;
  }
  /// Number of live objects holding a slot.
  static size_t LiveCount() { return live_; }

 private:
  friend class Object;
  static uint32_t Acquire(Object* object, uint32_t& generation);
  static void Release(uint32_t index);
  static inline std::vector<Slot> slots_ = std::vector<Slot>(1);
  static inline std::vector<uint32_t> free_;
  static inline size_t live_ = 0;
};

[[noreturn]] void ThrowEmptyHandle(const std::type_info& type);

/// A weak reference to an Object subtype; reads as empty once the target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  /// Takes a handle to p (empty for nullptr).
  Ref(T* p) {
    if (p) {
      index_ = p->HandleIndex();
      generation_ = p->HandleGeneration();
    }
  }
  template <class U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>)
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.Get())) {}

  /// The target, or nullptr when empty or destroyed.
  T* Get() const { return static_cast<T*>(HandleTable::Resolve(index_, generation_)); }
  /// The target; throws EmptyHandleError when empty or destroyed.
  T* operator->() const { return Checked(); }
  T& operator*() const { return *Checked(); }
  /// True while the target is alive.
  explicit operator bool() const { return Get() != nullptr; }
  /// True when both name the same target (or were both made empty).
  bool operator==(const Ref& o) const { return index_ == o.index_ && generation_ == o.generation_; }
  bool operator==(const T* p) const { return Get() == p; }
  void Reset() { index_ = generation_ = 0; }

 private:
  T* Checked() const {
    T* p = Get();
    if (!p) ThrowEmptyHandle(typeid(T));
    return p;
  }
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};
