// Routine frames by size class, reused per thread. Under AddressSanitizer every frame goes to
// the heap so that a use of a destroyed routine is still caught.

#include <new>
#include <vector>

#include "platform/Routine.h"

#if defined(__SANITIZE_ADDRESS__)
#define ROUTINE_FRAMES_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROUTINE_FRAMES_FROM_HEAP 1
#endif
#endif

namespace {

constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 32;  // up to 2 KiB

#ifndef ROUTINE_FRAMES_FROM_HEAP
// Set once the thread's pool is gone (routines destroyed by static destructors at exit).
thread_local bool poolGone = false;

constexpr std::size_t kBatch = 8;  // frames made at once when a class runs out

struct FramePool {
  std::vector<void*> free[kClasses];
  std::size_t made[kClasses] = {};
  ~FramePool() {
    poolGone = true;
    for (auto& list : free)
      for (void* p : list) ::operator delete(p);
  }
};

FramePool* Pool() {
  if (poolGone) return nullptr;
  thread_local FramePool pool;
  return &pool;
}

std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }
#endif

}  // namespace

void* AllocateRoutineFrame(std::size_t size) {
#ifndef ROUTINE_FRAMES_FROM_HEAP
  const std::size_t c = ClassOf(size);
  if (FramePool* pool = Pool(); pool && c < kClasses) {
    auto& list = pool->free[c];
    if (list.empty()) {
      // A few more than asked, and room to take every frame back, so that a routine more
      // than ever before seldom costs the heap and ending one never does.
      list.reserve(pool->made[c] + kBatch);
      for (std::size_t i = 0; i < kBatch; ++i) list.push_back(::operator new((c + 1) * kGranule));
      pool->made[c] += kBatch;
    }
    void* p = list.back();
    list.pop_back();
    return p;
  }
#endif
  return ::operator new(size);
}

void FreeRoutineFrame(void* frame, std::size_t size) noexcept {
#ifndef ROUTINE_FRAMES_FROM_HEAP
  const std::size_t c = ClassOf(size);
  if (FramePool* pool = Pool(); pool && c < kClasses) {
    auto& list = pool->free[c];
    try {
      list.push_back(frame);
      return;
    } catch (...) {
      // No room to keep it: give it back.
    }
    ::operator delete(frame);
    return;
  }
#endif
  (void)size;
  ::operator delete(frame);  // pooled frames are larger than asked: no sized delete
}
