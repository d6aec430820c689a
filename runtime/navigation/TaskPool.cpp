#include "runtime/navigation/TaskPool.h"

#include <sched.h>

TaskPool::TaskPool(int threads) { threadCount_ = threads > 0 ? threads : AvailableCores(); }

int TaskPool::AvailableCores() {
  // hardware_concurrency counts every core of the machine: a process pinned to one would
  // time-slice that many threads on it.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? static_cast<int>(hw) : 1;
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void TaskPool::Start() {
  // Workers start on first use so a pool that never runs a loop costs no threads.
  for (int i = 1; i < threadCount_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

void TaskPool::RunItems(const std::function<void(int)>& job, int count) {
  for (int i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) {
    try {
      job(i);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
    }
  }
}

void TaskPool::WorkerLoop() {
  long long seen = 0;
  for (;;) {
    const std::function<void(int)>* job;
    int count;
    {
      // The loop is read under the lock: a worker waking after it ended sees no job.
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      job = job_;
      count = count_;
      if (!job) continue;
      ++busyWorkers_;
    }
    RunItems(*job, count);
    {
      std::lock_guard lock(mutex_);
      --busyWorkers_;
    }
    done_.notify_all();
  }
}

void TaskPool::ParallelFor(int count, const std::function<void(int)>& fn) {
  if (count <= 0) return;
  if (threadCount_ == 1 || count == 1) {
    for (int i = 0; i < count; ++i) fn(i);
    return;
  }
  if (workers_.empty()) Start();
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busyWorkers_ == 0; });
    job_ = &fn;
    count_ = count;
    next_.store(0);
    error_ = nullptr;
    ++generation_;
  }
  wake_.notify_all();
  RunItems(fn, count);
  std::exception_ptr error;
  {
    // Every item was claimed once RunItems returns; wait for workers still finishing theirs.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busyWorkers_ == 0; });
    job_ = nullptr;
    error = error_;
  }
  if (error) std::rethrow_exception(error);
}
