/*
 * Estimates percentiles of frame times without storing each one. `Add` counts a time in a
 * logarithmic bucket, each about 1% wider than the last, and `Percentile` walks the counts up to
 * the wanted rank. The extremes are kept exactly.
 */
#include "app/FrameStats.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kLowest = 0.1;
const double kLogStep = std::log(1.01);
}  // namespace

int FrameStats::Bucket(double micros) {
  // Written negated so that nan lands in bucket 0 as well.
  if (!(micros > kLowest)) return 0;
  const double b = std::log(micros / kLowest) / kLogStep;
  return b >= kBuckets - 1 ? kBuckets - 1 : static_cast<int>(b);
}

void FrameStats::Add(double micros) {
  if (!(micros > 0)) micros = 0;  // also nan
  ++counts_[static_cast<size_t>(Bucket(micros))];
  if (count_ == 0 || micros < fastest_) fastest_ = micros;
  ++count_;
  slowest_ = std::max(slowest_, micros);
  if (micros > kFrameBudgetMicros) ++overBudget_;
}

double FrameStats::Percentile(double q) const {
  if (count_ == 0) return 0;
  q = std::clamp(q, 0.0, 1.0);
  // The same rank a sorted list would be read at.
  const uint64_t rank = static_cast<uint64_t>(q * static_cast<double>(count_ - 1));
  // The end ranks return measured values, not bucket estimates. With four samples, q = 0.5 gives
  // rank 1.
  if (rank == 0) return fastest_;
  if (rank == count_ - 1) return slowest_;
  uint64_t seen = 0;
  for (int b = 0; b < kBuckets; ++b) {
    seen += counts_[static_cast<size_t>(b)];
    if (seen > rank) {
      // The bucket's geometric middle, never outside what was measured.
      const double middle = kLowest * std::exp((b + 0.5) * kLogStep);
      return std::clamp(middle, fastest_, slowest_);
    }
  }
  return slowest_;
}
