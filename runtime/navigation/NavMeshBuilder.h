#pragma once
// Turns navigation input geometry into Detour tile data with Recast, tiles in parallel.

#include <cstdint>
#include <memory>
#include <vector>

class TaskPool;

/// How walkable cells are split into regions before they become polygons. Watershed makes
/// the best polygons; monotone is faster and makes long thin ones.
enum class NavMeshPartition { Watershed, Monotone };

/// How the mesh is voxelised and simplified. Part of the cache key.
struct NavMeshBuildSettings {
  /// The agent the mesh is made for: it keeps agentRadius, rounded up to whole cells, from
  /// walls and obstacles. One cell is too little: Recast then leaves the cell diagonal to a
  /// corner walkable and paths graze it.
  float agentRadius = 0.4f;
  float agentHeight = 1.8f;
  /// Highest step an agent walks up.
  float agentClimb = 0.4f;
  /// Steepest walkable slope in degrees.
  float maxSlope = 45.0f;
  /// Voxel size across and up, in metres.
  float cellSize = 0.3f;
  float cellHeight = 0.2f;
  /// Tile edge length in cells.
  int tileSize = 128;
  /// Longest polygon edge along a border, in metres, and how far contours may stray from it, in cells.
  float edgeMaxLength = 12.0f;
  float edgeMaxError = 1.3f;
  /// Smallest isolated patch kept, in square metres.
  float minRegionArea = 2.0f;
  /// Height detail: sample spacing in cells (at least 1; larger is faster) and allowed error in cells.
  float detailSampleDistance = 6.0f;
  float detailSampleMaxError = 1.0f;
  NavMeshPartition partition = NavMeshPartition::Monotone;
};

/// World-space input: walkable triangles with their area, solid walkable boxes, and
/// obstacle footprints.
struct NavMeshInput {
  std::vector<float> verts;           // x, y, z per vertex
  std::vector<int> tris;              // three vertex indices per triangle
  std::vector<unsigned char> areas;   // area of each triangle (1..15; 0 = too steep)
  /// A solid box: the points centre + axes * u for u in [-1, 1]^3 (axes are columns).
  struct Box {
    float centre[3];
    float axes[3][3];  // axes[i] is the world vector from the centre to the middle of face +i
    unsigned char area = 0;
  };
  std::vector<Box> boxes;
  /// A convex footprint (x, y, z per corner; y unused) blocking from hmin to hmax.
  struct Obstacle {
    int firstVert = 0;
    int vertCount = 0;
    float hmin = 0, hmax = 0;
  };
  std::vector<float> obstacleVerts;
  std::vector<Obstacle> obstacles;

  bool Empty() const { return tris.empty() && boxes.empty(); }
};

/// One built tile: its grid cell and its Detour data.
struct NavMeshTileData {
  int x = 0, y = 0;
  std::vector<unsigned char> data;
};

/// A built mesh, independent of any live dtNavMesh (cached and installed by copy).
struct BuiltNavMesh {
  uint64_t hash = 0;
  float origin[3] = {0, 0, 0};
  float tileWidth = 0, tileHeight = 0;
  int maxTiles = 0, maxPolys = 0;
  std::vector<NavMeshTileData> tiles;

  size_t Bytes() const;
};

/// Builds every tile of the input on pool. Returns an empty mesh (no tiles) for empty input.
std::shared_ptr<BuiltNavMesh> BuildNavMesh(const NavMeshInput& input, const NavMeshBuildSettings& settings,
                                           TaskPool& pool);
