// The preference store's cost per frame: a money change (two writes and the frame's commit),
// one transaction per write against one per frame, and the worst frame over a long run with
// checkpoints only at safe points. Goals: commit median <= 20 us, p99 <= 50 us, worst frame < 1 ms,
// no heap allocation on the steady write path (counted by the replaced global operator new; SQLite
// allocates through malloc and recycles its page cache, so it is not counted).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "core/SaveKeys.h"
#include "runtime/prefs/SqlitePrefsStore.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class TempStore {
 public:
  explicit TempStore(SqlitePrefsOptions::Sync sync) {
    std::string pattern = (fs::temp_directory_path() / "prefs-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    SqlitePrefsOptions options;
    options.path = (dir_ / "prefs.db").string();
    options.sync = sync;
    store_ = std::make_unique<SqlitePrefsStore>(options);
    // Every key a game writes exists after its first run; the steady path updates existing keys.
    store_->SetInt(SaveKeys::Money, 0);
    store_->SetInt(SaveKeys::Coins, 0);
    store_->SetInt(SaveKeys::Bubbles, 0);
    store_->SafePoint();
  }
  ~TempStore() {
    store_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  SqlitePrefsStore& operator*() { return *store_; }
  SqlitePrefsStore* operator->() { return store_.get(); }

 private:
  fs::path dir_;
  std::unique_ptr<SqlitePrefsStore> store_;
};

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void ReportPercentiles(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = samples.back();
  state.counters["over_1ms"] =
      static_cast<double>(samples.end() - std::upper_bound(samples.begin(), samples.end(), 1000.0));
}

constexpr int kSafePointEvery = 600;  // a scene load or pause every ~10 s at 60 frames per second

// One money change: "Money" and "Coins" are written, then the frame ends. Arg 0: one
// transaction per frame (EndFrame once); arg 1: one transaction per write (EndFrame after each).
// Arg 2 of the pair: 0 synchronous=NORMAL, 1 FULL.
void BM_MoneyChange(benchmark::State& state) {
  const bool perWrite = state.range(0) == 1;
  TempStore store(state.range(1) == 1 ? SqlitePrefsOptions::Sync::Full : SqlitePrefsOptions::Sync::Normal);
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(state.max_iterations));
  int32_t money = 0;
  long long allocations = 0;
  long long frames = 0;
  for (auto _ : state) {
    const long long before = AllocationCount();
    const auto start = Clock::now();
    ++money;
    store->SetInt(SaveKeys::Money, money * 25);
    if (perWrite) store->EndFrame();
    store->SetInt(SaveKeys::Coins, money);
    store->EndFrame();
    const auto elapsed = Clock::now() - start;
    allocations += AllocationCount() - before;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    samples.push_back(Micros(elapsed));
    if (++frames % kSafePointEvery == 0) store->SafePoint();  // not timed: a loading screen
  }
  ReportPercentiles(state, samples);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_MoneyChange)
    ->ArgNames({"per_write", "full_sync"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoneyChange)
    ->ArgNames({"per_write", "full_sync"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Several thousand frames of two writes each, with a checkpoint at a safe point every
// kSafePointEvery frames; the frames and the safe points are timed apart.
void BM_WorstFrame(benchmark::State& state) {
  constexpr int kFrames = 6000;
  for (auto _ : state) {
    TempStore store(SqlitePrefsOptions::Sync::Normal);
    std::vector<double> frames;
    frames.reserve(kFrames);
    double worstSafePoint = 0;
    double total = 0;
    long long allocations = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
      const long long before = AllocationCount();
      const auto start = Clock::now();
      store->SetInt(SaveKeys::Money, frame);
      store->SetInt(SaveKeys::Bubbles, frame + 1);
      store->EndFrame();
      const auto elapsed = Clock::now() - start;
      allocations += AllocationCount() - before;
      frames.push_back(Micros(elapsed));
      total += std::chrono::duration<double>(elapsed).count();
      if (frame % kSafePointEvery == 0) {
        const auto safeStart = Clock::now();
        store->SafePoint();
        worstSafePoint = std::max(worstSafePoint, Micros(Clock::now() - safeStart));
      }
    }
    state.SetIterationTime(total);
    ReportPercentiles(state, frames);
    state.counters["worst_frame_us"] = state.counters["max_us"];
    state.counters["safepoint_max_us"] = worstSafePoint;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / kFrames;
  }
}
BENCHMARK(BM_WorstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
