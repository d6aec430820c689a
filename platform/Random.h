#pragma once
// The engine-wide random generator. The same seed and the same calls give the same numbers.

#include <cstdint>

#include "platform/Math.h"

struct Random {
  /// Reseeds the generator.
  static void SetSeed(uint64_t seed);
  /// An integer uniformly from minInclusive to maxExclusive - 1 (minInclusive when the range is empty).
  static int Range(int minInclusive, int maxExclusive);
  /// A float uniformly from min to max (both ends possible).
  static float Range(float min, float max);
  /// A float uniformly from 0 to 1.
  static float Value();
  /// A point uniformly inside the unit sphere.
  static Vec3 InsideUnitSphere();
};
