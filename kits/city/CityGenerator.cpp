#include "platform/city/CityGenerator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/navigation/NavMeshSource.h"
#include "platform/physics/Collider.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"

namespace {

/// Thickness of the walkable boxes below the ground line (thin, but solid for the voxeliser).
constexpr float kSurfaceThickness = 0.2f;
/// Lot edge to the nearest building, and the alley between neighbouring buildings.
constexpr float kBuildingSetback = 1.5f;
constexpr float kAlleyWidth = 4.0f;
/// Smallest building footprint side; fewer buildings per lot when they would be smaller.
constexpr float kMinBuildingSide = 4.0f;
/// A building's footprint is this share of its plot side at least (drawn per side).
constexpr float kMinFootprintShare = 0.75f;
constexpr int kMaxBlocksPerSide = 64;
constexpr int kMaxBuildingsPerSide = 16;
constexpr int kTurnSegments = 6;

// Independent streams, so that changing one number does not reshuffle the rest of the city.
enum Stream : uint64_t { kParks = 1, kBuildings = 2, kStreetPoints = 3, kSidewalkPoints = 4 };

uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

/// SplitMix64 keyed by a few integers: the city's own generator.
struct CityRandom {
  uint64_t state = 0;
  CityRandom(std::initializer_list<uint64_t> keys) {
    for (uint64_t k : keys) state = Mix(state ^ k);
  }
  uint64_t Next() {
    state += 0x9e3779b97f4a7c15ull;
    return Mix(state);
  }
  /// Uniform in [0, 1).
  float Value() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
  float Range(float lo, float hi) { return lo + (hi - lo) * Value(); }
  int Index(int count) { return count > 0 ? static_cast<int>(Next() % static_cast<uint64_t>(count)) : 0; }
};

uint64_t Key(int v) { return static_cast<uint64_t>(static_cast<uint32_t>(v)); }

GameObject* Child(World& w, Transform& parent, const std::string& name, Vec3 local) {
  GameObject* go = w.CreateObject(name);
  go->transform().SetParent(&parent, false);
  go->transform().SetLocalPosition(local);
  return go;
}

/// A flat walkable surface with its top on the ground line; centre and size on x and z.
void Surface(World& w, Transform& parent, const std::string& name, float cx, float cz, float sx, float sz, int area,
             Material* material) {
  GameObject* go = Child(w, parent, name, {cx, -kSurfaceThickness / 2, cz});
  const Vec3 size{sx, kSurfaceThickness, sz};
  auto* source = go->AddComponent<NavMeshSource>();
  source->area = area;
  source->size = size;
  auto* r = go->AddComponent<MeshRenderer>();
  r->size = size;
  if (material) r->SetMaterial(material);
}

Vec3 Direction(CitySide side) {
  switch (side) {
    case CitySide::South:
      return Vec3::Back();
    case CitySide::East:
      return Vec3::Right();
    case CitySide::North:
      return Vec3::Forward();
    case CitySide::West:
      return Vec3::Left();
  }
  return Vec3::Forward();
}

/// How many buildings of at least kMinBuildingSide fit along a lot side (at least one).
int BuildingsThatFit(float lot) {
  return std::max(
      1, static_cast<int>(std::floor((lot - 2 * kBuildingSetback + kAlleyWidth) / (kMinBuildingSide + kAlleyWidth))));
}

}  // namespace

CityGenerator::Layout CityGenerator::Correct(bool warn) const {
  auto report = [&](const char* field, auto given, auto used) {
    if (warn && given != used)
      Log::Warning("CityGenerator '{}': {} {} is out of range; using {}", gameObject().name, field, given, used);
    return used;
  };
  Layout l;
  l.blocks = report("blocksPerSide", blocksPerSide, std::clamp(blocksPerSide, 1, kMaxBlocksPerSide));
  l.road = report("roadWidth", roadWidth, std::max(roadWidth, 2.0f));
  l.sidewalk = report("sidewalkWidth", sidewalkWidth, std::max(sidewalkWidth, 0.5f));
  l.block =
      report("blockSize", blockSize, std::max(blockSize, 2 * l.sidewalk + 2 * kBuildingSetback + kMinBuildingSide));
  // Lanes run between the crossings at both ends of a segment: leave them some length.
  l.crossing =
      report("crossingWidth", crossingWidth, std::clamp(crossingWidth, 1.0f, std::max(1.0f, (l.block - 2) / 2)));
  const int fit = std::min(kMaxBuildingsPerSide, BuildingsThatFit(l.block - 2 * l.sidewalk));
  l.buildingsPerSide =
      report("buildingsPerBlockSide", buildingsPerBlockSide, std::clamp(buildingsPerBlockSide, 1, fit));
  l.minHeight = report("minBuildingHeight", minBuildingHeight, std::max(minBuildingHeight, 1.0f));
  l.maxHeight = report("maxBuildingHeight", maxBuildingHeight, std::max(maxBuildingHeight, l.minHeight));
  l.parkChance = report("parkChance", parkChance, Mathf::Clamp01(parkChance));
  l.speedLimit = report("speedLimit", speedLimit, speedLimit > 0 ? speedLimit : 12.0f);
  l.pointSpacing = report("sidewalkPointSpacing", sidewalkPointSpacing, std::max(sidewalkPointSpacing, 1.0f));
  report("buildingLayer", buildingLayer, std::clamp(buildingLayer, 0, 31));
  return l;
}

CityGenerator::Layout CityGenerator::Plan() const { return generated_ ? layout_ : Correct(false); }

bool CityGenerator::ParkAt(const Layout& l, int bx, int bz) const {
  CityRandom rng{Key(seed), kParks, Key(bx), Key(bz)};
  return rng.Value() < l.parkChance;
}

CityRect CityGenerator::Bounds() const {
  const float h = Plan().Extent() / 2;
  const Transform& t = transform();
  CityRect r{INFINITY, -INFINITY, INFINITY, -INFINITY};
  for (Vec3 c : {Vec3{-h, 0, -h}, Vec3{h, 0, -h}, Vec3{-h, 0, h}, Vec3{h, 0, h}}) {
    const Vec3 p = t.TransformPoint(c);
    r.minX = std::min(r.minX, p.x), r.maxX = std::max(r.maxX, p.x);
    r.minZ = std::min(r.minZ, p.z), r.maxZ = std::max(r.maxZ, p.z);
  }
  return r;
}

CityRect CityGenerator::BlockRect(int bx, int bz) const {
  const Layout l = Plan();
  const Transform& t = transform();
  const Vec3 a = t.TransformPoint({l.Line(bx) + l.road / 2, 0, l.Line(bz) + l.road / 2});
  const Vec3 b = t.TransformPoint({l.Line(bx + 1) - l.road / 2, 0, l.Line(bz + 1) - l.road / 2});
  return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.z, b.z), std::max(a.z, b.z)};
}

Vec3 CityGenerator::BlockCenter(int bx, int bz) const {
  const Layout l = Plan();
  return transform().TransformPoint({l.Line(bx) + l.Pitch() / 2, 0, l.Line(bz) + l.Pitch() / 2});
}

bool CityGenerator::IsPark(int bx, int bz) const {
  const Layout l = Plan();
  return bx >= 0 && bz >= 0 && bx < l.blocks && bz < l.blocks && ParkAt(l, bx, bz);
}

Vec3 CityGenerator::LocalSidewalkPoint(const Layout& l, int bx, int bz, CitySide side, float t) const {
  const float cx = l.Line(bx) + l.Pitch() / 2, cz = l.Line(bz) + l.Pitch() / 2;
  const float h = l.block / 2 - l.sidewalk / 2;
  // Corners of the sidewalk's middle line, counter-clockwise from the south-west.
  const Vec3 corners[4] = {{cx - h, 0, cz - h}, {cx + h, 0, cz - h}, {cx + h, 0, cz + h}, {cx - h, 0, cz + h}};
  const int s = static_cast<int>(side) & 3;
  return Vec3::Lerp(corners[s], corners[(s + 1) & 3], t);
}

Vec3 CityGenerator::SidewalkPoint(int bx, int bz, CitySide side, float t) const {
  return transform().TransformPoint(LocalSidewalkPoint(Plan(), bx, bz, side, t));
}

Vec3 CityGenerator::RandomSidewalkPoint(uint32_t pointSeed) const {
  const Layout l = Plan();
  CityRandom rng{Key(seed), kSidewalkPoints, pointSeed};
  const int block = rng.Index(l.blocks * l.blocks);
  const auto side = static_cast<CitySide>(rng.Index(4));
  return SidewalkPoint(block % l.blocks, block / l.blocks, side, rng.Value());
}

LanePoint CityGenerator::RandomStreetPoint(uint32_t pointSeed) const {
  const RoadNetwork* net = Network();
  if (!net || streetLanes_ == 0) return {};
  CityRandom rng{Key(seed), kStreetPoints, pointSeed};
  // Street lanes all have the same length: a uniform lane, then a uniform place on it.
  const int lane = rng.Index(streetLanes_);
  const Lane& l = net->lanes[static_cast<size_t>(lane)];
  return net->At(lane, 0, rng.Value() * Vec3::Distance(l.points[0], l.points[1]));
}

LanePoint CityGenerator::NearestStreetPoint(Vec3 p, Vec3 heading) const {
  LanePoint out;
  if (const RoadNetwork* net = Network()) net->NearestLanePoint(p, out, heading);
  return out;
}

Material* CityGenerator::FindMaterial(const std::string& name) {
  if (name.empty()) return nullptr;
  auto* m = static_cast<Material*>(gameObject().world().FindAsset(Material::AssetKind, name));
  if (!m && std::find(missingMaterials_.begin(), missingMaterials_.end(), name) == missingMaterials_.end()) {
    missingMaterials_.push_back(name);
    Log::Warning("CityGenerator '{}': no Material named '{}'; its surfaces are drawn without one", gameObject().name,
                 name);
  }
  return m;
}

void CityGenerator::Awake() {
  layout_ = Correct(true);
  const Layout& l = layout_;
  World& w = gameObject().world();
  Transform& root = transform();

  const float groundSide = l.Extent() + 2 * kGroundMargin;
  GameObject* ground = Child(w, root, "Ground", {0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->size = {groundSide, 1, groundSide};

  GameObject* streets = Child(w, root, "Streets", Vec3::Zero());
  auto* net = streets->AddComponent<RoadNetwork>();
  BuildStreets(l, streets->transform());
  GameObject* blocks = Child(w, root, "Blocks", Vec3::Zero());
  BuildBlocks(l, blocks->transform());
  streetLanes_ = BuildLanes(l, *net);
  net->Rebuild();
  network_ = net;
  generated_ = true;
}

void CityGenerator::BuildStreets(const Layout& l, Transform& parent) {
  World& w = gameObject().world();
  Material* road = FindMaterial(roadMaterial);
  const int n = l.blocks;
  for (int j = 0; j <= n; ++j)
    for (int k = 0; k <= n; ++k)
      Surface(w, parent, fmt::format("Intersection_{}_{}", k, j), l.Line(k), l.Line(j), l.road, l.road, kRoadArea,
              road);

  // The segment east of x-line k on z-line j (alongX), or north of z-line j on x-line k.
  // Crossings only where there are sidewalks on both sides (not on the outer ring).
  auto segment = [&](bool alongX, int k, int j) {
    const int from = alongX ? k : j, line = alongX ? j : k;
    const float a = l.Line(from) + l.road / 2, b = l.Line(from + 1) - l.road / 2, across = l.Line(line);
    const char axis = alongX ? 'X' : 'Z';
    auto strip = [&](const std::string& name, float lo, float hi, int area) {
      if (alongX)
        Surface(w, parent, name, (lo + hi) / 2, across, hi - lo, l.road, area, road);
      else
        Surface(w, parent, name, across, (lo + hi) / 2, l.road, hi - lo, area, road);
    };
    if (line == 0 || line == n) {
      strip(fmt::format("Road{}_{}_{}", axis, k, j), a, b, kRoadArea);
      return;
    }
    strip(fmt::format("Road{}_{}_{}", axis, k, j), a + l.crossing, b - l.crossing, kRoadArea);
    strip(fmt::format("Crossing{}_{}_{}_{}", axis, k, j, alongX ? 'W' : 'S'), a, a + l.crossing, kSidewalkArea);
    strip(fmt::format("Crossing{}_{}_{}_{}", axis, k, j, alongX ? 'E' : 'N'), b - l.crossing, b, kSidewalkArea);
  };
  for (int j = 0; j <= n; ++j)
    for (int k = 0; k < n; ++k) segment(true, k, j);
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j < n; ++j) segment(false, k, j);
}

void CityGenerator::BuildBlocks(const Layout& l, Transform& parent) {
  World& w = gameObject().world();
  Material* pavement = FindMaterial(sidewalkMaterial);
  Material* park = FindMaterial(parkMaterial);
  Material* facade = FindMaterial(buildingMaterial);
  const int layer = std::clamp(buildingLayer, 0, 31);
  const float lot = l.block - 2 * l.sidewalk, mid = l.block / 2 - l.sidewalk / 2;
  const int per = l.buildingsPerSide;
  const float plot = (lot - 2 * kBuildingSetback - static_cast<float>(per - 1) * kAlleyWidth) / static_cast<float>(per);
  for (int j = 0; j < l.blocks; ++j)
    for (int i = 0; i < l.blocks; ++i) {
      GameObject* block =
          Child(w, parent, fmt::format("Block_{}_{}", i, j), {l.Line(i) + l.Pitch() / 2, 0, l.Line(j) + l.Pitch() / 2});
      Transform& bt = block->transform();
      Surface(w, bt, "Sidewalk_S", 0, -mid, l.block, l.sidewalk, kSidewalkArea, pavement);
      Surface(w, bt, "Sidewalk_E", mid, 0, l.sidewalk, lot, kSidewalkArea, pavement);
      Surface(w, bt, "Sidewalk_N", 0, mid, l.block, l.sidewalk, kSidewalkArea, pavement);
      Surface(w, bt, "Sidewalk_W", -mid, 0, l.sidewalk, lot, kSidewalkArea, pavement);
      if (ParkAt(l, i, j)) {
        Surface(w, bt, "Park", 0, 0, lot, lot, kSidewalkArea, park);
        continue;
      }
      Surface(w, bt, "Lot", 0, 0, lot, lot, kSidewalkArea, pavement);
      CityRandom rng{Key(seed), kBuildings, Key(i), Key(j)};
      for (int b = 0; b < per; ++b)
        for (int a = 0; a < per; ++a) {
          const float x0 = -lot / 2 + kBuildingSetback + static_cast<float>(a) * (plot + kAlleyWidth);
          const float z0 = -lot / 2 + kBuildingSetback + static_cast<float>(b) * (plot + kAlleyWidth);
          const float sx = plot * rng.Range(kMinFootprintShare, 1), sz = plot * rng.Range(kMinFootprintShare, 1);
          const float cx = x0 + rng.Range(0, plot - sx) + sx / 2, cz = z0 + rng.Range(0, plot - sz) + sz / 2;
          const float height = rng.Range(l.minHeight, l.maxHeight);
          GameObject* go = Child(w, bt, fmt::format("Building_{}", b * per + a), {cx, height / 2, cz});
          go->tag = "Untagged";
          go->SetLayer(layer);
          const Vec3 size{sx, height, sz};
          go->AddComponent<BoxCollider>()->size = size;
          auto* r = go->AddComponent<MeshRenderer>();
          r->size = size;
          if (facade) r->SetMaterial(facade);
          auto* obstacle = go->AddComponent<NavMeshSource>();
          obstacle->kind = NavMeshSourceKind::Obstacle;
          obstacle->size = size;
        }
    }
}

int CityGenerator::BuildLanes(const Layout& l, RoadNetwork& net) const {
  const Transform& t = transform();
  const int n = l.blocks;
  const float q = l.road / 4;  // lane centre from the street's middle
  auto lane = [&](Vec3 from, Vec3 to) {
    Lane ln;
    ln.points = {t.TransformPoint(from), t.TransformPoint(to)};
    ln.speedLimit = l.speedLimit;
    return ln;
  };
  // Street lanes: along x (eastbound, westbound) on each z-line, then along z (northbound,
  // southbound) on each x-line. Driving on the right: right of +x is -z, right of +z is +x.
  std::vector<Lane>& lanes = net.lanes;
  lanes.clear();
  const auto sn = static_cast<size_t>(n);
  lanes.reserve(4 * sn * (sn + 1) + 12 * (sn + 1) * (sn + 1));
  for (int j = 0; j <= n; ++j)
    for (int k = 0; k < n; ++k) {
      const float a = l.Line(k) + l.road / 2 + l.crossing, b = l.Line(k + 1) - l.road / 2 - l.crossing, z = l.Line(j);
      lanes.push_back(lane({a, 0, z - q}, {b, 0, z - q}));
      lanes.push_back(lane({b, 0, z + q}, {a, 0, z + q}));
    }
  const int zBase = static_cast<int>(lanes.size());
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j < n; ++j) {
      const float a = l.Line(j) + l.road / 2 + l.crossing, b = l.Line(j + 1) - l.road / 2 - l.crossing, x = l.Line(k);
      lanes.push_back(lane({x + q, 0, a}, {x + q, 0, b}));
      lanes.push_back(lane({x - q, 0, b}, {x - q, 0, a}));
    }
  const int streetLanes = static_cast<int>(lanes.size());
  auto xLane = [&](int k, int j, bool east) { return 2 * (j * n + k) + (east ? 0 : 1); };
  auto zLane = [&](int k, int j, bool north) { return zBase + 2 * (k * n + j) + (north ? 0 : 1); };

  // Connectors: at each intersection from every street lane coming in to every street lane
  // going out on another arm. Arms in CitySide order; -1 where there is no arm.
  for (int j = 0; j <= n; ++j)
    for (int k = 0; k <= n; ++k) {
      const int in[4] = {j > 0 ? zLane(k, j - 1, true) : -1, k < n ? xLane(k, j, false) : -1,
                         j < n ? zLane(k, j, false) : -1, k > 0 ? xLane(k - 1, j, true) : -1};
      const int out[4] = {j > 0 ? zLane(k, j - 1, false) : -1, k < n ? xLane(k, j, true) : -1,
                          j < n ? zLane(k, j, true) : -1, k > 0 ? xLane(k - 1, j, false) : -1};
      for (int a = 0; a < 4; ++a) {
        if (in[a] < 0) continue;
        for (int b = 0; b < 4; ++b) {
          if (b == a || out[b] < 0) continue;
          const Vec3 p0 = lanes[static_cast<size_t>(in[a])].points.back();
          const Vec3 p1 = lanes[static_cast<size_t>(out[b])].points.front();
          Lane c;
          c.speedLimit = l.speedLimit;
          c.next = {out[b]};
          if ((a ^ b) == 2) {
            c.points = {p0, p1};  // straight on
          } else {
            // A quadratic curve whose control point is where the two lanes' lines cross.
            const Vec3 din = t.TransformDirection(-Direction(static_cast<CitySide>(a)));
            const Vec3 ctrl = p0 + din * Vec3::Dot(p1 - p0, din);
            for (int s = 0; s <= kTurnSegments; ++s) {
              const float u = static_cast<float>(s) / kTurnSegments;
              c.points.push_back(p0 * ((1 - u) * (1 - u)) + ctrl * (2 * u * (1 - u)) + p1 * (u * u));
            }
          }
          lanes[static_cast<size_t>(in[a])].next.push_back(static_cast<int>(lanes.size()));
          lanes.push_back(std::move(c));
        }
      }
    }

  // Sidewalk points along every side of every block, evenly spaced.
  std::vector<Vec3>& points = net.sidewalkPoints;
  points.clear();
  const int perSide = std::max(1, static_cast<int>(std::lround((l.block - l.sidewalk) / l.pointSpacing)));
  points.reserve(sn * sn * 4 * static_cast<size_t>(perSide));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (int s = 0; s < 4; ++s)
        for (int m = 0; m < perSide; ++m) {
          const float u = (static_cast<float>(m) + 0.5f) / static_cast<float>(perSide);
          points.push_back(t.TransformPoint(LocalSidewalkPoint(l, i, j, static_cast<CitySide>(s), u)));
        }
  return streetLanes;
}

void RegisterCityTypes(World& world) { world.RegisterComponent<CityGenerator>(); }
