/*
 * Draws the game's random numbers from one generator shared by the whole process. It starts from a
 * fixed seed, so the same calls in the same order repeat the same values until SetSeed starts
 * another sequence. Nothing here locks the state, so calls must not overlap between threads.
 */
#include "platform/Random.h"

#include <cmath>

namespace {
// xoshiro256** seeded through splitmix64: fast, small state, identical on every platform.
struct Generator {
  uint64_t s[4];
  explicit Generator(uint64_t seed) { Seed(seed); }
  void Seed(uint64_t seed) {
    // An all-zero state would yield zeros for ever. The mixing is one-to-one and its input differs
    // each round, so at most one word can be 0.
    for (auto& v : s) {
      seed += 0x9E3779B97F4A7C15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      v = z ^ (z >> 31);
    }
  }
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t Next() {
    uint64_t result = Rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
  }
  // Uniform in [0, bound) without modulo bias (Lemire's method).
  uint64_t Below(uint64_t bound) {
    // The product's high half is the result: a draw three quarters up the 64-bit range with bound
    // 6 gives 4.5, so 4.
    __uint128_t m = static_cast<__uint128_t>(Next()) * bound;
    auto low = static_cast<uint64_t>(m);
    if (low < bound) {
      // This is 2^64 modulo the bound, through unsigned wrap-around: 4 for a bound of 6, so low
      // halves under 4 are drawn again.
      uint64_t threshold = (0 - bound) % bound;
      while (low < threshold) {
        m = static_cast<__uint128_t>(Next()) * bound;
        low = static_cast<uint64_t>(m);
      }
    }
    return static_cast<uint64_t>(m >> 64);
  }
  // Uniform in [0, 1].
  float Unit() { return static_cast<float>(Next() >> 40) / static_cast<float>((1u << 24) - 1); }
};

Generator& Gen() {
  static Generator g(0x5EED);
  return g;
}
}  // namespace

void Random::SetSeed(uint64_t seed) { Gen().Seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
  // An empty or reversed range returns its minimum without using up a draw.
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened first, because the full int range spans 4294967295, too much for an int.
  auto span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  return static_cast<int>(minInclusive + static_cast<int64_t>(Gen().Below(span)));
}

float Random::Range(float min, float max) { return min + (max - min) * Gen().Unit(); }

float Random::Value() { return Gen().Unit(); }

Vec3 Random::InsideUnitSphere() {
  // Rejection sampling from the enclosing cube: uniform in volume.
  for (;;) {
    // Braces fix the order of the three draws, so a seed gives the same point with every compiler.
    Vec3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (p.SqrMagnitude() <= 1.0f) return p;
  }
}
