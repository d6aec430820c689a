#pragma once
// Waiting routines as C++20 coroutines. A routine is a member function returning Routine that
// co_awaits WaitForSeconds (game time, stands still at time scale 0), NextFrame, or
// WaitForJob (a background job such as a download; resumes on the main thread). Start one
// with Component::StartRoutine; it dies with its component.
//
//   Routine Flash() { hitIcon->SetActive(true); co_await WaitForSeconds(0.15f); ... }

#include <atomic>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

/// Identifies a started routine (for StopRoutine).
struct RoutineId {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool operator==(const RoutineId&) const = default;
};

/// Shared completion state of work running off the main thread.
class JobState {
 public:
  virtual ~JobState() = default;
  /// True once the background work has finished (set by the worker, read by the main thread).
  bool IsDone() const { return done_.load(std::memory_order_acquire); }
  /// Called by the worker when it has finished writing its results.
  void MarkDone() {
    done_.store(true, std::memory_order_release);
    done_.notify_all();
  }
  /// Blocks the calling thread until the work has finished.
  void WaitDone() const { done_.wait(false, std::memory_order_acquire); }
  /// What the work is, for a line about it ("the download of http://...").
  virtual std::string Describe() const { return "a background job"; }

 private:
  std::atomic<bool> done_{false};
};

enum class WaitKind : uint8_t { None, Seconds, NextFrame, Job };

/// Storage of routine frames: a frame freed is kept for the next routine of its size class,
/// so routines started during play (an attack, a flash) do not reach the heap once warm.
/// Per thread; frames larger than the biggest class come from the heap.
void* AllocateRoutineFrame(std::size_t size);
void FreeRoutineFrame(void* frame, std::size_t size) noexcept;

/// The coroutine type of waiting routines.
class Routine {
 public:
  struct promise_type {
    WaitKind waitKind = WaitKind::None;
    double waitSeconds = 0;
    std::shared_ptr<JobState> job;
    std::exception_ptr error;

    static void* operator new(std::size_t size) { return AllocateRoutineFrame(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { FreeRoutineFrame(frame, size); }

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  /// Hands the coroutine over to the scheduler.
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

/// Waits the given seconds of scaled game time.
struct WaitForSeconds {
  double seconds;
  explicit WaitForSeconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().waitKind = WaitKind::Seconds;
    h.promise().waitSeconds = seconds;
  }
  void await_resume() const noexcept {}
};

/// Waits until the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().waitKind = WaitKind::NextFrame; }
  void await_resume() const noexcept {}
};

/// Waits until a background job is done; the routine resumes on the main thread.
struct WaitForJob {
  std::shared_ptr<JobState> job;
  explicit WaitForJob(std::shared_ptr<JobState> j) : job(std::move(j)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept {
    h.promise().waitKind = WaitKind::Job;
    h.promise().job = job;
  }
  void await_resume() const noexcept {}
};
