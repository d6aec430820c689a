/*
 * Generates a square city from a seed and a few sizes: streets, sidewalks, parks, buildings,
 * traffic lanes and decoration. Awake corrects the settings into layout_, builds the objects and
 * the lane graph from it and sets generated_ last; from then on Plan hands out that fixed layout.
 * Parks and building boxes are not stored but drawn again from keyed random streams, so the scene,
 * the decoration and the plan picture agree because they all ask ParkAt and Buildings. Places are
 * worked out around the city's centre and moved to the world by the transform. Decoration waits
 * until it is first asked for.
 */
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
// Bounds the amount of generated work: at 64 blocks per side BuildLanes already reserves room for
// 67340 lanes.
constexpr int kMaxBlocksPerSide = 64;
constexpr int kMaxBuildingsPerSide = 16;
// A turn is drawn with this many straight pieces, so it has seven points.
constexpr int kTurnSegments = 6;

// Independent streams, so that changing one number does not reshuffle the rest of the city.
enum Stream : uint64_t { kParks = 1, kBuildings = 2, kStreetPoints = 3, kSidewalkPoints = 4, kDecor = 5 };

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
    // Each key is mixed into the result of the ones before it, so their order matters: block (1,
    // 2) gets a different stream from block (2, 1).
    for (uint64_t k : keys) state = Mix(state ^ k);
  }
  uint64_t Next() {
    state += 0x9e3779b97f4a7c15ull;
    return Mix(state);
  }
  /// Uniform in [0, 1).
  float Value() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
  float Range(float lo, float hi) { return lo + (hi - lo) * Value(); }
  // A count of zero or less gives 0 and takes no number from the stream.
  int Index(int count) { return count > 0 ? static_cast<int>(Next() % static_cast<uint64_t>(count)) : 0; }
};

// Goes through 32 bits so that a negative number is not sign-extended: -1 becomes 0xffffffff.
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
  // Sunk by half its thickness: a box 0.2 thick centred at -0.1 has its top exactly at 0.
  GameObject* go = Child(w, parent, name, {cx, -kSurfaceThickness / 2, cz});
  const Vec3 size{sx, kSurfaceThickness, sz};
  auto* source = go->AddComponent<NavMeshSource>();
  source->area = area;
  source->size = size;
  auto* r = go->AddComponent<MeshRenderer>();
  r->size = size;
  if (material) r->SetMaterial(material);
}

// The outward direction of a block's side, in the city's own axes. BuildLanes also uses it for the
// arms of an intersection.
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
  // n buildings need n sides and n - 1 alleys. Adding one alley to the free length lets it be
  // divided by side plus alley: a lot of 40 gives (40 - 3 + 4) / 8 = 5.1, so 5, which take 36 of
  // the 37 available.
  return std::max(
      1, static_cast<int>(std::floor((lot - 2 * kBuildingSetback + kAlleyWidth) / (kMinBuildingSide + kAlleyWidth))));
}

}  // namespace

// Builds a usable layout from the settings without changing them. The order matters, since later
// limits use values already corrected: the block needs the sidewalk, the crossing needs the block,
// and the greatest height needs the least. With warn set, each value that had to change is logged.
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
  // The smallest block still holds two sidewalks, two setbacks and one building: with sidewalks of
  // 2 that is 4 + 3 + 4 = 11.
  l.block =
      report("blockSize", blockSize, std::max(blockSize, 2 * l.sidewalk + 2 * kBuildingSetback + kMinBuildingSide));
  // Lanes run between the crossings at both ends of a segment: leave them some length.
  l.crossing =
      report("crossingWidth", crossingWidth, std::clamp(crossingWidth, 1.0f, std::max(1.0f, (l.block - 2) / 2)));
  const int fit = std::min(kMaxBuildingsPerSide, BuildingsThatFit(l.block - 2 * l.sidewalk));
  l.buildingsPerSide =
      report("buildingsPerBlockSide", buildingsPerBlockSide, std::clamp(buildingsPerBlockSide, 1, fit));
  l.minHeight = report("minBuildingHeight", minBuildingHeight, std::max(minBuildingHeight, 1.0f));
  // Never below the least height: settings of 20 and 10 give buildings of exactly 20.
  l.maxHeight = report("maxBuildingHeight", maxBuildingHeight, std::max(maxBuildingHeight, l.minHeight));
  l.parkChance = report("parkChance", parkChance, Mathf::Clamp01(parkChance));
  l.speedLimit = report("speedLimit", speedLimit, speedLimit > 0 ? speedLimit : 12.0f);
  l.pointSpacing = report("sidewalkPointSpacing", sidewalkPointSpacing, std::max(sidewalkPointSpacing, 1.0f));
  // Only reported here; the layout does not carry the layer, and BuildBlocks clamps it again for
  // itself.
  report("buildingLayer", buildingLayer, std::clamp(buildingLayer, 0, 31));
  return l;
}

// Before generation the current settings are corrected quietly at each call; afterwards the layout
// used for building stays in force even if those settings change.
CityGenerator::Layout CityGenerator::Plan() const { return generated_ ? layout_ : Correct(false); }

bool CityGenerator::ParkAt(const Layout& l, int bx, int bz) const {
  // Each block has its own stream, so the answer does not depend on which blocks were asked about
  // before. As Value stays below 1, a chance of 0 gives no parks and a chance of 1 makes every
  // block one.
  CityRandom rng{Key(seed), kParks, Key(bx), Key(bz)};
  return rng.Value() < l.parkChance;
}

CityRect CityGenerator::Bounds() const {
  const float h = Plan().Extent() / 2;
  const Transform& t = transform();
  // Starts inside out, so the first corner sets all four limits. All corners are needed because a
  // turned city may have its extremes at any of them.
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
  // Turning the city can swap which corner has the smaller coordinate, so the two are sorted
  // again.
  return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.z, b.z), std::max(a.z, b.z)};
}

Vec3 CityGenerator::BlockCenter(int bx, int bz) const {
  const Layout l = Plan();
  // Half a pitch past the street line before the block, which is midway between the two street
  // lines around it.
  return transform().TransformPoint({l.Line(bx) + l.Pitch() / 2, 0, l.Line(bz) + l.Pitch() / 2});
}

bool CityGenerator::IsPark(int bx, int bz) const {
  const Layout l = Plan();
  // Indices outside the city are answered with false, though the random stream would give a value
  // for them too.
  return bx >= 0 && bz >= 0 && bx < l.blocks && bz < l.blocks && ParkAt(l, bx, bz);
}

Vec3 CityGenerator::LocalSidewalkPoint(const Layout& l, int bx, int bz, CitySide side, float t) const {
  const float cx = l.Line(bx) + l.Pitch() / 2, cz = l.Line(bz) + l.Pitch() / 2;
  // Half the side of the middle line: a block of 40 with sidewalks of 4 gives 18, two units in
  // from the block's edge.
  const float h = l.block / 2 - l.sidewalk / 2;
  // Corners of the sidewalk's middle line, counter-clockwise from the south-west.
  const Vec3 corners[4] = {{cx - h, 0, cz - h}, {cx + h, 0, cz - h}, {cx + h, 0, cz + h}, {cx - h, 0, cz + h}};
  const int s = static_cast<int>(side) & 3;
  // One side ends where the next begins, and the mask wraps the last corner back to the first.
  return Vec3::Lerp(corners[s], corners[(s + 1) & 3], t);
}

Vec3 CityGenerator::SidewalkPoint(int bx, int bz, CitySide side, float t) const {
  return transform().TransformPoint(LocalSidewalkPoint(Plan(), bx, bz, side, t));
}

Vec3 CityGenerator::RandomSidewalkPoint(uint32_t pointSeed) const {
  const Layout l = Plan();
  CityRandom rng{Key(seed), kSidewalkPoints, pointSeed};
  // One draw covers the whole grid and is split into column and row below: with 4 blocks per side,
  // 7 means column 3, row 1. The same pointSeed gives the same place again.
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
  // Works because BuildLanes puts the street lanes before the connectors: an index below
  // streetLanes_ cannot land on a turn inside an intersection.
  const Lane& l = net->lanes[static_cast<size_t>(lane)];
  return net->At(lane, 0, rng.Value() * Vec3::Distance(l.points[0], l.points[1]));
}

LanePoint CityGenerator::NearestStreetPoint(Vec3 p, Vec3 heading) const {
  LanePoint out;
  if (const RoadNetwork* net = Network()) net->NearestLanePoint(p, out, heading);
  return out;
}

// An empty name means no material is wanted and gives no warning. A name that is not found is
// remembered, so it is logged once and not for every use.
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
  // Comes first, as every step below builds from this one corrected layout.
  layout_ = Correct(true);
  const Layout& l = layout_;
  World& w = gameObject().world();
  Transform& root = transform();

  const float groundSide = l.Extent() + 2 * kGroundMargin;
  // A single box one unit thick, with its top at height 0, is the floor for physics. The street
  // and sidewalk surfaces add no colliders of their own.
  GameObject* ground = Child(w, root, "Ground", {0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->size = {groundSide, 1, groundSide};

  GameObject* streets = Child(w, root, "Streets", Vec3::Zero());
  auto* net = streets->AddComponent<RoadNetwork>();
  BuildStreets(l, streets->transform());
  GameObject* blocks = Child(w, root, "Blocks", Vec3::Zero());
  BuildBlocks(l, blocks->transform());
  streetLanes_ = BuildLanes(l, *net);
  // Runs after BuildLanes has filled the lanes and sidewalk points, so that the network works from
  // the finished data.
  net->Rebuild();
  network_ = net;
  generated_ = true;
}

void CityGenerator::BuildStreets(const Layout& l, Transform& parent) {
  World& w = gameObject().world();
  Material* road = FindMaterial(roadMaterial);
  // With no crossing material set, crossings look like road. One that is set but not found leaves
  // them without a material.
  Material* zebra = crossingMaterial.empty() ? road : FindMaterial(crossingMaterial);
  const int n = l.blocks;
  for (int j = 0; j <= n; ++j)
    for (int k = 0; k <= n; ++k)
      Surface(w, parent, fmt::format("Intersection_{}_{}", k, j), l.Line(k), l.Line(j), l.road, l.road, kRoadArea,
              road);

  // The segment east of x-line k on z-line j (alongX), or north of z-line j on x-line k.
  // Crossings only where there are sidewalks on both sides (not on the outer ring).
  auto segment = [&](bool alongX, int k, int j) {
    // For a segment along x, k counts along the street and j picks the street; along z the two
    // swap roles.
    const int from = alongX ? k : j, line = alongX ? j : k;
    const float a = l.Line(from) + l.road / 2, b = l.Line(from + 1) - l.road / 2, across = l.Line(line);
    const char axis = alongX ? 'X' : 'Z';
    auto strip = [&](const std::string& name, float lo, float hi, int area) {
      Material* m = area == kSidewalkArea ? zebra : road;
      if (alongX)
        Surface(w, parent, name, (lo + hi) / 2, across, hi - lo, l.road, area, m);
      else
        Surface(w, parent, name, across, (lo + hi) / 2, l.road, hi - lo, area, m);
    };
    // The outer ring has a sidewalk on one side only, so its road runs from intersection to
    // intersection in one piece.
    if (line == 0 || line == n) {
      strip(fmt::format("Road{}_{}_{}", axis, k, j), a, b, kRoadArea);
      return;
    }
    // The road is shortened by a crossing at each end, and the two strips below fill the gaps.
    // With a block of 40 and crossings of 3, the road part is 34 long. The strips carry the
    // sidewalk area, which also selects their material.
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
  for (int j = 0; j < l.blocks; ++j)
    for (int i = 0; i < l.blocks; ++i) {
      GameObject* block =
          Child(w, parent, fmt::format("Block_{}_{}", i, j), {l.Line(i) + l.Pitch() / 2, 0, l.Line(j) + l.Pitch() / 2});
      Transform& bt = block->transform();
      // South and north run the full block while east and west cover only the lot's length, so the
      // corners are not laid twice. For a block of 40 and sidewalks of 4 these are 40 and 32 long,
      // centred 18 from the middle.
      Surface(w, bt, "Sidewalk_S", 0, -mid, l.block, l.sidewalk, kSidewalkArea, pavement);
      Surface(w, bt, "Sidewalk_E", mid, 0, l.sidewalk, lot, kSidewalkArea, pavement);
      Surface(w, bt, "Sidewalk_N", 0, mid, l.block, l.sidewalk, kSidewalkArea, pavement);
      Surface(w, bt, "Sidewalk_W", -mid, 0, l.sidewalk, lot, kSidewalkArea, pavement);
      if (ParkAt(l, i, j)) {
        Surface(w, bt, "Park", 0, 0, lot, lot, kSidewalkArea, park);
        continue;
      }
      Surface(w, bt, "Lot", 0, 0, lot, lot, kSidewalkArea, pavement);
      int index = 0;
      for (const BuildingBox& b : Buildings(l, i, j)) {
        // Centred at half its height, so the building stands on the ground line.
        GameObject* go = Child(w, bt, fmt::format("Building_{}", index++), {b.cx, b.height / 2, b.cz});
        go->tag = "Untagged";
        go->SetLayer(layer);
        const Vec3 size{b.sx, b.height, b.sz};
        go->AddComponent<BoxCollider>()->size = size;
        auto* r = go->AddComponent<MeshRenderer>();
        r->size = size;
        if (facade) r->SetMaterial(facade);
        auto* obstacle = go->AddComponent<NavMeshSource>();
        // Marks the box as an obstacle for navigation, whereas the surfaces around it are given a
        // walkable area.
        obstacle->kind = NavMeshSourceKind::Obstacle;
        obstacle->size = size;
      }
    }
}

// Divides the lot into equal plots with alleys between them and places one building of random size
// in each. The result depends only on the layout, the seed and the block, so repeated calls give
// the same boxes. Changing the order or number of draws changes the buildings that follow in the
// block.
std::vector<CityGenerator::BuildingBox> CityGenerator::Buildings(const Layout& l, int i, int j) const {
  const float lot = l.block - 2 * l.sidewalk;
  const int per = l.buildingsPerSide;
  // For a lot of 32 with 3 buildings per side: (32 - 3 - 8) / 3 = 7. The plots then start at
  // -14.5, -3.5 and 7.5, and the last ends at 14.5, as far from the edge as the first.
  const float plot = (lot - 2 * kBuildingSetback - static_cast<float>(per - 1) * kAlleyWidth) / static_cast<float>(per);
  std::vector<BuildingBox> out;
  CityRandom rng{Key(seed), kBuildings, Key(i), Key(j)};
  for (int b = 0; b < per; ++b)
    for (int a = 0; a < per; ++a) {
      const float x0 = -lot / 2 + kBuildingSetback + static_cast<float>(a) * (plot + kAlleyWidth);
      const float z0 = -lot / 2 + kBuildingSetback + static_cast<float>(b) * (plot + kAlleyWidth);
      const float sx = plot * rng.Range(kMinFootprintShare, 1), sz = plot * rng.Range(kMinFootprintShare, 1);
      // The shift is at most what the building leaves free in its plot, so it cannot reach into
      // the alley or the setback.
      const float cx = x0 + rng.Range(0, plot - sx) + sx / 2, cz = z0 + rng.Range(0, plot - sz) + sz / 2;
      const float height = rng.Range(l.minHeight, l.maxHeight);
      out.push_back({cx, cz, sx, sz, height});
    }
  return out;
}

// Fills the network with street lanes first, then the connectors that join them, then the sidewalk
// points. Returns the number of street lanes, which RandomStreetPoint uses as its limit. Lane
// numbers are indices into the vector, so the order of the pushes must match xLane and zLane
// below.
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
  // An upper bound: 4n(n + 1) street lanes, and four arms with three exits each at every
  // intersection. For n = 4 that is 80 + 300. The corners and edges of the city need fewer.
  lanes.reserve(4 * sn * (sn + 1) + 12 * (sn + 1) * (sn + 1));
  for (int j = 0; j <= n; ++j)
    for (int k = 0; k < n; ++k) {
      // Leaves out the crossing length on the outer ring too, where no crossing is built. That
      // keeps all street lanes equally long.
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
  // The inverse of the loops above: lanes come in pairs, even for east or north and odd for west
  // or south. With n = 4, the westbound lane at k = 1, j = 2 is 2 * (8 + 1) + 1 = 19, and the
  // lanes along z start at 40.
  auto xLane = [&](int k, int j, bool east) { return 2 * (j * n + k) + (east ? 0 : 1); };
  auto zLane = [&](int k, int j, bool north) { return zBase + 2 * (k * n + j) + (north ? 0 : 1); };

  // Connectors: at each intersection from every street lane coming in to every street lane
  // going out on another arm. Arms in CitySide order; -1 where there is no arm.
  for (int j = 0; j <= n; ++j)
    for (int k = 0; k <= n; ++k) {
      // Traffic coming in from the south arm drives north on the segment below, traffic from the
      // east arm drives west, and so on round. At the south-west corner of the city only the east
      // and north arms exist.
      const int in[4] = {j > 0 ? zLane(k, j - 1, true) : -1, k < n ? xLane(k, j, false) : -1,
                         j < n ? zLane(k, j, false) : -1, k > 0 ? xLane(k - 1, j, true) : -1};
      const int out[4] = {j > 0 ? zLane(k, j - 1, false) : -1, k < n ? xLane(k, j, true) : -1,
                          j < n ? zLane(k, j, true) : -1, k > 0 ? xLane(k - 1, j, false) : -1};
      for (int a = 0; a < 4; ++a) {
        if (in[a] < 0) continue;
        for (int b = 0; b < 4; ++b) {
          // Skipping the same arm rules out U-turns. An inner intersection gets 12 connectors, one
          // on an edge 6 and a corner 2.
          if (b == a || out[b] < 0) continue;
          const Vec3 p0 = lanes[static_cast<size_t>(in[a])].points.back();
          const Vec3 p1 = lanes[static_cast<size_t>(out[b])].points.front();
          Lane c;
          c.speedLimit = l.speedLimit;
          c.next = {out[b]};
          // Opposite arms differ by two in the order south, east, north, west: 0 and 2, or 1 and
          // 3. Both pairs give 2 here, and no pair of neighbours does.
          if ((a ^ b) == 2) {
            c.points = {p0, p1};  // straight on
          } else {
            // A quadratic curve whose control point is where the two lanes' lines cross.
            const Vec3 din = t.TransformDirection(-Direction(static_cast<CitySide>(a)));
            // Goes along the incoming line until level with the exit. With a road of 8 and
            // crossings of 4, a right turn from the south starts at (2, -8) and ends at (8, -2),
            // which puts the control point at (2, -2).
            const Vec3 ctrl = p0 + din * Vec3::Dot(p1 - p0, din);
            // Both ends are included, so the curve meets the two street lanes exactly.
            for (int s = 0; s <= kTurnSegments; ++s) {
              const float u = static_cast<float>(s) / kTurnSegments;
              c.points.push_back(p0 * ((1 - u) * (1 - u)) + ctrl * (2 * u * (1 - u)) + p1 * (u * u));
            }
          }
          // The connector's number is the current size of the list, so this link must be made
          // before the push.
          lanes[static_cast<size_t>(in[a])].next.push_back(static_cast<int>(lanes.size()));
          lanes.push_back(std::move(c));
        }
      }
    }

  // Sidewalk points along every side of every block, evenly spaced.
  std::vector<Vec3>& points = net.sidewalkPoints;
  points.clear();
  // The middle line of a side is block minus sidewalk long: 36 at a spacing of 5 gives 7 points. A
  // spacing longer than the side still leaves one.
  const int perSide = std::max(1, static_cast<int>(std::lround((l.block - l.sidewalk) / l.pointSpacing)));
  points.reserve(sn * sn * 4 * static_cast<size_t>(perSide));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (int s = 0; s < 4; ++s)
        for (int m = 0; m < perSide; ++m) {
          // Points sit in the middle of equal steps, so neighbouring sides do not both put one on
          // their shared corner: 4 points lie at 0.125, 0.375, 0.625 and 0.875.
          const float u = (static_cast<float>(m) + 0.5f) / static_cast<float>(perSide);
          points.push_back(t.TransformPoint(LocalSidewalkPoint(l, i, j, static_cast<CitySide>(s), u)));
        }
  return streetLanes;
}

namespace {

// The values are indices into kLooks and decorMaterials_, so a new look needs its entry at the
// same place in the table.
enum DecorLook { kMetal, kLampGlow, kKerb, kWood, kBin, kHydrant, kTrunk, kLeaves, kLeavesLight, kStone, kRoofBox, kPath, kLookCount };

struct LookSpec {
  const char* name;
  Color color;
  float emission;
  MaterialSurface surface;
};

// The furniture's own looks (not scene materials: nothing in play names them).
const LookSpec kLooks[kLookCount] = {
    {"decor_metal", {0.22f, 0.24f, 0.27f, 1}, 0, MaterialSurface::Plain},
    {"decor_lamp", {1.0f, 0.93f, 0.72f, 1}, 1, MaterialSurface::Plain},
    {"decor_kerb", {0.72f, 0.71f, 0.68f, 1}, 0, MaterialSurface::Plain},
    {"decor_wood", {0.48f, 0.32f, 0.18f, 1}, 0, MaterialSurface::Plain},
    {"decor_bin", {0.16f, 0.32f, 0.2f, 1}, 0, MaterialSurface::Plain},
    {"decor_hydrant", {0.82f, 0.12f, 0.1f, 1}, 0, MaterialSurface::Plain},
    {"decor_trunk", {0.34f, 0.24f, 0.15f, 1}, 0, MaterialSurface::Plain},
    {"decor_leaves", {0.2f, 0.42f, 0.16f, 1}, 0, MaterialSurface::Plain},
    {"decor_leaves_light", {0.3f, 0.52f, 0.2f, 1}, 0, MaterialSurface::Plain},
    {"decor_stone", {0.78f, 0.75f, 0.7f, 1}, 0, MaterialSurface::Plain},
    {"decor_roof_box", {0.5f, 0.5f, 0.52f, 1}, 0, MaterialSurface::Plain},
    {"decor_path", {0.76f, 0.7f, 0.58f, 1}, 0, MaterialSurface::Paving},
};

constexpr float kLampHeight = 5.5f;
constexpr float kKerbHeight = 0.12f;

}  // namespace

const CityDecor& CityGenerator::Decor() const {
  // A call before Awake has finished returns empty decoration without marking it as built, so a
  // later call still builds it.
  if (!decorBuilt_ && generated_) BuildDecor();
  return decor_;
}

// Lists the decoration of each block as plain pieces and closes the block with a group that bounds
// them. No objects or colliders are created. The parks and buildings come from the same draws as
// in BuildBlocks, so ledges and trees land where the scene has walls and grass.
void CityGenerator::BuildDecor() const {
  decorBuilt_ = true;
  decor_ = {};
  if (decorMaterials_.empty())
    for (const LookSpec& look : kLooks) {
      auto m = std::make_unique<Material>();
      m->name = look.name;
      m->color = look.color;
      m->emission = look.emission;
      m->surface = look.surface;
      // The pieces keep bare pointers to these materials. Each material is held by its own
      // unique_ptr, so it stays in place when the vector grows.
      decorMaterials_.push_back(std::move(m));
    }
  const Layout& l = layout_;
  const Transform& t = transform();
  const Quat turn = t.GetRotation();
  const int n = l.blocks;
  const float half = l.block / 2, lot = l.block - 2 * l.sidewalk;
  std::vector<CityDecorPiece>& out = decor_.pieces;
  // The same rule as in BuildStreets: only lines inside the city, not the outer ring, have
  // crossings.
  auto inner = [&](int line) { return line > 0 && line < n; };

  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const Vec3 centre{l.Line(i) + l.Pitch() / 2, 0, l.Line(j) + l.Pitch() / 2};
      const size_t first = out.size();
      // Takes an offset from the block's centre in the city's axes; the piece gets its world place
      // and the city's rotation.
      auto add = [&](MeshShape shape, Vec3 local, Vec3 size, DecorLook look) {
        out.push_back({shape, t.TransformPoint(centre + local), turn, size, decorMaterials_[look].get()});
      };
      CityRandom rng{Key(seed), kDecor, Key(i), Key(j)};
      // Per side: the outward normal, the axis along it, and whether its street has crossings.
      const CitySide sides[4] = {CitySide::South, CitySide::East, CitySide::North, CitySide::West};
      // Each side faces one street line: the south side line j, the east side i + 1, the north
      // side j + 1 and the west side i.
      const bool crossings[4] = {inner(j), inner(i + 1), inner(j + 1), inner(i)};
      for (int s = 0; s < 4; ++s) {
        const Vec3 out3 = Direction(sides[s]);
        // The absolute values give the axis without its sign: south (0, 0, -1) yields (1, 0, 0),
        // and east yields (0, 0, 1).
        const Vec3 along{std::abs(out3.z), 0, std::abs(out3.x)};
        // Puts a size given along and across the street on the right axes: 34 long, 0.12 high and
        // 0.3 across becomes (0.3, 0.12, 34) on the east side.
        auto sized = [&](float alongLen, float height, float across) {
          return along * alongLen + Vec3{0, height, 0} + Vec3{std::abs(out3.x), 0, std::abs(out3.z)} * across;
        };
        // Kerb stones along the street, open where a crossing meets the sidewalk.
        const float gap = crossings[s] ? l.crossing : 0;
        // The centre lies half a stone's width inside the edge, so the outer face is flush with
        // the block. A block of 40 with crossings of 3 gets a kerb 34 long.
        add(MeshShape::Box, out3 * (half - 0.15f) + Vec3{0, kKerbHeight / 2, 0}, sized(l.block - 2 * gap, kKerbHeight, 0.3f), kKerb);
        // Two lamps per side, their arms over the street.
        for (float u : {-0.25f, 0.25f}) {
          // Lamps stand a quarter of the block to each side of the middle, 0.6 in from the street:
          // at -10 and 10 for a block of 40.
          const Vec3 base = out3 * (half - 0.6f) + along * (u * l.block);
          add(MeshShape::Cylinder, base + Vec3{0, kLampHeight / 2, 0}, {0.16f, kLampHeight, 0.16f}, kMetal);
          add(MeshShape::Box, base + out3 * 0.6f + Vec3{0, kLampHeight - 0.1f, 0}, sized(0.08f, 0.08f, 1.3f), kMetal);
          add(MeshShape::Box, base + out3 * 1.15f + Vec3{0, kLampHeight - 0.22f, 0}, sized(0.3f, 0.14f, 0.55f), kLampGlow);
        }
      }
      // A few props on the sidewalks, clear of the lamps and the crossings.
      auto spot = [&](int& side) {
        side = rng.Index(4);
        float u = rng.Range(-0.4f, 0.4f) * l.block;
        if (std::abs(std::abs(u) - 0.25f * l.block) < 1.5f) u += 3;
        return u;
      };
      const int benches = 1 + rng.Index(2);
      for (int b = 0; b < benches; ++b) {
        int side = 0;
        const float u = spot(side);
        const Vec3 out3 = Direction(sides[side]);
        const Vec3 along{std::abs(out3.z), 0, std::abs(out3.x)}, across{std::abs(out3.x), 0, std::abs(out3.z)};
        // Benches stand at the inner edge of the sidewalk. The back is set toward the lot, so they
        // face the street.
        const Vec3 seat = out3 * (half - l.sidewalk + 0.6f) + along * u;
        add(MeshShape::Box, seat + Vec3{0, 0.45f, 0}, along * 1.8f + Vec3{0, 0.08f, 0} + across * 0.5f, kWood);
        add(MeshShape::Box, seat - out3 * 0.25f + Vec3{0, 0.75f, 0}, along * 1.8f + Vec3{0, 0.5f, 0} + across * 0.07f, kWood);
        for (float e : {-0.8f, 0.8f})
          add(MeshShape::Box, seat + along * e + Vec3{0, 0.22f, 0}, along * 0.08f + Vec3{0, 0.44f, 0} + across * 0.45f, kMetal);
      }
      const int bins = 1 + rng.Index(2);
      for (int b = 0; b < bins; ++b) {
        int side = 0;
        const float u = spot(side);
        const Vec3 out3 = Direction(sides[side]);
        const Vec3 at = out3 * (half - 0.8f) + Vec3{std::abs(out3.z), 0, std::abs(out3.x)} * u;
        add(MeshShape::Cylinder, at + Vec3{0, 0.45f, 0}, {0.5f, 0.9f, 0.5f}, kBin);
      }
      {
        int side = 0;
        const float u = spot(side);
        const Vec3 out3 = Direction(sides[side]);
        const Vec3 at = out3 * (half - 0.7f) + Vec3{std::abs(out3.z), 0, std::abs(out3.x)} * u;
        add(MeshShape::Cylinder, at + Vec3{0, 0.35f, 0}, {0.26f, 0.7f, 0.26f}, kHydrant);
        add(MeshShape::Sphere, at + Vec3{0, 0.72f, 0}, {0.28f, 0.24f, 0.28f}, kHydrant);
      }
      if (ParkAt(l, i, j)) {
        // Paths across the park, and trees kept a few metres apart.
        add(MeshShape::Box, {0, 0.01f, 0}, {lot, 0.02f, 2.5f}, kPath);
        // Slightly higher than the other path, so their tops do not lie in the same plane where
        // they cross.
        add(MeshShape::Box, {0, 0.012f, 0}, {2.5f, 0.02f, lot}, kPath);
        std::vector<Vec3> trees;
        const int wanted = 16 + rng.Index(8);
        // The number of tries is limited because a small park may have no room: 16 trees allow 128
        // tries, after which the park keeps what it has. A lot of 7 gets no trees, since every
        // place is too near a path.
        for (int attempt = 0; attempt < wanted * 8 && static_cast<int>(trees.size()) < wanted; ++attempt) {
          const Vec3 p{rng.Range(-lot / 2 + 3, lot / 2 - 3), 0, rng.Range(-lot / 2 + 3, lot / 2 - 3)};
          if (std::abs(p.x) < 3 || std::abs(p.z) < 3) continue;  // off the paths
          // Crowns are at most 4.6 wide, so trunks 6 apart keep the main crowns from touching.
          if (std::any_of(trees.begin(), trees.end(), [&](Vec3 q) { return Vec3::Distance(p, q) < 6; })) continue;
          trees.push_back(p);
          const float crown = rng.Range(3.2f, 4.6f), trunk = rng.Range(2.4f, 3.4f);
          add(MeshShape::Cylinder, p + Vec3{0, trunk / 2, 0}, {0.35f, trunk, 0.35f}, kTrunk);
          // The crown reaches a little below the top of the trunk, which leaves no gap: a crown of
          // 4 begins 0.4 below it.
          add(MeshShape::Sphere, p + Vec3{0, trunk + crown * 0.35f, 0}, {crown, crown * 0.9f, crown}, kLeaves);
          add(MeshShape::Sphere, p + Vec3{crown * 0.2f, trunk + crown * 0.7f, -crown * 0.15f}, Vec3::One() * (crown * 0.6f),
              kLeavesLight);
        }
      } else {
        // A ledge over the ground floor, a cornice under the roof line and a box on the roof.
        for (const BuildingBox& b : Buildings(l, i, j)) {
          const Vec3 c{b.cx, 0, b.cz};
          // Low buildings go without the ledge, which would otherwise sit close to their cornice.
          if (b.height > 8) add(MeshShape::Box, c + Vec3{0, 4.2f, 0}, {b.sx + 0.3f, 0.25f, b.sz + 0.3f}, kStone);
          // The top ends 0.02 below the roof, so the two surfaces do not coincide.
          add(MeshShape::Box, c + Vec3{0, b.height - 0.3f, 0}, {b.sx + 0.5f, 0.56f, b.sz + 0.5f}, kStone);
          const Vec3 box{rng.Range(2, 4), rng.Range(1.5f, 3), rng.Range(2, 4)};
          // The offset scales with the room left on the roof: a box 3 wide on a building 6 wide
          // moves at most 0.9, so its edge stays 0.6 inside the wall.
          const Vec3 at{rng.Range(-0.3f, 0.3f) * (b.sx - box.x), b.height + box.y / 2, rng.Range(-0.3f, 0.3f) * (b.sz - box.z)};
          add(MeshShape::Box, c + at, box, kRoofBox);
        }
      }
      // The block's pieces are consecutive, so a start and a count describe them. This needs the
      // groups to be closed before the next block adds pieces.
      CityDecorGroup g;
      g.first = first;
      g.count = out.size() - first;
      g.centre = t.TransformPoint(centre + Vec3{0, l.maxHeight / 2, 0});
      // Half the diagonal of a piece covers it whichever way it is turned, so the sphere holds all
      // of the block's boxes. The centre is at half the greatest building height.
      for (size_t k = first; k < out.size(); ++k)
        g.radius = std::max(g.radius, Vec3::Distance(g.centre, out[k].position) + 0.5f * out[k].size.Magnitude());
      decor_.groups.push_back(g);
    }
}

// Paints the plan from large to small, each layer over the last: streets, sidewalks, then the lot
// or park, then the buildings. It works in the city's own axes, so the object's position and
// rotation do not show. The first row is the south edge.
void CityGenerator::PlanPicture(int size, std::vector<uint8_t>& rgba) const {
  size = std::max(size, 1);
  const Layout l = Plan();
  const float extent = l.Extent(), perPixel = extent / static_cast<float>(size);
  // Everything starts at 255 and fill writes only the three colour bytes, so the picture stays
  // opaque.
  rgba.assign(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 255);
  // Local rectangles (from the city's centre) to pixels, painted over each other.
  auto fill = [&](float x0, float x1, float z0, float z1, const uint8_t c[3]) {
    // Rectangles that share an edge round it to the same pixel, and the end pixel is left out, so
    // they neither overlap nor leave a gap. With an extent of 200 on 100 pixels, -80 falls on
    // pixel 10. Clamping keeps the writes inside the picture.
    const auto px = [&](float v) { return std::clamp(static_cast<int>(std::lround((v + extent / 2) / perPixel)), 0, size); };
    for (int y = px(z0); y < px(z1); ++y)
      for (int x = px(x0); x < px(x1); ++x) {
        uint8_t* p = rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4;
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
      }
  };
  fill(-extent / 2, extent / 2, -extent / 2, extent / 2, kPlanStreet);
  const float half = l.block / 2, lotHalf = half - l.sidewalk;
  for (int j = 0; j < l.blocks; ++j)
    for (int i = 0; i < l.blocks; ++i) {
      const float cx = l.Line(i) + l.Pitch() / 2, cz = l.Line(j) + l.Pitch() / 2;
      fill(cx - half, cx + half, cz - half, cz + half, kPlanSidewalk);
      if (ParkAt(l, i, j)) {
        fill(cx - lotHalf, cx + lotHalf, cz - lotHalf, cz + lotHalf, kPlanPark);
        continue;
      }
      fill(cx - lotHalf, cx + lotHalf, cz - lotHalf, cz + lotHalf, kPlanLot);
      for (const BuildingBox& b : Buildings(l, i, j))
        fill(cx + b.cx - b.sx / 2, cx + b.cx + b.sx / 2, cz + b.cz - b.sz / 2, cz + b.cz + b.sz / 2, kPlanBuilding);
    }
}

void RegisterCityTypes(World& world) { world.RegisterComponent<CityGenerator>(); }
