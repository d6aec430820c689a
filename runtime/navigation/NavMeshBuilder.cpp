/*
 * Turns triangles, solid boxes and obstacle outlines into Detour tile data, one independent tile
 * at a time. BuildNavMesh inverts the boxes, fits a tile grid around the geometry, sorts the input
 * into the tiles it touches and runs BuildTile for them on the pool. BuildTile takes its share
 * through the Recast steps, from voxels to polygons, and packs the result for Detour. The workers
 * share the input, boxes and grid read-only and write only to their own result slots; the one
 * thing they all change is the block cache, which has a mutex.
 */
#include "runtime/navigation/NavMeshBuilder.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <RecastAlloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "runtime/navigation/TaskPool.h"

// Counts the Detour tile data alone, not the containers around it.
size_t BuiltNavMesh::Bytes() const {
  size_t n = 0;
  for (const auto& t : tiles) n += t.data.size();
  return n;
}

namespace {

// This and the next four deleters let unique_ptr own Recast's objects, so each early return or
// throw in BuildTile frees what was built so far.
struct HeightfieldDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter {
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDeleter {
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

// Recast's large working buffers come from a cache of blocks for the length of a build:
// each worker reuses the blocks of its previous tile instead of faulting in fresh pages,
// which (with many threads at once) is what limits the parallel build.
class BlockCache {
 public:
  // Rounds large requests up to a power of two, so a freed block fits any later request of its
  // class. A total of 40000 bytes with the header gets class 16, a 65536-byte block; a total below
  // 32768 keeps class 0 and goes straight to malloc.
  static void* Alloc(size_t size, rcAllocHint) {
    const size_t total = size + sizeof(Header);
    int cls = 0;
    if (total >= (size_t{1} << kMinClass)) {
      cls = kMinClass;
      while ((size_t{1} << cls) < total) ++cls;
    }
    void* block = nullptr;
    if (cls) {
      BlockCache& c = Get();
      std::lock_guard lock(c.mutex_);
      if (!c.free_[cls].empty()) {
        block = c.free_[cls].back();
        c.free_[cls].pop_back();
      }
    }
    // Runs outside the lock, so a slow malloc doesn't hold up the other workers. A cached class
    // always gets its full power of two, because the next user of the block may need all of it.
    if (!block) block = std::malloc(cls ? size_t{1} << cls : total);
    if (!block) return nullptr;
    auto* h = static_cast<Header*>(block);
    h->sizeClass = cls;
    // Callers get the memory just past the header; Free steps back by one header to find the
    // class.
    return h + 1;
  }
  static void Free(void* p) {
    if (!p) return;
    Header* h = static_cast<Header*>(p) - 1;
    // Small blocks go back to the heap at once; the rest wait in their class's list until Alloc or
    // Trim takes them.
    if (h->sizeClass == 0) return std::free(h);
    BlockCache& c = Get();
    std::lock_guard lock(c.mutex_);
    c.free_[h->sizeClass].push_back(h);
  }
  /// Gives every cached block back (end of a build).
  static void Trim() {
    // Touches only blocks that were freed into the lists; those still in use are not listed here.
    BlockCache& c = Get();
    std::lock_guard lock(c.mutex_);
    for (auto& list : c.free_) {
      for (void* b : list) std::free(b);
      list.clear();
    }
  }
  /// Routes Recast's allocations here; before the first build, so every block has a header.
  static void Install() {
    // Recast's allocator is global to the process, so it is set once however many builds run.
    static std::once_flag once;
    std::call_once(once, [] { rcAllocSetCustom(&BlockCache::Alloc, &BlockCache::Free); });
  }

 private:
  // The 16-byte alignment also makes the header 16 bytes long, so the memory after it keeps
  // malloc's usual 16-byte alignment.
  struct alignas(16) Header {
    int sizeClass;  // 0: a plain malloc block
  };
  static constexpr int kMinClass = 15;  // 32 KiB and up are cached
  static BlockCache& Get() {
    static BlockCache cache;
    return cache;
  }
  std::mutex mutex_;
  // The index is the size class: list 16 holds blocks of exactly 65536 bytes. Guarded by mutex_.
  std::vector<void*> free_[48];
};

// Recast reports through a context; ours stays silent (a failed step shows as a missing tile).
class QuietContext final : public rcContext {
 public:
  // False turns off both the log and the timers of rcContext.
  QuietContext() : rcContext(false) {}
};

struct Grid {
  // The low corner of tile (0, 0) without its border; y is the same for all tiles, so their
  // heights fall on the same steps.
  float origin[3];
  float bmaxY;
  float tileWidth;
  int width, height;  // tiles along x and z
  // Extra cells on each side of a tile, so that steps which look at neighbouring cells see the
  // geometry beyond its edge.
  int border;         // cells
  int maxPolys;       // per tile, limited by the polygon reference bits
};

// Recast puts a surface on top of its voxel, up to a cell above the geometry. The heightfield
// origin sits half a cell below the height grid and the tiles are lowered by half a cell, so
// flat ground at a multiple of the cell height comes out exact and other ground within half a cell.
constexpr float kHalf = 0.5f;

// Like rcMarkConvexPolyArea, but on the solid heightfield: cells under obstacles then never
// reach the compact heightfield and the later (costly) steps skip them.
void MarkObstacle(rcHeightfield& hf, const float* verts, int count, float hmin, float hmax) {
  float minX = verts[0], maxX = verts[0], minZ = verts[2], maxZ = verts[2];
  for (int i = 1; i < count; ++i) {
    minX = std::min(minX, verts[i * 3]), maxX = std::max(maxX, verts[i * 3]);
    minZ = std::min(minZ, verts[i * 3 + 2]), maxZ = std::max(maxZ, verts[i * 3 + 2]);
  }
  // The outline's bounds are clipped to the field; an outline wholly outside gives an empty range
  // and marks nothing.
  const int x0 = std::max(0, static_cast<int>(std::floor((minX - hf.bmin[0]) / hf.cs)));
  const int x1 = std::min(hf.width - 1, static_cast<int>(std::floor((maxX - hf.bmin[0]) / hf.cs)));
  const int z0 = std::max(0, static_cast<int>(std::floor((minZ - hf.bmin[2]) / hf.cs)));
  const int z1 = std::min(hf.height - 1, static_cast<int>(std::floor((maxZ - hf.bmin[2]) / hf.cs)));
  // Heights become cell counts above the field's floor, rounded outwards. With the floor at -0.1
  // and cells of 0.2, an obstacle from 0 to 3 covers tops 0 to 16.
  const int lo = static_cast<int>(std::floor((hmin - hf.bmin[1]) / hf.ch));
  const int hi = static_cast<int>(std::ceil((hmax - hf.bmin[1]) / hf.ch));
  for (int z = z0; z <= z1; ++z) {
    const float pz = hf.bmin[2] + (static_cast<float>(z) + 0.5f) * hf.cs;
    for (int x = x0; x <= x1; ++x) {
      const float px = hf.bmin[0] + (static_cast<float>(x) + 0.5f) * hf.cs;
      bool inside = false;  // crossing test
      // j trails i, so each turn tests one edge, the last vertex joining the first. A cell counts
      // as inside by its centre, when an odd number of edges lies to its +x side.
      for (int i = 0, j = count - 1; i < count; j = i++) {
        const float* a = &verts[i * 3];
        const float* b = &verts[j * 3];
        // One end must lie above pz and the other not, which counts a shared vertex once and keeps
        // the divisor from being zero.
        if ((a[2] > pz) != (b[2] > pz) && px < (b[0] - a[0]) * (pz - a[2]) / (b[2] - a[2]) + a[0]) inside = !inside;
      }
      if (!inside) continue;
      // Only the area is cleared: the span stays solid, and surfaces in the same column above or
      // below the obstacle's range stay walkable.
      for (rcSpan* sp = hf.spans[x + z * hf.width]; sp; sp = sp->next)
        if (static_cast<int>(sp->smax) >= lo && static_cast<int>(sp->smax) <= hi) sp->area = RC_NULL_AREA;
    }
  }
}

// A solid box ready to rasterise: u = inverse * (p - centre) maps it to [-1, 1]^3.
struct PreparedBox {
  // Height is measured from world zero, not from the field, so one prepared box serves all tiles.
  float centre[3];
  float inverse[3][3];
  bool walkableFace[6];  // +x, -x, +y, -y, +z, -z of the box's own axes
  unsigned char area;
  // Bounds in the ground plane, used to choose the tiles and then the cells to visit.
  float minX, maxX, minZ, maxZ;
};

// The axes are half extents, from the centre to a face. Returns false for a box with almost no
// volume, which has no usable inverse; the caller then leaves it out.
bool Prepare(const NavMeshInput::Box& b, float minUp, PreparedBox& out) {
  // Columns of A are the box axes; invert by cofactors.
  float a[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r][c] = b.axes[c][r];
  const float det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                    a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  if (std::fabs(det) < 1e-12f) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Taking the indices in a cycle gives each cofactor its sign without a separate factor. Half
      // extents 1, 2 and 4 along the world axes give the diagonal 1, 0.5 and 0.25.
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out.inverse[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
    }
  for (int i = 0; i < 3; ++i) {
    // Row i of the inverse is the outward normal of face +i.
    const float* n = out.inverse[i];
    // The upward part of the unit normal, compared with the cosine of the steepest slope. At a 45
    // degree limit (0.707), a box tilted by 30 degrees has a walkable top (0.866) but no walkable
    // side (0.5).
    const float up = n[1] / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    out.walkableFace[i * 2] = up >= minUp;
    out.walkableFace[i * 2 + 1] = -up >= minUp;
  }
  std::copy(b.centre, b.centre + 3, out.centre);
  out.area = b.area;
  // A turned box reaches as far as its axes' x parts add up to: half extents of 1 turned 45
  // degrees about y reach 0.707 + 0.707 = 1.414.
  const float ex = std::fabs(b.axes[0][0]) + std::fabs(b.axes[1][0]) + std::fabs(b.axes[2][0]);
  const float ez = std::fabs(b.axes[0][2]) + std::fabs(b.axes[1][2]) + std::fabs(b.axes[2][2]);
  out.minX = b.centre[0] - ex, out.maxX = b.centre[0] + ex;
  out.minZ = b.centre[2] - ez, out.maxZ = b.centre[2] + ez;
  return true;
}

// One span per cell from where a vertical line through the cell centre enters the box to
// where it leaves; walkable when the face it leaves through is.
bool RasterizeBox(rcContext& ctx, rcHeightfield& hf, const PreparedBox& b, int flagMergeThr) {
  const int x0 = std::max(0, static_cast<int>(std::floor((b.minX - hf.bmin[0]) / hf.cs)));
  const int x1 = std::min(hf.width - 1, static_cast<int>(std::floor((b.maxX - hf.bmin[0]) / hf.cs)));
  const int z0 = std::max(0, static_cast<int>(std::floor((b.minZ - hf.bmin[2]) / hf.cs)));
  const int z1 = std::min(hf.height - 1, static_cast<int>(std::floor((b.maxZ - hf.bmin[2]) / hf.cs)));
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) {
      // The line starts at world height 0, so the distances along it found below are world
      // heights.
      const float p[3] = {hf.bmin[0] + (static_cast<float>(x) + 0.5f) * hf.cs - b.centre[0], -b.centre[1],
                          hf.bmin[2] + (static_cast<float>(z) + 0.5f) * hf.cs - b.centre[2]};
      float lo = -INFINITY, hi = INFINITY;
      int exitFace = -1;
      bool empty = false;
      for (int i = 0; i < 3 && !empty; ++i) {
        // Along the line, this box coordinate is u0 + height * d, and it must stay within -1 and
        // 1.
        const float* r = b.inverse[i];
        const float u0 = r[0] * p[0] + r[1] * p[1] + r[2] * p[2];
        const float d = r[1];
        // The line runs parallel to this pair of faces: it is between them at every height or at
        // none, and dividing by d would fail.
        if (std::fabs(d) < 1e-9f) {
          empty = std::fabs(u0) > 1;
          continue;
        }
        // For an upright box centred at height 3 with half height 2, d is 0.5 and u0 is -1.5, so
        // the line enters at 1 and leaves at 5 through face 2, +y.
        const float ta = (-1 - u0) / d, tb = (1 - u0) / d;
        const float enter = d > 0 ? ta : tb, exit = d > 0 ? tb : ta;
        lo = std::max(lo, enter);
        // The nearest exit wins and names the face on top. With d below zero the coordinate falls
        // as the line rises, so it leaves through the negative face.
        if (exit < hi) hi = exit, exitFace = i * 2 + (d > 0 ? 0 : 1);
      }
      // The line passes beside the box or just touches it.
      if (empty || exitFace < 0 || lo >= hi) continue;
      const float ich = 1.0f / hf.ch;
      // Rounded outwards and at least one cell high, so a thin box still leaves a span. With the
      // floor at -0.1 and cells of 0.2, a top at 1.0 gives 5.5, so 6: height 1.1, which the later
      // half-cell shift brings back to 1.0.
      const int smin = std::clamp(static_cast<int>(std::floor((lo - hf.bmin[1]) * ich)), 0, RC_SPAN_MAX_HEIGHT);
      const int smax = std::clamp(static_cast<int>(std::ceil((hi - hf.bmin[1]) * ich)), smin + 1, RC_SPAN_MAX_HEIGHT);
      // Without this, the clamping would turn a box below the field into a one-cell span on its
      // floor.
      if (hi < hf.bmin[1]) continue;
      // A face too steep to walk on still gives a solid span, so the box blocks the way.
      const unsigned char area = b.walkableFace[exitFace] ? b.area : RC_NULL_AREA;
      if (!rcAddSpan(&ctx, hf, x, z, static_cast<unsigned short>(smin), static_cast<unsigned short>(smax), area,
                     flagMergeThr))
        return false;
    }
  return true;
}

// Gives the inclusive range of tiles that a rectangle, widened by the border, touches. With tiles
// 10 wide and a pad of 1, a point at 19.5 belongs to tiles 1 and 2, since tile 2 needs it in its
// border.
void TileRange(const Grid& g, float minX, float minZ, float maxX, float maxZ, float pad, int& x0, int& z0, int& x1,
               int& z1) {
  x0 = std::clamp(static_cast<int>(std::floor((minX - pad - g.origin[0]) / g.tileWidth)), 0, g.width - 1);
  x1 = std::clamp(static_cast<int>(std::floor((maxX + pad - g.origin[0]) / g.tileWidth)), 0, g.width - 1);
  z0 = std::clamp(static_cast<int>(std::floor((minZ - pad - g.origin[2]) / g.tileWidth)), 0, g.height - 1);
  z1 = std::clamp(static_cast<int>(std::floor((maxZ + pad - g.origin[2]) / g.tileWidth)), 0, g.height - 1);
}

// Returns false when the tile ends up without usable polygons and leaves out untouched; a Recast
// step that fails throws bad_alloc instead.
bool BuildTile(const NavMeshInput& in, const std::vector<PreparedBox>& boxes, const NavMeshBuildSettings& s,
               const Grid& g, int tx, int tz, const std::vector<int>& tris, const std::vector<int>& tileBoxes,
               const std::vector<int>& obstacles, NavMeshTileData& out) {
  QuietContext ctx;
  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.maxSlope;
  // Each rounding goes against the agent, so the mesh never promises more room than there is. With
  // cells of 0.3, a height of 2 becomes 7 cells, a climb of 0.4 becomes 1 and a radius of 0.5
  // becomes 2.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / cfg.cs);
  cfg.maxSimplificationError = s.edgeMaxError;
  // From world area to cells: 1 square unit at a cell size of 0.25 is 16 cells, and regions below
  // 160 are then candidates for merging.
  cfg.minRegionArea = static_cast<int>(s.minRegionArea / (cfg.cs * cfg.cs));
  cfg.mergeRegionArea = cfg.minRegionArea * 10;
  // Detour refuses tiles whose polygons have more vertices than this.
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.tileSize = s.tileSize;
  cfg.borderSize = g.border;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.width;
  // The setting counts cells. At least one is used, because Recast takes a distance of 0 as no
  // height sampling at all.
  cfg.detailSampleDist = cfg.cs * std::max(s.detailSampleDistance, 1.0f);
  cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;

  const float pad = static_cast<float>(cfg.borderSize) * cfg.cs;
  cfg.bmin[0] = g.origin[0] + static_cast<float>(tx) * g.tileWidth - pad;
  cfg.bmin[1] = g.origin[1];
  cfg.bmin[2] = g.origin[2] + static_cast<float>(tz) * g.tileWidth - pad;
  cfg.bmax[0] = g.origin[0] + static_cast<float>(tx + 1) * g.tileWidth + pad;
  cfg.bmax[1] = g.bmaxY;
  cfg.bmax[2] = g.origin[2] + static_cast<float>(tz + 1) * g.tileWidth + pad;

  std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    throw std::bad_alloc();
  for (int t : tris) {
    const int* tri = &in.tris[static_cast<size_t>(t) * 3];
    if (!rcRasterizeTriangle(&ctx, &in.verts[static_cast<size_t>(tri[0]) * 3], &in.verts[static_cast<size_t>(tri[1]) * 3],
                             &in.verts[static_cast<size_t>(tri[2]) * 3], in.areas[static_cast<size_t>(t)], *solid,
                             cfg.walkableClimb))
      throw std::bad_alloc();
  }
  // Boxes after triangles: where a box swallows a surface, the box's top decides the area.
  for (int b : tileBoxes)
    if (!RasterizeBox(ctx, *solid, boxes[static_cast<size_t>(b)], cfg.walkableClimb)) throw std::bad_alloc();
  // Obstacles before erosion, so agents keep their radius from buildings too.
  for (int o : obstacles) {
    const NavMeshInput::Obstacle& ob = in.obstacles[static_cast<size_t>(o)];
    MarkObstacle(*solid, &in.obstacleVerts[static_cast<size_t>(ob.firstVert) * 3], ob.vertCount, ob.hmin, ob.hmax);
  }
  // The ledge filter must follow this one, which could otherwise make ledge spans walkable again.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    throw std::bad_alloc();
  // The compact field replaces it, so its blocks can already serve the steps below and other
  // workers.
  solid.reset();
  // Only walkable spans are counted, so zero means there is nothing to stand on in this tile.
  if (chf->spanCount == 0) return false;

  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) throw std::bad_alloc();
  // (Layer partitioning would be faster, but this Recast lets its regions straddle areas.)
  const bool regions = s.partition == NavMeshPartition::Monotone
                           ? rcBuildRegionsMonotone(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)
                           : rcBuildDistanceField(&ctx, *chf) &&
                                 rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
  if (!regions) throw std::bad_alloc();

  std::unique_ptr<rcContourSet, ContourDeleter> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
    throw std::bad_alloc();
  // Erosion and the region size limit can use up all that was walkable.
  if (cset->nconts == 0) return false;

  std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) throw std::bad_alloc();
  std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh ||
      !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    throw std::bad_alloc();
  chf.reset();
  cset.reset();
  // Detour's references can't name more polygons than maxPolys, and its vertex indices are 16 bits
  // wide; a tile beyond either limit is left out.
  if (pmesh->npolys == 0 || pmesh->npolys > g.maxPolys || pmesh->nverts >= 0xffff) return false;

  // Polygon flags carry the area as one bit, so an area mask is a Detour include filter.
  for (int i = 0; i < pmesh->npolys; ++i) {
    const unsigned char area = pmesh->areas[i];
    // Area 3 becomes flag 8. Area 0 and areas above 15 get no flag, so a filter that works by
    // include flags never accepts them.
    pmesh->flags[i] = area >= 1 && area <= 15 ? static_cast<unsigned short>(1u << area) : 0;
  }
  // Detail vertices hold world heights and are lowered one by one. Polygon vertices are cell
  // counts above bmin, so lowering the bounds further down moves them by the same amount.
  const float shift = kHalf * cfg.ch;
  for (int i = 0; i < dmesh->nverts; ++i) dmesh->verts[i * 3 + 1] -= shift;

  dtNavMeshCreateParams params{};
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  // The exact settings in world units, not the rounded cell counts used for voxels.
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentClimb;
  params.tileX = tx;
  // Detour's tile y is the grid's z.
  params.tileY = tz;
  params.tileLayer = 0;
  // Recast has already taken the border off these bounds, so they are the tile's own.
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.bmin[1] -= shift;
  params.bmax[1] -= shift;
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;

  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return false;
  out.x = tx;
  out.y = tz;
  // Copied so that the result owns its bytes and Detour's buffer goes back to Detour's allocator.
  out.data.assign(data, data + size);
  dtFree(data);
  return true;
}

// The bits needed to number v things: 1 gives 0, 5 gives 3 and 8 gives 3. v must not exceed 2^31,
// the largest power the shift can reach.
int Log2Ceil(unsigned v) {
  int bits = 0;
  while ((1u << bits) < v) ++bits;
  return bits;
}

}  // namespace

// Never returns null: input with nothing to build on gives a mesh without tiles. Throws when the
// grid needs more than 14 tile bits.
std::shared_ptr<BuiltNavMesh> BuildNavMesh(const NavMeshInput& input, const NavMeshBuildSettings& s, TaskPool& pool) {
  auto mesh = std::make_shared<BuiltNavMesh>();
  if (input.Empty()) return mesh;

  const float minUp = std::cos(s.maxSlope * 3.14159265f / 180.0f);
  std::vector<PreparedBox> boxes;
  boxes.reserve(input.boxes.size());
  // Starts inside out, so the first point sets both ends, and bounds still inverted later mean
  // that no point was added.
  float bmin[3] = {INFINITY, INFINITY, INFINITY}, bmax[3] = {-INFINITY, -INFINITY, -INFINITY};
  auto grow = [&](const float* v) {
    for (int k = 0; k < 3; ++k) bmin[k] = std::min(bmin[k], v[k]), bmax[k] = std::max(bmax[k], v[k]);
  };
  for (size_t i = 0; i < input.verts.size(); i += 3) grow(&input.verts[i]);
  for (const auto& b : input.boxes) {
    PreparedBox p;
    if (!Prepare(b, minUp, p)) continue;
    boxes.push_back(p);
    // Each bit of corner picks the side along one axis: corner 5 (binary 101) is plus on axis 0,
    // minus on axis 1 and plus on axis 2.
    for (int corner = 0; corner < 8; ++corner) {
      float v[3];
      for (int k = 0; k < 3; ++k)
        v[k] = b.centre[k] + (corner & 1 ? 1.f : -1.f) * b.axes[0][k] + (corner & 2 ? 1.f : -1.f) * b.axes[1][k] +
               (corner & 4 ? 1.f : -1.f) * b.axes[2][k];
      grow(v);
    }
  }
  // Happens when there are no vertices and all boxes were too flat to keep.
  if (bmin[0] > bmax[0]) return mesh;
  Grid g{};
  g.tileWidth = static_cast<float>(s.tileSize) * s.cellSize;
  g.origin[0] = bmin[0];
  // With a lowest point of 0.5 and cells of 0.2, this snaps to 0.4 and then goes down half a cell
  // to 0.3.
  g.origin[1] = std::floor(bmin[1] / s.cellHeight) * s.cellHeight - kHalf * s.cellHeight;
  g.origin[2] = bmin[2];
  g.bmaxY = bmax[1] + s.agentHeight;
  // Geometry 25 wide with tiles of 10 needs 3; the minimum of 1 covers geometry without any width.
  g.width = std::max(1, static_cast<int>(std::ceil((bmax[0] - bmin[0]) / g.tileWidth)));
  g.height = std::max(1, static_cast<int>(std::ceil((bmax[2] - bmin[2]) / g.tileWidth)));
  // Covers the erosion radius plus three cells, so both sides of a tile edge are eroded by the
  // same geometry: radius 0.5 with cells of 0.25 gives 5.
  g.border = static_cast<int>(std::ceil(s.agentRadius / s.cellSize)) + 3;

  // 32-bit polygon references: tile bits + polygon bits must leave at least 10 salt bits.
  const int tileBits = Log2Ceil(static_cast<unsigned>(g.width * g.height));
  if (tileBits > 14) throw std::runtime_error("navigation mesh has too many tiles; raise the tile size");
  // A 100 by 50 grid has 5000 tiles and needs 13 bits: room for 8192 tiles, with 9 bits left for
  // 512 polygons each. Small grids stop at 16 polygon bits.
  mesh->maxTiles = 1 << tileBits;
  mesh->maxPolys = 1 << std::min(22 - tileBits, 16);
  g.maxPolys = mesh->maxPolys;
  mesh->origin[0] = g.origin[0];
  mesh->origin[1] = g.origin[1];
  mesh->origin[2] = g.origin[2];
  mesh->tileWidth = g.tileWidth;
  mesh->tileHeight = g.tileWidth;

  // Bucket triangles and obstacles by the tiles (with their borders) they touch.
  const size_t tileCount = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
  // A tile's slot is z * width + x; the parallel loop below takes x and z back out of it in the
  // same way.
  std::vector<std::vector<int>> tileTris(tileCount), tileBoxes(tileCount), tileObstacles(tileCount);
  const float pad = static_cast<float>(g.border) * s.cellSize;
  const int triCount = static_cast<int>(input.tris.size() / 3);
  for (int t = 0; t < triCount; ++t) {
    // Area 0 triangles are left out altogether, so unlike a steep box face they don't block
    // anything either.
    if (input.areas[static_cast<size_t>(t)] == 0) continue;
    float minX = INFINITY, minZ = INFINITY, maxX = -INFINITY, maxZ = -INFINITY;
    for (int k = 0; k < 3; ++k) {
      const float* v = &input.verts[static_cast<size_t>(input.tris[static_cast<size_t>(t) * 3 + k]) * 3];
      minX = std::min(minX, v[0]), maxX = std::max(maxX, v[0]);
      minZ = std::min(minZ, v[2]), maxZ = std::max(maxZ, v[2]);
    }
    int x0, z0, x1, z1;
    TileRange(g, minX, minZ, maxX, maxZ, pad, x0, z0, x1, z1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) tileTris[static_cast<size_t>(z * g.width + x)].push_back(t);
  }
  // Indices refer to the prepared boxes, not to input.boxes, as flat ones were dropped.
  for (size_t b = 0; b < boxes.size(); ++b) {
    int x0, z0, x1, z1;
    TileRange(g, boxes[b].minX, boxes[b].minZ, boxes[b].maxX, boxes[b].maxZ, pad, x0, z0, x1, z1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) tileBoxes[static_cast<size_t>(z * g.width + x)].push_back(static_cast<int>(b));
  }
  // Obstacles did not widen the grid. One outside it is clamped to an edge tile, where
  // MarkObstacle finds no cells for it.
  for (size_t o = 0; o < input.obstacles.size(); ++o) {
    const auto& ob = input.obstacles[o];
    float minX = INFINITY, minZ = INFINITY, maxX = -INFINITY, maxZ = -INFINITY;
    for (int k = 0; k < ob.vertCount; ++k) {
      const float* v = &input.obstacleVerts[static_cast<size_t>(ob.firstVert + k) * 3];
      minX = std::min(minX, v[0]), maxX = std::max(maxX, v[0]);
      minZ = std::min(minZ, v[2]), maxZ = std::max(maxZ, v[2]);
    }
    int x0, z0, x1, z1;
    TileRange(g, minX, minZ, maxX, maxZ, pad, x0, z0, x1, z1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) tileObstacles[static_cast<size_t>(z * g.width + x)].push_back(static_cast<int>(o));
  }

  // Sized before the loop so that workers write to separate elements without a lock. This needs
  // char: vector<bool> would pack several tiles' flags into one byte.
  std::vector<NavMeshTileData> built(tileCount);
  std::vector<char> ok(tileCount, 0);
  BlockCache::Install();
  // A destructor, so the cached blocks are given back also when a tile's exception leaves this
  // function.
  struct TrimAtEnd {
    ~TrimAtEnd() { BlockCache::Trim(); }
  } trim;
  pool.ParallelFor(static_cast<int>(tileCount), [&](int i) {
    const size_t k = static_cast<size_t>(i);
    // Obstacles only take ground away, so a tile with nothing else is skipped.
    if (tileTris[k].empty() && tileBoxes[k].empty()) return;
    ok[k] = BuildTile(input, boxes, s, g, i % g.width, i / g.width, tileTris[k], tileBoxes[k], tileObstacles[k],
                      built[k])
                ? 1
                : 0;
  });
  // Collected in slot order, so the order of the tiles doesn't depend on which worker finished
  // first.
  for (size_t k = 0; k < tileCount; ++k)
    if (ok[k]) mesh->tiles.push_back(std::move(built[k]));
  return mesh;
}
