#pragma once
// Arithmetic of stored counters: a counter at its limit stays there instead of wrapping (a
// store may hold any 32-bit value, and a wrapped count would be saved and shown).

#include <cstdint>
#include <limits>

/// a + b, clamped to the range of int.
constexpr int SaturatingAdd(int a, int b) {
  const int64_t sum = int64_t{a} + int64_t{b};
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}
