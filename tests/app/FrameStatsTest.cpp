// Frame figures kept in constant memory must still read like the sorted list they replace:
// percentiles within one bucket (1%), the slowest frame exact, frames over budget counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "app/FrameStats.h"

namespace {

// Feeds the same frame times to FrameStats and to a reference worked out from the whole list, then
// compares the count, the slowest frame, the frames over budget and four percentiles. The
// reference truncates q * (n - 1) to an index and lets nth_element put the right value there. It
// reorders its own copy, and the list must not be empty, since size() - 1 would wrap.
double Exact(std::vector<double> v, double q) {
  size_t k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

TEST(FrameStatsTest, ReadsLikeTheSortedFrames) {
  std::mt19937 rng(3);
  std::lognormal_distribution<double> typical(std::log(300.0), 0.6);
  struct Case {
    const char* name;
    std::vector<double> frames;
  };
  std::vector<double> mixed;
  for (int i = 0; i < 20000; ++i) mixed.push_back(typical(rng));
  // With 20005 frames, quantile 0.99 truncates to index 19803, below the five stalls at the top.
  for (double stall : {15000.0, 16700.0, 16800.0, 268000.0, 15e6}) mixed.push_back(stall);
  const std::vector<Case> cases = {
      {"one frame", {42.0}},
      {"equal frames", std::vector<double>(1000, 5.0)},
      {"typical frames with stalls", mixed},
      {"tiny and zero", {0.0, 0.01, 0.2, 3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameStats stats;
    for (double f : c.frames) stats.Add(f);
    EXPECT_EQ(stats.Count(), c.frames.size());
    EXPECT_DOUBLE_EQ(stats.Slowest(), *std::max_element(c.frames.begin(), c.frames.end()));
    EXPECT_EQ(stats.OverBudget(),
              static_cast<uint64_t>(std::count_if(c.frames.begin(), c.frames.end(),
                                                  [](double f) { return f > FrameStats::kFrameBudgetMicros; })));
    for (double q : {0.0, 0.5, 0.99, 1.0}) {
      const double exact = Exact(c.frames, q);
      // 42.0 allows 0.462 either way; for values under about 9 the fixed 0.1 takes over, as a
      // share of zero would allow nothing.
      EXPECT_NEAR(stats.Percentile(q), exact, std::max(exact * 0.011, 0.1)) << "quantile " << q;
    }
  }
  EXPECT_EQ(FrameStats().Percentile(0.5), 0.0);
}

}  // namespace
