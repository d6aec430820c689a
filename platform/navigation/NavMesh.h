#pragma once
// Queries against the navigation mesh of the current scene.
//
// Areas: every walkable polygon carries an area number from 1 to NavMesh::MaxArea (15).
// Area 0 is reserved for "not walkable" and never appears on the mesh. An area mask has
// bit n set for area n, so mask 2 (1 << 1) means area 1 only, mask 6 areas 1 and 2, and
// AllAreas every area. Bits above MaxArea are ignored.

#include <limits>

#include "platform/Math.h"

/// The answer of a nearest-point query.
struct NavMeshHit {
  /// The nearest point on the mesh (infinite when nothing was found).
  Vec3 position{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::infinity()};
  /// Distance from the query point to position (infinite when nothing was found).
  float distance = std::numeric_limits<float>::infinity();
  /// True when a point was found within the distance.
  bool hit = false;
  /// Area mask of the polygon found (one bit: 1 << its area), 0 when nothing was found.
  int mask = 0;
};

struct NavMesh {
  static constexpr int AllAreas = -1;
  /// Highest area number a polygon can carry.
  static constexpr int MaxArea = 15;
  /// The mask with only `area` set.
  static constexpr int AreaMask(int area) { return area >= 0 && area <= MaxArea ? 1 << area : 0; }

  /// The nearest point of the mesh within maxDistance of source on a polygon whose area is
  /// in areaMask. Returns hit.hit; false when there is no navigation system or no mesh.
  /// Builds the mesh first when its sources changed.
  static bool SamplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask);
};
