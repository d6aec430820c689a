#pragma once
// Frame costs of a run in constant memory: a histogram of logarithmic buckets (each 1% wide)
// from 0.1 us to 100 s, plus the exact slowest frame and the count of frames over a budget.
// Any number of frames costs the memory of one.

#include <array>
#include <cstdint>

class FrameStats {
 public:
  /// The budget of one frame at 60 frames a second.
  static constexpr double kFrameBudgetMicros = 1e6 / 60.0;

  /// Adds one frame's cost in microseconds (negative or nan counts as 0).
  void Add(double micros);
  /// The cost at quantile q (0..1) within one bucket (1%); 0 with no frames.
  double Percentile(double q) const;
  /// The slowest frame in microseconds (exact); 0 with no frames.
  double Slowest() const { return slowest_; }
  /// Frames that cost more than kFrameBudgetMicros.
  uint64_t OverBudget() const { return overBudget_; }
  uint64_t Count() const { return count_; }

 private:
  static constexpr int kBuckets = 2084;  // log(1e9) / log(1.01): 0.1 us .. 100 s
  static int Bucket(double micros);
  std::array<uint64_t, kBuckets> counts_{};
  uint64_t count_ = 0;
  uint64_t overBudget_ = 0;
  double slowest_ = 0;
  double fastest_ = 0;
};
