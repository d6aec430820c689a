#pragma once
// A small pool of worker threads for data-parallel loops (navigation tiles).

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TaskPool {
 public:
  /// threads: how many threads run a loop, the caller included; 0 means one per core the
  /// process may run on.
  explicit TaskPool(int threads = 0);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  int ThreadCount() const { return threadCount_; }
  /// Cores the calling thread may run on (its affinity mask, so a pinned process counts its own).
  static int AvailableCores();
  /// Runs fn(i) for every i in [0, count) on the pool and the calling thread; returns when
  /// all are done. The first exception thrown by fn is rethrown here.
  void ParallelFor(int count, const std::function<void(int)>& fn);

 private:
  void Start();
  void WorkerLoop();
  void RunItems(const std::function<void(int)>& job, int count);

  int threadCount_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  long long generation_ = 0;
  int busyWorkers_ = 0;
  bool quit_ = false;
  std::atomic<int> next_{0};
  std::exception_ptr error_;
};
