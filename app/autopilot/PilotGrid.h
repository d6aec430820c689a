#pragma once
// The autopilot's map of where a person can walk or drive: a grid over the city marking how
// far each cell lies from the nearest thing standing on the ground, and which cells are
// street. Paths are A* over the cells (streets cost more on foot, pavement more by car),
// with their corners cut wherever the straight way is clear.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <vector>

#include "platform/Engine.h"
#include "platform/city/CityGenerator.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

/// An axis-aligned rectangle on the ground (x, z).
struct GroundRect {
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  bool Contains(float x, float z) const { return x >= minX && x <= maxX && z >= minZ && z <= maxZ; }
};

enum class Travel : uint8_t { OnFoot, ByCar };

class PilotGrid {
 public:
  static constexpr float kCell = 2.0f;
  /// Clearance a cell's centre needs from anything standing: a person, a car.
  static constexpr float kFootClearance = 0.9f;
  static constexpr float kCarClearance = 1.7f;

  /// Builds over `area` with obstacles and the cells that lie outside every block (streets).
  void Build(GroundRect area, const std::vector<GroundRect>& obstacles, const std::vector<GroundRect>& blocks);
  /// Builds from the world's CityGenerator (area, blocks) and its standing static colliders
  /// (buildings, fixed props). False, and nothing built, when the world has no city.
  bool BuildFromWorld(World& world);
  bool Built() const { return nx_ > 0; }

  /// Waypoints from `from` to `to` (the last one is `to` itself when it is free, else the free
  /// cell nearest it); empty when no way is found.
  std::vector<Vec3> FindPath(Vec3 from, Vec3 to, Travel travel) const;
  /// True when every cell on the straight line between the points is free.
  bool Clear(Vec3 a, Vec3 b, Travel travel) const;
  bool Free(Vec3 p, Travel travel) const;
  /// True when p lies on a street (outside every block).
  bool OnStreet(Vec3 p) const;

 private:
  int Index(int ix, int iz) const { return iz * nx_ + ix; }
  bool CellOf(Vec3 p, int& ix, int& iz) const;
  Vec3 Centre(int ix, int iz) const;
  bool FreeCell(int i, Travel travel) const;
  float Cost(int i, Travel travel) const;
  int NearestFree(int ix, int iz, Travel travel) const;
  /// Clear, and on one kind of ground after the first steps from a.
  bool ClearOn(Vec3 a, Vec3 b, Travel travel, bool street) const;

  GroundRect area_;
  int nx_ = 0, nz_ = 0;
  /// Metres from each cell's centre to the nearest obstacle (capped).
  std::vector<float> clearance_;
  std::vector<uint8_t> street_;
};

// ---- implementation

namespace autopilot_grid {

/// Clearance is only needed up to the larger of the two; beyond it every cell is alike.
inline constexpr float kClearanceCap = 3.0f;
/// On foot streets are crossed rather than walked (traffic); by car pavement is avoided.
inline constexpr float kFootStreetCost = 2.5f;
inline constexpr float kCarPavementCost = 4.0f;
/// Colliders lower than this (the ground) or starting higher (overhead) do not block.
inline constexpr float kLowest = 0.3f;
inline constexpr float kHighest = 2.5f;
/// The ring of street round the city's last blocks, and a little more.
inline constexpr float kAreaMargin = 6.0f;

inline float Clearance(Travel travel) {
  return travel == Travel::OnFoot ? PilotGrid::kFootClearance : PilotGrid::kCarClearance;
}

inline bool StandingTag(const GameObject& root) {
  // Characters and vehicles move: they are met on the way, not planned around.
  return root.CompareTag("Player") || root.CompareTag("Enemy") || root.CompareTag("Human") ||
         root.CompareTag("Vehicle");
}

}  // namespace autopilot_grid

inline void PilotGrid::Build(GroundRect area, const std::vector<GroundRect>& obstacles, const std::vector<GroundRect>& blocks) {
  area_ = area;
  nx_ = std::max(1, static_cast<int>(std::ceil((area.maxX - area.minX) / kCell)));
  nz_ = std::max(1, static_cast<int>(std::ceil((area.maxZ - area.minZ) / kCell)));
  clearance_.assign(static_cast<size_t>(nx_) * static_cast<size_t>(nz_), autopilot_grid::kClearanceCap);
  street_.assign(clearance_.size(), 1);
  for (const GroundRect& o : obstacles) {
    int x0, z0, x1, z1;
    CellOf({o.minX - autopilot_grid::kClearanceCap, 0, o.minZ - autopilot_grid::kClearanceCap}, x0, z0);
    CellOf({o.maxX + autopilot_grid::kClearanceCap, 0, o.maxZ + autopilot_grid::kClearanceCap}, x1, z1);
    for (int iz = z0; iz <= z1; ++iz)
      for (int ix = x0; ix <= x1; ++ix) {
        const Vec3 c = Centre(ix, iz);
        const float dx = std::max({o.minX - c.x, 0.0f, c.x - o.maxX});
        const float dz = std::max({o.minZ - c.z, 0.0f, c.z - o.maxZ});
        float& slot = clearance_[static_cast<size_t>(Index(ix, iz))];
        slot = std::min(slot, std::sqrt(dx * dx + dz * dz));
      }
  }
  for (const GroundRect& b : blocks) {
    int x0, z0, x1, z1;
    CellOf({b.minX, 0, b.minZ}, x0, z0);
    CellOf({b.maxX, 0, b.maxZ}, x1, z1);
    for (int iz = z0; iz <= z1; ++iz)
      for (int ix = x0; ix <= x1; ++ix) {
        const Vec3 c = Centre(ix, iz);
        if (b.Contains(c.x, c.z)) street_[static_cast<size_t>(Index(ix, iz))] = 0;
      }
  }
}

inline bool PilotGrid::BuildFromWorld(World& world) {
  std::vector<CityGenerator*> cities;
  world.FindAll(cities);
  if (cities.empty() || !cities.front()->Generated()) return false;
  const CityGenerator& city = *cities.front();
  const CityRect b = city.Bounds();
  const GroundRect area{b.minX - autopilot_grid::kAreaMargin, b.maxX + autopilot_grid::kAreaMargin, b.minZ - autopilot_grid::kAreaMargin, b.maxZ + autopilot_grid::kAreaMargin};

  std::vector<GroundRect> blocks;
  for (int bz = 0; bz < city.BlockCount(); ++bz)
    for (int bx = 0; bx < city.BlockCount(); ++bx) {
      const CityRect r = city.BlockRect(bx, bz);
      blocks.push_back({r.minX, r.maxX, r.minZ, r.maxZ});
    }

  std::vector<GroundRect> obstacles;
  std::vector<BoxCollider*> boxes;
  for (GameObject* go : world.AllObjects()) {
    if (!go->ActiveInHierarchy() || go->IsDestroying()) continue;
    boxes.clear();
    go->GetComponents(boxes);
    for (BoxCollider* box : boxes) {
      if (!box->enabled() || box->isTrigger) continue;
      if (Rigidbody* body = box->AttachedRigidbody()) {
        if (!body->IsKinematic() || autopilot_grid::StandingTag(body->transform().Root().gameObject())) continue;
      }
      const Transform& t = go->transform();
      GroundRect r{std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                   std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()};
      float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
      for (int corner = 0; corner < 8; ++corner) {
        const Vec3 local = box->center + Vec3{(corner & 1 ? 0.5f : -0.5f) * box->size.x,
                                              (corner & 2 ? 0.5f : -0.5f) * box->size.y,
                                              (corner & 4 ? 0.5f : -0.5f) * box->size.z};
        const Vec3 p = t.TransformPoint(local);
        r.minX = std::min(r.minX, p.x), r.maxX = std::max(r.maxX, p.x);
        r.minZ = std::min(r.minZ, p.z), r.maxZ = std::max(r.maxZ, p.z);
        low = std::min(low, p.y), high = std::max(high, p.y);
      }
      if (high < autopilot_grid::kLowest || low > autopilot_grid::kHighest) continue;
      obstacles.push_back(r);
    }
  }
  Build(area, obstacles, blocks);
  return true;
}

inline bool PilotGrid::CellOf(Vec3 p, int& ix, int& iz) const {
  ix = static_cast<int>(std::floor((p.x - area_.minX) / kCell));
  iz = static_cast<int>(std::floor((p.z - area_.minZ) / kCell));
  const bool inside = ix >= 0 && iz >= 0 && ix < nx_ && iz < nz_;
  ix = std::clamp(ix, 0, std::max(0, nx_ - 1));
  iz = std::clamp(iz, 0, std::max(0, nz_ - 1));
  return inside;
}

inline Vec3 PilotGrid::Centre(int ix, int iz) const {
  return {area_.minX + (static_cast<float>(ix) + 0.5f) * kCell, 0, area_.minZ + (static_cast<float>(iz) + 0.5f) * kCell};
}

inline bool PilotGrid::FreeCell(int i, Travel travel) const {
  return clearance_[static_cast<size_t>(i)] >= autopilot_grid::Clearance(travel);
}

inline float PilotGrid::Cost(int i, Travel travel) const {
  const bool street = street_[static_cast<size_t>(i)] != 0;
  if (travel == Travel::OnFoot) return street ? autopilot_grid::kFootStreetCost : 1.0f;
  return street ? 1.0f : autopilot_grid::kCarPavementCost;
}

inline bool PilotGrid::Free(Vec3 p, Travel travel) const {
  int ix, iz;
  if (!Built() || !CellOf(p, ix, iz)) return false;
  return FreeCell(Index(ix, iz), travel);
}

inline bool PilotGrid::OnStreet(Vec3 p) const {
  int ix, iz;
  if (!Built() || !CellOf(p, ix, iz)) return false;
  return street_[static_cast<size_t>(Index(ix, iz))] != 0;
}

inline bool PilotGrid::ClearOn(Vec3 a, Vec3 b, Travel travel, bool street) const {
  const float length = Vec3::Distance({a.x, 0, a.z}, {b.x, 0, b.z});
  const int steps = std::max(1, static_cast<int>(std::ceil(length / (kCell * 0.25f))));
  for (int s = 0; s <= steps; ++s) {
    const Vec3 p = Vec3::Lerp(a, b, static_cast<float>(s) / static_cast<float>(steps));
    if (!Free(p, travel)) return false;
    // The anchor itself may stand on the other kind of ground.
    if (OnStreet(p) != street && static_cast<float>(s) / static_cast<float>(steps) * length > 1.5f * kCell) return false;
  }
  return true;
}

inline bool PilotGrid::Clear(Vec3 a, Vec3 b, Travel travel) const {
  if (!Built()) return false;
  const float length = Vec3::Distance({a.x, 0, a.z}, {b.x, 0, b.z});
  const int steps = std::max(1, static_cast<int>(std::ceil(length / (kCell * 0.25f))));
  for (int s = 0; s <= steps; ++s) {
    const float u = static_cast<float>(s) / static_cast<float>(steps);
    if (!Free(Vec3::Lerp(a, b, u), travel)) return false;
  }
  return true;
}

inline int PilotGrid::NearestFree(int ix, int iz, Travel travel) const {
  if (FreeCell(Index(ix, iz), travel)) return Index(ix, iz);
  // Rings of growing radius; the first free cell found on the smallest ring wins.
  const int maxRing = std::max(nx_, nz_);
  for (int ring = 1; ring < maxRing; ++ring) {
    int best = -1;
    float bestD = std::numeric_limits<float>::max();
    for (int dz = -ring; dz <= ring; ++dz)
      for (int dx = -ring; dx <= ring; ++dx) {
        if (std::max(std::abs(dx), std::abs(dz)) != ring) continue;
        const int x = ix + dx, z = iz + dz;
        if (x < 0 || z < 0 || x >= nx_ || z >= nz_) continue;
        const int i = Index(x, z);
        const float d = static_cast<float>(dx * dx + dz * dz);
        if (FreeCell(i, travel) && d < bestD) bestD = d, best = i;
      }
    if (best >= 0) return best;
  }
  return -1;
}

inline std::vector<Vec3> PilotGrid::FindPath(Vec3 from, Vec3 to, Travel travel) const {
  if (!Built()) return {};
  int sx, sz, gx, gz;
  CellOf(from, sx, sz);
  CellOf(to, gx, gz);
  const int start = NearestFree(sx, sz, travel), goal = NearestFree(gx, gz, travel);
  if (start < 0 || goal < 0) return {};

  const size_t n = clearance_.size();
  std::vector<float> g(n, std::numeric_limits<float>::max());
  std::vector<int> parent(n, -1);
  std::vector<uint8_t> closed(n, 0);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  const int goalX = goal % nx_, goalZ = goal / nx_;
  auto heuristic = [&](int i) {
    const float dx = static_cast<float>(std::abs(i % nx_ - goalX)), dz = static_cast<float>(std::abs(i / nx_ - goalZ));
    return kCell * (std::max(dx, dz) + 0.41421356f * std::min(dx, dz));
  };
  g[static_cast<size_t>(start)] = 0;
  open.push({heuristic(start), start});
  while (!open.empty()) {
    const int cur = open.top().second;
    open.pop();
    if (closed[static_cast<size_t>(cur)]) continue;
    closed[static_cast<size_t>(cur)] = 1;
    if (cur == goal) break;
    const int cx = cur % nx_, cz = cur / nx_;
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dz == 0) continue;
        const int x = cx + dx, z = cz + dz;
        if (x < 0 || z < 0 || x >= nx_ || z >= nz_) continue;
        const int next = Index(x, z);
        if (closed[static_cast<size_t>(next)] || !FreeCell(next, travel)) continue;
        // No corner cutting: a diagonal step needs both of its sides free.
        if (dx != 0 && dz != 0 && (!FreeCell(Index(cx + dx, cz), travel) || !FreeCell(Index(cx, cz + dz), travel)))
          continue;
        const float step = (dx != 0 && dz != 0 ? 1.41421356f : 1.0f) * kCell * Cost(next, travel);
        const float cost = g[static_cast<size_t>(cur)] + step;
        if (cost >= g[static_cast<size_t>(next)]) continue;
        g[static_cast<size_t>(next)] = cost;
        parent[static_cast<size_t>(next)] = cur;
        open.push({cost + heuristic(next), next});
      }
  }
  if (!closed[static_cast<size_t>(goal)]) return {};

  std::vector<Vec3> cells;
  for (int i = goal; i >= 0; i = parent[static_cast<size_t>(i)]) cells.push_back(Centre(i % nx_, i / nx_));
  std::reverse(cells.begin(), cells.end());
  const bool goalFree = Free(to, travel);
  if (goalFree) cells.back() = {to.x, 0, to.z};

  // Cut corners: from each kept point go straight as far as the way stays clear and on the
  // same kind of ground (street or pavement), so that cutting never undoes the costs.
  std::vector<Vec3> path;
  Vec3 anchor = {from.x, 0, from.z};
  size_t i = 0;
  while (i < cells.size()) {
    const bool street = OnStreet(cells[i]);
    size_t j = i;
    while (j + 1 < cells.size() && OnStreet(cells[j + 1]) == street && ClearOn(anchor, cells[j + 1], travel, street)) ++j;
    path.push_back(cells[j]);
    anchor = cells[j];
    i = j + 1;
  }
  for (Vec3& p : path) p.y = to.y;
  return path;
}
