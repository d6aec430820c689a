#pragma once
// Replaces the global allocation functions to count heap allocations of the whole process,
// and installs a counting allocator for Detour (which calls malloc, not operator new).
// Bullet's allocator is counted by the physics runtime (PhysicsSystem::BackendAllocations).
// Include from exactly one source file of a benchmark executable. With GAME_ALLOC_TRACE set in
// the environment, every allocation made while TraceAllocations(true) is on prints a backtrace
// to standard error (binary and offset per frame, for addr2line); Detour's too. Bullet's are
// found with a debugger: a watchpoint on the physics runtime's counter while tracing is on.

#include <recastnavigation/DetourAlloc.h>

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long long> g_allocations{0};
inline std::atomic<long long> g_detourAllocations{0};

/// Heap allocations made so far by the process through operator new.
inline long long AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
/// Allocations made so far by Detour (navigation queries and the crowd).
inline long long DetourAllocationCount() { return g_detourAllocations.load(std::memory_order_relaxed); }

namespace allocation_counter_detail {
inline std::atomic<bool> tracing{false};
inline thread_local bool inTrace = false;
inline const bool kTraceWanted = std::getenv("GAME_ALLOC_TRACE") != nullptr;
inline void Trace() {
  if (!tracing.load(std::memory_order_relaxed) || inTrace) return;
  inTrace = true;
  void* frames[32];
  const int n = backtrace(frames, 32);
  backtrace_symbols_fd(frames, n, 2);
  if (write(2, "--\n", 3) < 0) {
  }
  inTrace = false;
}
inline void Count() {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  Trace();
}
}  // namespace allocation_counter_detail

/// Turns the backtraces on or off (only when GAME_ALLOC_TRACE is set).
inline void TraceAllocations(bool on) {
  allocation_counter_detail::tracing.store(on && allocation_counter_detail::kTraceWanted, std::memory_order_relaxed);
}

namespace allocation_counter_detail {
inline void* DetourAlloc(size_t size, dtAllocHint) {
  g_detourAllocations.fetch_add(1, std::memory_order_relaxed);
  Trace();
  return std::malloc(size);
}
inline void DetourFree(void* p) { std::free(p); }
// Installed before main, so every navigation mesh the benchmark builds is counted.
inline const bool kDetourCounted = (dtAllocSetCustom(DetourAlloc, DetourFree), true);

inline void* Aligned(std::size_t n, std::align_val_t a) {
  const size_t align = static_cast<size_t>(a);
  return std::aligned_alloc(align, (n + align - 1) / align * align);
}
}  // namespace allocation_counter_detail

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  allocation_counter_detail::Count();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  allocation_counter_detail::Count();
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) {
  allocation_counter_detail::Count();
  if (void* p = allocation_counter_detail::Aligned(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
