/*
 * Turns lane polylines into a table of straight segments with a ground-plane grid over it, and
 * answers place queries from them. The table holds copies of the points, so Rebuild has to run
 * again after lanes change; Awake runs it first. Table order matters: running start distances
 * serve AtDistance, and the lower index settles ties in NearestLanePoint. Both find a lane,
 * segment and offset, which At turns into a position and direction. Advance and RemainingOnLane
 * walk the lane points directly instead.
 */
#include "platform/traffic/RoadNetwork.h"

#include <algorithm>
#include <cmath>

namespace {
// Two points make one segment, the least that At can place a point on.
bool Drivable(const Lane& lane) { return lane.points.size() >= 2; }

/// About a street segment's length: few cells per segment, few segments per cell.
constexpr float kCellSize = 16.0f;
/// Caps the grid of a very spread-out network (its cells grow instead).
constexpr int kMaxCellsPerSide = 512;

/// Ground-plane distance from p to the rectangle [x0, x1] x [z0, z1].
float RectDistance(Vec3 p, float x0, float x1, float z0, float z1) {
  // At most one difference is positive, and inside the span the zero wins: for a span of 0 to 10,
  // x = 13 gives 3 and x = 4 gives 0.
  float dx = std::max({x0 - p.x, 0.0f, p.x - x1});
  float dz = std::max({z0 - p.z, 0.0f, p.z - z1});
  return std::sqrt(dx * dx + dz * dz);
}

/// Ground-plane distance from (x, z) to the segment a-b.
float GroundDistance(float x, float z, Vec3 a, Vec3 b) {
  float ex = b.x - a.x, ez = b.z - a.z;
  float len2 = ex * ex + ez * ez;
  // A segment with no ground length, such as a vertical one, is measured from a, which avoids
  // dividing by zero.
  float t = len2 > 0 ? std::clamp(((x - a.x) * ex + (z - a.z) * ez) / len2, 0.0f, 1.0f) : 0.0f;
  float dx = a.x + ex * t - x, dz = a.z + ez * t - z;
  return std::sqrt(dx * dx + dz * dz);
}
}  // namespace

void RoadNetwork::Awake() {
  woken_.push_back(this);
  Rebuild();
}

// Returns the earliest woken network that is active in the current world. Entries whose network is
// gone are erased first, so the loop can dereference the rest.
RoadNetwork* RoadNetwork::First() {
  if (!World::HasCurrent()) return nullptr;
  const World& w = World::Current();
  std::erase_if(woken_, [](const Ref<RoadNetwork>& n) { return !n; });
  for (const Ref<RoadNetwork>& n : woken_) {
    const GameObject& go = n->gameObject();
    if (&go.world() == &w && go.ActiveInHierarchy()) return n.Get();
  }
  return nullptr;
}

// Cleans lanes in place, then refills the table and grid. Clearing a short lane cannot upset later
// link checks, since it was already undrivable.
void RoadNetwork::Rebuild() {
  segments_.clear();
  total_ = 0;
  const int count = static_cast<int>(lanes.size());
  for (int i = 0; i < count; ++i) {
    Lane& lane = lanes[static_cast<size_t>(i)];
    if (!Drivable(lane)) {
      // Kept in place so that the other lanes' indices stay valid.
      if (!lane.points.empty() || !lane.next.empty())
        Log::Warning("RoadNetwork '{}': lane {} has fewer than two points and is ignored", gameObject().name, i);
      lane.points.clear();
      lane.next.clear();
      continue;
    }
    auto bad = std::remove_if(lane.next.begin(), lane.next.end(), [&](int n) {
      return n < 0 || n >= count || !Drivable(lanes[static_cast<size_t>(n)]);
    });
    if (bad != lane.next.end()) {
      Log::Warning("RoadNetwork '{}': lane {} links to lanes that do not exist; the links are dropped",
                   gameObject().name, i);
      lane.next.erase(bad, lane.next.end());
    }
    for (size_t s = 0; s + 1 < lane.points.size(); ++s) {
      float len = Vec3::Distance(lane.points[s], lane.points[s + 1]);
      // A repeated point would divide by zero below. Skipping it leaves the stored segment index
      // matching the lane's own points.
      if (len <= 0) continue;
      // Starts never decrease down the table, as AtDistance needs: lanes of 10 m and 5 m get
      // starts 0 and 10, total 15.
      segments_.push_back(
          {i, static_cast<int>(s), total_, len, lane.points[s], (lane.points[s + 1] - lane.points[s]) / len});
      total_ += len;
    }
  }
  BuildGrid();
}

// Packs the segment indices of all cells into one array; cell c owns the entries from
// cellStart_[c] up to, but not including, cellStart_[c + 1].
void RoadNetwork::BuildGrid() {
  cellStart_.clear();
  cellSegments_.clear();
  cols_ = rows_ = 0;
  if (segments_.empty()) return;
  float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
  for (const Segment& s : segments_) {
    Vec3 b = s.from + s.dir * s.length;
    x0 = std::min({x0, s.from.x, b.x}), x1 = std::max({x1, s.from.x, b.x});
    z0 = std::min({z0, s.from.z, b.z}), z1 = std::max({z1, s.from.z, b.z});
  }
  const float extent = std::max(x1 - x0, z1 - z0);
  // Not finite (far-out points): one cell, searched whole.
  cellSize_ = std::isfinite(extent) ? std::max(kCellSize, extent / kMaxCellsPerSide) : INFINITY;
  minX_ = x0;
  minZ_ = z0;
  // The extra cell takes in the far edge: 40 m over 16 m cells is 2.5, cut to 2, plus 1 makes 3
  // columns.
  cols_ = std::isfinite(extent) ? static_cast<int>((x1 - x0) / cellSize_) + 1 : 1;
  rows_ = std::isfinite(extent) ? static_cast<int>((z1 - z0) / cellSize_) + 1 : 1;
  // Every cell whose centre lies within half a diagonal of the segment: all the cells it crosses.
  const float reach = std::isfinite(cellSize_) ? cellSize_ * 0.7072f : INFINITY;
  auto forCells = [&](const Segment& s, auto&& visit) {
    Vec3 b = s.from + s.dir * s.length;
    int cx0 = CellOf(std::min(s.from.x, b.x), minX_, cols_), cx1 = CellOf(std::max(s.from.x, b.x), minX_, cols_);
    int cz0 = CellOf(std::min(s.from.z, b.z), minZ_, rows_), cz1 = CellOf(std::max(s.from.z, b.z), minZ_, rows_);
    for (int cz = cz0; cz <= cz1; ++cz)
      for (int cx = cx0; cx <= cx1; ++cx) {
        float x = minX_ + (static_cast<float>(cx) + 0.5f) * cellSize_,
              z = minZ_ + (static_cast<float>(cz) + 0.5f) * cellSize_;
        // A single cell takes every segment untested, because with an infinite cell size the
        // centre distance can be NaN and fail the comparison.
        if (cols_ * rows_ == 1 || GroundDistance(x, z, s.from, b) <= reach) visit(cz * cols_ + cx);
      }
  };
  // Counts are stored one place up so that the running sum yields starts: counts 2, 0, 3 become 0,
  // 2, 2, 5.
  cellStart_.assign(static_cast<size_t>(cols_) * static_cast<size_t>(rows_) + 1, 0);
  for (const Segment& s : segments_) forCells(s, [&](int c) { ++cellStart_[static_cast<size_t>(c) + 1]; });
  for (size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
  cellSegments_.resize(static_cast<size_t>(cellStart_.back()));
  // Next free slot of each cell. The second pass has to visit exactly the cells the first one
  // counted, or entries would spill into a neighbour's range.
  std::vector<int> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (size_t i = 0; i < segments_.size(); ++i)
    forCells(segments_[i],
             [&](int c) { cellSegments_[static_cast<size_t>(fill[static_cast<size_t>(c)]++)] = static_cast<int>(i); });
}

int RoadNetwork::CellOf(float v, float lo, int n) const {
  float f = (v - lo) / cellSize_;
  // Positions outside the grid land in its border cells. The upper limit is tested before the
  // cast, so a huge value never reaches the int conversion.
  return !(f > 0) ? 0 : f >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(f);  // NaN: 0
}

// The direction has unit length, so the dot product is already in metres; clamping it keeps the
// nearest point on the segment.
float RoadNetwork::SegmentDistance(const Segment& s, Vec3 p, float& along) const {
  along = Mathf::Clamp(Vec3::Dot(p - s.from, s.dir), 0, s.length);
  return Vec3::Distance(p, s.from + s.dir * along);
}

// Bad indices throw through at(), but along is not clamped, so callers keep it within the segment.
// A zero-length segment gets the forward direction.
LanePoint RoadNetwork::At(int lane, int segment, float along) const {
  const Lane& l = lanes.at(static_cast<size_t>(lane));
  Vec3 a = l.points.at(static_cast<size_t>(segment));
  Vec3 b = l.points.at(static_cast<size_t>(segment) + 1);
  LanePoint p;
  p.lane = lane;
  p.segment = segment;
  p.along = along;
  p.direction = (b - a).Normalized();
  if (p.direction == Vec3::Zero()) p.direction = Vec3::Forward();
  p.position = a + p.direction * along;
  return p;
}

bool RoadNetwork::NearestLanePoint(Vec3 p, LanePoint& out, Vec3 heading) const {
  if (segments_.empty()) return false;
  // The nearest lane running with the heading, else the nearest of all; ties go to the first
  // segment of the table, as a walk over the whole table would pick.
  struct Best {
    float d = INFINITY;
    int segment = -1;
    float along = 0;
  } with, against;
  auto consider = [&](int i) {
    const Segment& s = segments_[static_cast<size_t>(i)];
    // A zero heading gives a dot product of 0, so every segment counts as running with it and the
    // plain nearest wins.
    Best& b = Vec3::Dot(s.dir, heading) >= 0 ? with : against;
    float along;
    float d = SegmentDistance(s, p, along);
    if (d < b.d || (d == b.d && i < b.segment)) b = {d, i, along};
  };
  auto visit = [&](int cx, int cz) {
    const size_t c = static_cast<size_t>(cz) * static_cast<size_t>(cols_) + static_cast<size_t>(cx);
    for (int k = cellStart_[c]; k < cellStart_[c + 1]; ++k) consider(cellSegments_[static_cast<size_t>(k)]);
  };
  // Rings of cells round the query's cell, until nothing unvisited can be nearer.
  const int px = CellOf(p.x, minX_, cols_), pz = CellOf(p.z, minZ_, rows_);
  const float x1 = minX_ + static_cast<float>(cols_) * cellSize_, z1 = minZ_ + static_cast<float>(rows_) * cellSize_;
  auto edgeX = [&](int c) { return minX_ + static_cast<float>(c) * cellSize_; };
  auto edgeZ = [&](int c) { return minZ_ + static_cast<float>(c) * cellSize_; };
  for (int r = 0;; ++r) {
    const int cx0 = std::max(px - r, 0), cx1 = std::min(px + r, cols_ - 1);
    const int cz0 = std::max(pz - r, 0), cz1 = std::min(pz + r, rows_ - 1);
    if (pz - r >= 0)
      for (int cx = cx0; cx <= cx1; ++cx) visit(cx, pz - r);
    if (r > 0 && pz + r < rows_)
      for (int cx = cx0; cx <= cx1; ++cx) visit(cx, pz + r);
    if (r > 0) {
      // The rows above already covered the corners, so the side columns leave them out.
      const int inner0 = std::max(pz - r + 1, 0), inner1 = std::min(pz + r - 1, rows_ - 1);
      for (int cz = inner0; cz <= inner1; ++cz) {
        if (px - r >= 0) visit(px - r, cz);
        if (px + r < cols_) visit(px + r, cz);
      }
    }
    // The nearest any unvisited cell (west, east, south, north of the visited square) can be.
    float bound = INFINITY;
    // Each strip of unvisited cells gives a lower limit, as ground distance never exceeds the full
    // distance. With 16 m cells and a query 4 m from its cell's nearest inner edge, the limit is 4
    // after ring 0 and, with cells left on that side, 20 after ring 1. Only a lane running with
    // the heading can end the search early; one against it must wait until the whole grid is
    // visited.
    if (cx0 > 0) bound = std::min(bound, RectDistance(p, minX_, edgeX(cx0), minZ_, z1));
    if (cx1 < cols_ - 1) bound = std::min(bound, RectDistance(p, edgeX(cx1 + 1), x1, minZ_, z1));
    if (cz0 > 0) bound = std::min(bound, RectDistance(p, minX_, x1, minZ_, edgeZ(cz0)));
    if (cz1 < rows_ - 1) bound = std::min(bound, RectDistance(p, minX_, x1, edgeZ(cz1 + 1), z1));
    if (bound == INFINITY) break;  // every cell visited
    // A little slack for rounding in the distances.
    if (with.segment >= 0 && with.d < bound * (1 - 1e-5f) - 1e-4f) break;
  }
  const Best& b = with.segment >= 0 ? with : against;
  if (b.segment < 0) return false;
  const Segment& s = segments_[static_cast<size_t>(b.segment)];
  out = At(s.lane, s.index, b.along);
  out.distance = b.d;
  return true;
}

// Picks one of the lane's links at random; -1 means a dead end or an index out of range.
int RoadNetwork::NextLane(int lane) const {
  if (lane < 0 || lane >= static_cast<int>(lanes.size())) return -1;
  const std::vector<int>& next = lanes[static_cast<size_t>(lane)].next;
  if (next.empty()) return -1;
  return next[static_cast<size_t>(Random::Range(0, static_cast<int>(next.size())))];
}

LanePoint RoadNetwork::Advance(const LanePoint& from, float metres, int nextLane, bool* crossed) const {
  if (crossed) *crossed = false;
  LanePoint cur = from;
  float left = std::max(0.0f, metres);
  while (true) {
    const Lane& l = lanes.at(static_cast<size_t>(cur.lane));
    float segLen = Vec3::Distance(l.points[static_cast<size_t>(cur.segment)], l.points[static_cast<size_t>(cur.segment) + 1]);
    float room = std::max(0.0f, segLen - cur.along);
    // From 6 m along a 10 m segment, moving 7 m uses up the 4 m of room and lands 3 m into the
    // next segment.
    if (left <= room) return At(cur.lane, cur.segment, cur.along + left);
    left -= room;
    if (cur.segment + 2 < static_cast<int>(l.points.size())) {
      cur = At(cur.lane, cur.segment + 1, 0);
    } else if (nextLane >= 0) {
      cur = At(nextLane, 0, 0);
      nextLane = -1;  // one crossing: the lane after that is not chosen yet
      if (crossed) *crossed = true;
    } else {
      // With no lane left to cross into, the point stops at the lane's end and the remaining
      // metres are dropped.
      return At(cur.lane, cur.segment, segLen);
    }
  }
}

float RoadNetwork::RemainingOnLane(const LanePoint& from) const {
  const Lane& l = lanes.at(static_cast<size_t>(from.lane));
  // Starting below zero removes the part already driven: 4 m into a 10 m segment followed by a 5 m
  // one leaves 11.
  float sum = -from.along;
  for (size_t s = static_cast<size_t>(from.segment); s + 1 < l.points.size(); ++s)
    sum += Vec3::Distance(l.points[s], l.points[s + 1]);
  return std::max(0.0f, sum);
}

LanePoint RoadNetwork::AtDistance(float metres) const {
  if (segments_.empty()) return {};
  auto it = std::upper_bound(segments_.begin(), segments_.end(), metres,
                             [](float m, const Segment& s) { return m < s.start; });
  // The segment before the first later start holds the distance: with starts 0 and 10, 12 m falls
  // 2 m into the second. Negative distances clamp to the first segment's start, and those past the
  // total to the last one's end.
  const Segment& s = it == segments_.begin() ? *it : *(it - 1);
  return At(s.lane, s.index, Mathf::Clamp(metres - s.start, 0, s.length));
}
