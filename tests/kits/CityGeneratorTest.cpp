// The generated city as gameplay meets it: the same numbers give the same city, streets and
// lanes that form one network, buildings clear of streets and sidewalks, a navigation mesh
// that takes pedestrians across streets at the crossings, and solid ground under it all.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/city/CityGenerator.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshSource.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "tests/support/GameTestWorld.h"

#include <nlohmann/json.hpp>

namespace {

// Two by two blocks of 30 m: enough for every kind of intersection, cheap to navigate.
constexpr const char* kSmallCity = R"("blocksPerSide": 2, "blockSize": 30, "parkChance": 0)";

/// A surface or building as its ground rectangle.
struct Piece {
  std::string name;  // the object's name
  CityRect rect;
  int area = 0;  // navigation area; 0 for a building
  // World height of the upper face, which on a surface is the height one walks at.
  float top = 0;
};

// Searching backwards from position 0 can match only at the very start, so this tests the prefix
// without scanning the string.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Height is dropped and the sides are taken along the world axes, so the result holds only for
// boxes that aren't turned.
CityRect RectAround(Vec3 centre, Vec3 size) {
  return {centre.x - size.x / 2, centre.x + size.x / 2, centre.z - size.z / 2, centre.z + size.z / 2};
}

/// Overlap with an area, not just a shared edge.
bool Overlaps(const CityRect& a, const CityRect& b) {
  // A millimetre of rounding must not turn neighbours into overlaps: for 0 to 10 beside 10 to 20,
  // the test 10 < 10 - 0.001 fails, so they count as apart.
  constexpr float kSlack = 1e-3f;
  return a.minX < b.maxX - kSlack && b.minX < a.maxX - kSlack && a.minZ < b.maxZ - kSlack && b.minZ < a.maxZ - kSlack;
}

class CityTest : public ::testing::Test {
 protected:
  // Scene JSON names its components by type, so the city's types have to be known to the world
  // before Load parses one.
  CityTest() { RegisterCityTypes(t.world()); }

  /// Loads a city object with the given generator fields (JSON members) at a position.
  CityGenerator* Load(const std::string& fields = "", Vec3 at = {}, const std::string& assets = "{}") {
    // The fields go as they are after the type member, with a comma only if there are any, so
    // callers pass bare members without outer braces. Doubled braces are fmt's way to print one.
    t.LoadJson(fmt::format(R"({{"assets": {}, "objects": [{{"name": "City", "position": [{}, {}, {}],
      "components": [{{"type": "CityGenerator"{}{}}}]}}]}})",
                           assets, at.x, at.y, at.z, fields.empty() ? "" : ", ", fields));
    // The city is found by name, so a test that loads several in turn destroys the previous one
    // and runs a frame first.
    city = t.world().Find("City")->GetComponent<CityGenerator>();
    return city;
  }

  /// Walkable surfaces (area > 0) and buildings (area 0) under the city.
  std::vector<Piece> Pieces() const {
    std::vector<NavMeshSource*> sources;
    city->gameObject().GetComponentsInChildren(sources);
    std::vector<Piece> out;
    for (const NavMeshSource* s : sources) {
      // Only the centre goes through the transform; the size is used as it stands, which suits
      // objects that are neither turned nor scaled.
      const Vec3 c = s->transform().TransformPoint(s->center);
      const bool walkable = s->kind == NavMeshSourceKind::Walkable;
      // An obstacle's own area is replaced by 0, so the tests can tell buildings from surfaces by
      // area alone.
      out.push_back({s->gameObject().name, RectAround(c, s->size), walkable ? s->area : 0, c.y + s->size.y / 2});
    }
    return out;
  }
  // Matches by the start of the name, so "Road" takes in all road pieces whatever indices follow,
  // and keeps their order.
  static std::vector<Piece> Named(const std::vector<Piece>& all, std::initializer_list<const char*> prefixes) {
    std::vector<Piece> out;
    for (const Piece& p : all)
      if (std::any_of(prefixes.begin(), prefixes.end(), [&](const char* x) { return StartsWith(p.name, x); }))
        out.push_back(p);
    return out;
  }
  static bool OnAny(const std::vector<Piece>& pieces, Vec3 p) {
    return std::any_of(pieces.begin(), pieces.end(), [&](const Piece& s) { return s.rect.Contains(p); });
  }
  // Null if there is no such block. Tests dereference the result directly, so they must ask only
  // for indices the loaded city has.
  GameObject* Block(int i, int j) const {
    Transform* b = city->transform().Find(fmt::format("Blocks/Block_{}_{}", i, j));
    return b ? &b->gameObject() : nullptr;
  }

  GameTestWorld t;
  // Belongs to the world in t. It is null until the first Load, which is how the looping tests
  // know whether there is an earlier city to destroy.
  CityGenerator* city = nullptr;
};

// --- Same numbers, same city.

std::string V(Vec3 v) { return fmt::format("({},{},{})", v.x, v.y, v.z); }

/// Every object under the city with what it is made of, depth first, plus the network.
void Describe(const Transform& t, std::vector<std::string>& out) {
  const GameObject& go = t.gameObject();
  // fmt prints a float with the shortest digits that read back as the same value, so equal lines
  // mean equal numbers, not merely close ones.
  std::string line =
      fmt::format("{} {} {} {} {}", go.name, V(t.GetPosition()), V(t.GetLocalScale()), go.GetLayer(), go.tag);
  for (const Component* c : go.Components()) {
    line += " " + c->GetTypeInfo().name;
    if (auto* b = dynamic_cast<const BoxCollider*>(c)) line += V(b->size) + V(b->center);
    if (auto* s = dynamic_cast<const NavMeshSource*>(c))
      line += fmt::format("{}{}{}{}", static_cast<int>(s->kind), s->area, V(s->size), V(s->center));
    if (auto* r = dynamic_cast<const MeshRenderer*>(c))
      line += V(r->size) + (r->GetMaterial() ? r->GetMaterial()->name : "-");
    // The lanes' order and their links by index are part of the text, so a network of the same
    // shape but numbered differently counts as a different city.
    if (auto* n = dynamic_cast<const RoadNetwork*>(c)) {
      for (const Lane& l : n->lanes) {
        line += fmt::format(" lane {} [", l.speedLimit);
        for (Vec3 p : l.points) line += V(p);
        line += fmt::format("] -> {}", fmt::join(l.next, ","));
      }
      for (Vec3 p : n->sidewalkPoints) line += V(p);
    }
  }
  // The parent's line goes in before its children's, so comparing two lists also compares the
  // order of siblings.
  out.push_back(line);
  for (const Transform* child : t.Children()) Describe(*child, out);
}

// Builds a city in a world of its own and returns plain strings, which outlive that world. Two
// snapshots can therefore share nothing but the engine's global random state, and engineSeed sets
// that differently on purpose.
std::vector<std::string> Snapshot(const std::string& fields, uint64_t engineSeed) {
  GameTestWorld t;
  RegisterCityTypes(t.world());
  Random::SetSeed(engineSeed);
  // These draws come before the load, so a generator that took its numbers from the global Random
  // would give another city for another engineSeed.
  for (int i = 0; i < 10; ++i) Random::Value();  // whatever else the game draws
  t.LoadJson(R"({"objects": [{"name": "City", "components": [{"type": "CityGenerator", )" + fields + "}]}]}");
  std::vector<std::string> out;
  Describe(t.world().Find("City")->transform(), out);
  return out;
}

// Each line begins with its object's name, so a prefix picks out objects of one kind.
std::vector<std::string> Starting(const std::vector<std::string>& lines, const char* prefix) {
  std::vector<std::string> out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
               [&](const std::string& l) { return StartsWith(l, prefix); });
  return out;
}

TEST(CityDeterminism, SameNumbersGiveTheSameCityObjectForObject) {
  const std::vector<std::string> a = Snapshot(R"("seed": 7)", 1);
  EXPECT_GT(a.size(), 500u);
  // The city's seed is the same and only the engine's differs, so any difference means the
  // generator leaned on the engine's random numbers.
  EXPECT_EQ(a, Snapshot(R"("seed": 7)", 987654321));
  // The seed draws the parks and, apart from them, the buildings.
  const std::vector<std::string> b = Snapshot(R"("seed": 8)", 1);
  // The next line would also hold if seed 7 had no parks and seed 8 had some, so parks are
  // required here first.
  EXPECT_FALSE(Starting(a, "Park").empty());
  EXPECT_NE(Starting(a, "Park"), Starting(b, "Park"));
  // With a park chance of 0 no parks can account for the difference, so it must come from the rest
  // of the city.
  EXPECT_NE(Snapshot(R"("seed": 7, "parkChance": 0)", 1), Snapshot(R"("seed": 8, "parkChance": 0)", 1));
}

// --- Extent.

TEST_F(CityTest, DefaultCityCoversAtLeast600MetresSquareAroundItsObject) {
  // The second place is off the origin and 5 m up, so a number left in the city's own space
  // instead of the world's shows.
  for (Vec3 at : {Vec3{0, 0, 0}, Vec3{1000, 5, -200}}) {
    SCOPED_TRACE(V(at));
    if (city) t.world().Destroy(&city->gameObject()), t.Frames(1);
    Load("", at);
    const CityRect b = city->Bounds();
    EXPECT_GE(b.Width(), 600);
    EXPECT_GE(b.Depth(), 600);
    EXPECT_NEAR((b.minX + b.maxX) / 2, at.x, 1e-3);
    EXPECT_NEAR((b.minZ + b.maxZ) / 2, at.z, 1e-3);

    // The surfaces fill the bounds exactly, flat at the object's height.
    CityRect covered{INFINITY, -INFINITY, INFINITY, -INFINITY};
    // Summed in double because the total is at least 360,000 square metres, where a float moves in
    // steps of 1/32. Rounding over many pieces could use up the tolerance of 1 below.
    double area = 0;
    for (const Piece& p : Pieces()) {
      if (p.area == 0) continue;
      // The bounds start inside out, from plus and minus infinity, so the first surface sets all
      // four sides.
      covered = {std::min(covered.minX, p.rect.minX), std::max(covered.maxX, p.rect.maxX),
                 std::min(covered.minZ, p.rect.minZ), std::max(covered.maxZ, p.rect.maxZ)};
      area += static_cast<double>(p.rect.Width()) * p.rect.Depth();
      ASSERT_NEAR(p.top, at.y, 1e-3) << p.name;
    }
    EXPECT_NEAR(covered.minX, b.minX, 1e-2);
    EXPECT_NEAR(covered.maxX, b.maxX, 1e-2);
    EXPECT_NEAR(covered.minZ, b.minZ, 1e-2);
    EXPECT_NEAR(covered.maxZ, b.maxZ, 1e-2);
    // The matching edges above would miss a gap in the middle. The total shows it: a missing piece
    // of 3 by 4 m would leave the sum 12 short.
    EXPECT_NEAR(area, static_cast<double>(b.Width()) * b.Depth(), 1.0);  // no holes, no overlaps

    const RoadNetwork& net = *city->Network();
    for (const Lane& l : net.lanes)
      for (Vec3 p : l.points) ASSERT_TRUE(b.Contains(p) && std::fabs(p.y - at.y) < 1e-3) << V(p);
    for (Vec3 p : net.sidewalkPoints) ASSERT_TRUE(b.Contains(p)) << V(p);
  }
}

// --- The road network.

Vec3 EndDirection(const Lane& l) { return (l.points.back() - l.points[l.points.size() - 2]).Normalized(); }
// Like EndDirection, this needs at least two points. The two read the first and the last segment
// separately because a lane that bends has different headings at its ends.
Vec3 StartDirection(const Lane& l) { return (l.points[1] - l.points[0]).Normalized(); }

TEST_F(CityTest, EveryLaneLeadsOnAndEveryLaneReachesEveryOther) {
  Load();
  const std::vector<Lane>& lanes = city->Network()->lanes;
  const int count = static_cast<int>(lanes.size());
  ASSERT_GT(count, 0);
  // The same links turned round: back[n] lists the lanes that lead into n.
  std::vector<std::vector<int>> back(lanes.size());
  for (int i = 0; i < count; ++i) {
    const Lane& l = lanes[static_cast<size_t>(i)];
    ASSERT_GE(l.points.size(), 2u);
    ASSERT_FALSE(l.next.empty()) << "lane " << i << " ends at " << V(l.points.back());
    for (int n : l.next) {
      ASSERT_TRUE(n >= 0 && n < count);
      // A link is more than an index: the next lane has to begin within 5 cm of where this one
      // ends, so that a car following the links doesn't jump.
      EXPECT_LT(Vec3::Distance(l.points.back(), lanes[static_cast<size_t>(n)].points.front()), 0.05f) << i << "->" << n;
      back[static_cast<size_t>(n)].push_back(i);
    }
  }
  // Strongly connected: everything is reached from lane 0 forwards, and reaches it.
  auto reached = [&](auto links) {
    // Breadth-first from lane 0, which is why the count starts at 1. A lane is marked when it is
    // queued rather than when it is taken out, so one with several ways in is counted once.
    std::vector<bool> seen(lanes.size());
    std::deque<int> open{0};
    seen[0] = true;
    int n = 1;
    while (!open.empty()) {
      const int at = open.front();
      open.pop_front();
      // links returns its list by value; the range-for keeps that copy alive until the loop ends.
      for (int next : links(at))
        if (!seen[static_cast<size_t>(next)]) seen[static_cast<size_t>(next)] = true, ++n, open.push_back(next);
    }
    return n;
  };
  // Forwards, lane 0 reaches every lane; over the reversed links, every lane reaches lane 0.
  // Together that gives a way from any lane a to any lane b, by a to 0 and 0 to b, without trying
  // each pair.
  EXPECT_EQ(reached([&](int i) { return lanes[static_cast<size_t>(i)].next; }), count);
  EXPECT_EQ(reached([&](int i) { return back[static_cast<size_t>(i)]; }), count);
}

TEST_F(CityTest, StreetLanesKeepRightAndTurnEveryWayButBack) {
  Load();
  const std::vector<Lane>& lanes = city->Network()->lanes;
  const std::vector<Piece> roads = Named(Pieces(), {"Road"});
  const CityRect b = city->Bounds();
  ASSERT_GT(city->StreetLaneCount(), 0);
  // Counted so that the check for four-armed intersections can't pass by never being run.
  int innerEnds = 0;
  // Street lanes hold the indices below StreetLaneCount(), and the connectors through the
  // intersections come after them. The asserts on the links below rely on that split.
  for (int i = 0; i < city->StreetLaneCount(); ++i) {
    const Lane& l = lanes[static_cast<size_t>(i)];
    // Halfway between the two ends is on the lane itself only because street lanes run straight.
    const Vec3 dir = EndDirection(l), mid = (l.points.front() + l.points.back()) / 2;
    // On a road, right of its middle line.
    auto road = std::find_if(roads.begin(), roads.end(), [&](const Piece& p) { return p.rect.Contains(mid); });
    ASSERT_NE(road, roads.end()) << "lane " << i << " at " << V(mid);
    const Vec3 centre{(road->rect.minX + road->rect.maxX) / 2, mid.y, (road->rect.minZ + road->rect.maxZ) / 2};
    // Up cross dir points right: heading +z gives (0,1,0) x (0,0,1) = (1,0,0). A lane 2 m right of
    // the middle line therefore gives 2, and one on the wrong side gives a negative number. How
    // far along the road the midpoint lies drops out, being at right angles to that vector.
    EXPECT_GT(Vec3::Dot(mid - centre, Vec3::Cross(Vec3::Up(), dir)), 1.0f) << "lane " << i;

    // Through the intersection ahead: onto street lanes, never back the way it came.
    int straight = 0, left = 0, right = 0;
    for (int c : l.next) {
      const Lane& connector = lanes[static_cast<size_t>(c)];
      ASSERT_GE(c, city->StreetLaneCount());
      ASSERT_EQ(connector.next.size(), 1u);
      // Street, connector, street: a connector has exactly one way on, and it leads to a street
      // lane, so the turn can be read from the two streets' headings.
      ASSERT_LT(connector.next[0], city->StreetLaneCount());
      const Vec3 out = StartDirection(lanes[static_cast<size_t>(connector.next[0])]);
      const float turn = Vec3::Cross(dir, out).y;  // positive turns toward +x: right
      // For unit headings the dot product is 1 straight on and the cross product's y is 1 or -1
      // for a square turn. Going back gives -1 and 0, which none of the three branches takes, so
      // it lands in the failure.
      if (Vec3::Dot(dir, out) > 0.99f)
        ++straight;
      else if (turn > 0.99f)
        ++right;
      else if (turn < -0.99f)
        ++left;
      else
        ADD_FAILURE() << "lane " << i << " turns back or askew";
    }
    const Vec3 end = l.points.back();
    const float margin = 30;  // beyond this from the edge, every intersection has four arms
    if (end.x - b.minX > margin && b.maxX - end.x > margin && end.z - b.minZ > margin && b.maxZ - end.z > margin) {
      ++innerEnds;
      EXPECT_TRUE(straight == 1 && left == 1 && right == 1) << "lane " << i << ": " << straight << left << right;
    }
  }
  EXPECT_GT(innerEnds, 100);
}

// --- Buildings and blocks.

TEST_F(CityTest, BuildingsAreSolidDrawnObstaclesClearOfStreetsSidewalksAndEachOther) {
  // Only the building material is supplied. The other surfaces' names stay without one, which the
  // warning check at the end of this test needs.
  Load(R"("buildingLayer": 9, "buildingMaterial": "Brick", "minBuildingHeight": 12, "maxBuildingHeight": 30)", {},
       R"({"Material": [{"name": "Brick"}]})");
  const std::vector<Piece> all = Pieces();
  const std::vector<Piece> streets = Named(all, {"Road", "Intersection", "Crossing", "Sidewalk"});
  std::vector<Piece> buildings;
  for (const Piece& p : all)
    if (p.area == 0) buildings.push_back(p);
  ASSERT_GT(buildings.size(), 100u);
  for (size_t i = 0; i < buildings.size(); ++i) {
    const Piece& b = buildings[i];
    for (const Piece& s : streets) ASSERT_FALSE(Overlaps(b.rect, s.rect)) << b.name << " on " << s.name;
    // Starting at i + 1 compares each pair once and keeps a building from being compared with
    // itself.
    for (size_t k = i + 1; k < buildings.size(); ++k) ASSERT_FALSE(Overlaps(b.rect, buildings[k].rect)) << b.name;
  }

  std::vector<BoxCollider*> colliders;
  city->gameObject().GetComponentsInChildren(colliders);
  int checked = 0;
  for (const BoxCollider* c : colliders) {
    const GameObject& go = c->gameObject();
    // Other objects under the city have box colliders too, such as the ground.
    if (!StartsWith(go.name, "Building")) continue;
    ++checked;
    EXPECT_GE(c->size.y, 12);
    EXPECT_LE(c->size.y, 30);
    // The object's position is the middle of its box, so the foot is half the height below it.
    EXPECT_NEAR(go.transform().GetPosition().y - c->size.y / 2, 0, 1e-4) << "stands on the ground";
    EXPECT_EQ(go.GetLayer(), 9);
    EXPECT_EQ(go.tag, "Untagged");
    EXPECT_EQ(c->AttachedRigidbody(), nullptr);
    const auto* r = go.GetComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->shape, MeshShape::Box);
    // The drawn box, the solid box and the navigation obstacle must have one size, so that what is
    // seen, hit and walked around agree.
    EXPECT_EQ(r->size, c->size);
    ASSERT_NE(r->GetMaterial(), nullptr);
    EXPECT_EQ(r->GetMaterial()->name, "Brick");
    const auto* obstacle = go.GetComponent<NavMeshSource>();
    ASSERT_NE(obstacle, nullptr);
    EXPECT_EQ(obstacle->kind, NavMeshSourceKind::Obstacle);
    EXPECT_EQ(obstacle->size, c->size);
  }
  // Ties the two ways of finding buildings together: as many named objects with a collider as
  // there were obstacles among the pieces.
  EXPECT_EQ(checked, static_cast<int>(buildings.size()));
  // The other names give no material: said once each, not once per surface.
  const std::vector<std::string> warnings = t.log().Messages(LogLevel::Warning);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                       "CityGenerator 'City': no Material named 'Road'; its surfaces are drawn without one"),
            1);
}

TEST_F(CityTest, ParkChanceLeavesBlocksOpenAndRaisingItOnlyAddsParks) {
  struct Case {
    float chance;
    // Both ends are allowed. At a chance of 0.3 about 19 of 64 blocks are expected, and 8 to 32
    // leaves wide room around that.
    int minParks, maxParks;  // of 64 blocks
  };
  const Case cases[] = {{0, 0, 0}, {0.3f, 8, 32}, {1, 64, 64}};
  // Which blocks were parks at the previous, lower chance. It outlives the loop's rounds, so the
  // cases must stay in rising order of chance.
  std::vector<bool> previous(64, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chance);
    if (city) t.world().Destroy(&city->gameObject()), t.Frames(1);
    // No seed is given, so each round uses the same default one and only the chance changes.
    Load(fmt::format(R"("parkChance": {})", c.chance));
    int parks = 0;
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) {
        const Transform& block = Block(i, j)->transform();
        const bool park = city->IsPark(i, j);
        int buildings = 0;
        for (const Transform* child : block.Children()) buildings += StartsWith(child->gameObject().name, "Building");
        EXPECT_EQ(block.Find("Park") != nullptr, park);
        EXPECT_EQ(block.Find("Lot") != nullptr, !park);
        EXPECT_EQ(buildings, park ? 0 : 4);
        const auto index = static_cast<size_t>(j) * 8 + static_cast<size_t>(i);
        // Reads as "if it was a park before, it is one now". New parks may appear, but a block may
        // not turn back into buildings.
        EXPECT_TRUE(park || !previous[index]) << i << "," << j << " was a park";
        previous[index] = park;
        parks += park;
      }
    EXPECT_GE(parks, c.minParks);
    EXPECT_LE(parks, c.maxParks);
  }
}

// --- Navigation and physics.

TEST_F(CityTest, NavigationMeshHasSidewalksRoadsAndNoBuildingFloors) {
  Load(kSmallCity);
  t.Frames(1);
  ASSERT_TRUE(t.navigation().HasNavMesh());
  const LanePoint street = city->RandomStreetPoint(3);
  auto centreOf = [&](const char* name) {
    Transform* tr = city->transform().Find(name);
    // A name that isn't found gives NaN instead of the origin, which lies inside the city and
    // would quietly sample a real place.
    return tr ? tr->GetPosition() : Vec3{NAN, NAN, NAN};
  };
  Vec3 floor = centreOf("Blocks/Block_1_1/Building_2");
  // The object sits at half the building's height. Brought down to the ground, the point asks
  // whether anyone could walk where the building stands.
  floor.y = 0;
  struct Case {
    const char* what;
    Vec3 at;
    int mask;  // 0: nothing near
  };
  const Case cases[] = {
      {"sidewalk point", city->SidewalkPoint(0, 1, CitySide::East, 0.4f), NavMesh::AreaMask(1)},
      {"network sidewalk point", city->Network()->sidewalkPoints.back(), NavMesh::AreaMask(1)},
      {"crossing", centreOf("Streets/CrossingX_0_1_E"), NavMesh::AreaMask(1)},
      {"alley in a lot", city->BlockCenter(1, 0), NavMesh::AreaMask(1)},
      {"street lane", street.position, NavMesh::AreaMask(2)},
      {"intersection", centreOf("Streets/Intersection_1_1"), NavMesh::AreaMask(2)},
      {"building floor", floor, 0},
  };
  for (const Case& c : cases) {
    NavMeshHit hit;
    // The point is lifted 0.3 m and may search 0.8 m, which reaches the ground below but is small
    // against a building, so the middle of one finds nothing.
    const bool found = NavMesh::SamplePosition(c.at + Vec3{0, 0.3f, 0}, hit, 0.8f, NavMesh::AllAreas);
    EXPECT_EQ(found, c.mask != 0) << c.what << " " << V(c.at);
    // The hit is read only if something was found; otherwise 0 stands for nothing, as in the
    // table.
    EXPECT_EQ(found ? hit.mask : 0, c.mask) << c.what << " " << V(c.at);
  }
}

TEST_F(CityTest, SidewalkWalkerCrossesTheStreetAtACrossing) {
  Load(kSmallCity);
  t.Frames(1);
  struct Case {
    // Sides run on from one another, south, east, north, west, so opposite sides run in opposite
    // directions. 0.7 along an east side, counted from the south, therefore faces 0.3 along the
    // next block's west side, counted from the north; 0.4 and 0.6 pair up likewise.
    Vec3 from, to;  // on sidewalks facing each other across a street
  };
  const Case cases[] = {
      {city->SidewalkPoint(0, 0, CitySide::East, 0.7f), city->SidewalkPoint(1, 0, CitySide::West, 0.3f)},
      {city->SidewalkPoint(1, 0, CitySide::North, 0.4f), city->SidewalkPoint(1, 1, CitySide::South, 0.6f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(V(c.from) + " to " + V(c.to));
    GameObject* go = t.Object("walker");
    go->transform().SetPosition(c.from);
    auto* agent = go->AddComponent<NavMeshAgent>();
    // Set before a destination is asked for, since the mask decides which areas the path may use.
    agent->areaMask = NavMesh::AreaMask(CityGenerator::kSidewalkArea);
    t.Frames(1);
    ASSERT_TRUE(agent->SetDestination(c.to));
    // Only area 1 is allowed: without crossings there would be no way over.
    for (int frame = 0; frame < 60 * 40 && Vec3::Distance(go->transform().GetPosition(), c.to) > 0.5f; ++frame)
      t.Frames(1);
    // The loop stops on arrival or after 60 * 40 = 2400 frames, so the distance is measured again
    // to tell the two apart.
    EXPECT_LT(Vec3::Distance(go->transform().GetPosition(), c.to), 0.5f);
    t.world().Destroy(go);
  }
}

TEST_F(CityTest, RaysDownHitBuildingTopsAndTheGroundElsewhere) {
  Load(kSmallCity);
  t.Frames(1);
  const auto* building =
      city->transform().Find("Blocks/Block_0_1/Building_3")->gameObject().GetComponent<BoxCollider>();
  const Vec3 top = building->transform().GetPosition() + Vec3{0, building->size.y / 2, 0};
  // One collider carries the whole city and the land around it. Roads and sidewalks are expected
  // to report this one and not a collider of their own.
  const Collider* ground = city->transform().Find("Ground")->gameObject().GetComponent<BoxCollider>();
  struct Case {
    const char* what;
    Vec3 at;
    const Collider* expected;
    float y;
  };
  const Case cases[] = {
      {"building top", top, building, top.y},
      {"road", city->RandomStreetPoint(11).position, ground, 0},
      {"sidewalk", city->SidewalkPoint(1, 1, CitySide::West, 0.5f), ground, 0},
      {"beyond the city", Vec3{city->Bounds().maxX + 20, 0, 0}, ground, 0},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    // From y = 200 a reach of 400 goes well below the ground, so a miss means there is nothing
    // solid there and not that the ray was short.
    ASSERT_TRUE(Physics::Raycast({c.at.x, 200, c.at.z}, Vec3::Down(), hit, 400)) << c.what;
    EXPECT_EQ(hit.collider, c.expected) << c.what;
    EXPECT_NEAR(hit.point.y, c.y, 1e-3) << c.what;
  }
}

// --- Queries for scene setup.

TEST_F(CityTest, PlacementQueriesLandOnTheirSurfaces) {
  Load();
  const std::vector<Piece> all = Pieces();
  const std::vector<Piece> sidewalks = Named(all, {"Sidewalk"}), roads = Named(all, {"Road"});

  // Sidewalk points of a block lie on that block's sidewalk of that side; sides join at corners.
  const char* names[] = {"Sidewalk_S", "Sidewalk_E", "Sidewalk_N", "Sidewalk_W"};
  for (int s = 0; s < 4; ++s)
    for (float u : {0.1f, 0.5f, 0.9f}) {
      const Vec3 p = city->SidewalkPoint(5, 2, static_cast<CitySide>(s), u);
      const auto* src = Block(5, 2)->transform().Find(names[s])->gameObject().GetComponent<NavMeshSource>();
      EXPECT_TRUE(RectAround(src->transform().GetPosition(), src->size).Contains(p)) << names[s] << " " << u;
    }
  // The end of each side (1) is the start (0) of the next. The remainder takes the fourth side
  // back to the first, which closes the ring around the block.
  for (int s = 0; s < 4; ++s)
    EXPECT_LT(Vec3::Distance(city->SidewalkPoint(3, 6, static_cast<CitySide>(s), 1),
                             city->SidewalkPoint(3, 6, static_cast<CitySide>((s + 1) % 4), 0)),
              1e-3f);
  // Pedestrians appear on sidewalks only, and along every block edge.
  const std::vector<Vec3>& points = city->Network()->sidewalkPoints;
  // Both directions are needed: the first loop alone would pass with no points at all, the second
  // alone with stray points in the street.
  for (Vec3 p : points) ASSERT_TRUE(OnAny(sidewalks, p)) << V(p);
  for (const Piece& s : sidewalks)
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](Vec3 p) { return s.rect.Contains(p); })) << s.name;

  // The block may be either kind, and its middle piece is named accordingly.
  const Transform* lot = Block(4, 7)->transform().Find(city->IsPark(4, 7) ? "Park" : "Lot");
  // The piece's object lies 0.1 m below the returned point, which the check against the block's
  // rectangle below puts at ground height.
  EXPECT_LT(Vec3::Distance(city->BlockCenter(4, 7), lot->GetPosition() + Vec3{0, 0.1f, 0}), 1e-3f);
  const CityRect block = city->BlockRect(4, 7);
  EXPECT_NEAR(block.Width(), 68, 1e-3);
  EXPECT_NEAR(block.Depth(), 68, 1e-3);
  EXPECT_LT(Vec3::Distance(city->BlockCenter(4, 7), {(block.minX + block.maxX) / 2, 0, (block.minZ + block.maxZ) / 2}),
            1e-3f);

  // Drawn points: the same seed gives the same point, and they spread over the streets.
  std::vector<int> lanesHit;
  for (uint32_t s = 0; s < 100; ++s) {
    const LanePoint p = city->RandomStreetPoint(s);
    ASSERT_TRUE(p.Valid());
    // Asking twice with one seed must give the same answer, so a draw may not depend on how many
    // were made before it.
    EXPECT_EQ(p.position, city->RandomStreetPoint(s).position);
    EXPECT_TRUE(OnAny(roads, p.position)) << V(p.position);
    lanesHit.push_back(p.lane);
    const Vec3 walk = city->RandomSidewalkPoint(s);
    EXPECT_EQ(walk, city->RandomSidewalkPoint(s));
    EXPECT_TRUE(OnAny(sidewalks, walk)) << V(walk);
  }
  std::sort(lanesHit.begin(), lanesHit.end());
  // std::unique drops only neighbouring repeats, hence the sort above. What is left counts the
  // different lanes: more than 50 from 100 draws.
  EXPECT_GT(std::unique(lanesHit.begin(), lanesHit.end()) - lanesHit.begin(), 50);
  const LanePoint near = city->NearestStreetPoint(city->SidewalkPoint(2, 2, CitySide::North, 0.5f));
  // Comes to 1.5 + 2 = 3.5 m: half of a 3 m sidewalk, then from the kerb to the middle of the
  // nearer lane, a quarter of an 8 m road.
  EXPECT_LT(near.distance, 3.0f / 2 + 8.0f / 4 + 1e-3f);  // middle of sidewalk to the nearer lane
}

TEST_F(CityTest, NumbersOutOfRangeAreCorrectedWithAWarning) {
  struct Case {
    std::string fields;
    // The part of the message after the city's name. It states the value used instead, so these
    // cases fix the limits as well as the wording.
    std::string warning;
  };
  const Case cases[] = {
      {R"("blocksPerSide": 0)", "blocksPerSide 0 is out of range; using 1"},
      {R"("minBuildingHeight": 20, "maxBuildingHeight": 5)", "maxBuildingHeight 5 is out of range; using 20"},
      {R"("blockSize": 20, "buildingsPerBlockSide": 9)", "buildingsPerBlockSide 9 is out of range; using 1"},
      {R"("crossingWidth": 40)", "crossingWidth 40 is out of range; using 33"},
      {R"("sidewalkWidth": 0)", "sidewalkWidth 0 is out of range; using 0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    if (city) t.world().Destroy(&city->gameObject()), t.Frames(1);
    // Cleared before the load, so a warning found below can only come from this case.
    t.log().Clear();
    Load(c.fields);
    EXPECT_TRUE(t.log().Contains(LogLevel::Warning, "CityGenerator 'City': " + c.warning));
    // Still a whole city: lanes that lead on, buildings inside their lots.
    const std::vector<Lane>& lanes = city->Network()->lanes;
    ASSERT_FALSE(lanes.empty());
    for (const Lane& l : lanes) ASSERT_FALSE(l.next.empty());
    const std::vector<Piece> all = Pieces();
    const std::vector<Piece> streets = Named(all, {"Road", "Intersection", "Crossing", "Sidewalk"});
    for (const Piece& b : all) {
      // Surfaces are skipped; only buildings are held against the streets.
      if (b.area != 0) continue;
      for (const Piece& s : streets) ASSERT_FALSE(Overlaps(b.rect, s.rect)) << b.name << " on " << s.name;
    }
  }
}

}  // namespace

// --- The shipped city's looks: furniture and the map's plan, neither touching play.

/// The shipped scene's city numbers, as Load takes them.
std::string ShippedCityFields() {
  // The path starts from the source directory fixed at build time, so the test doesn't depend on
  // where it is run from.
  std::ifstream in(std::string(GAME_SOURCE_DIR) + "/assets/scenes/Game.json");
  const nlohmann::json scene = nlohmann::json::parse(in);
  for (const auto& o : scene["objects"])
    if (o["name"] == "City")
      for (auto c : o["components"])
        if (c["type"] == "CityGenerator") {
          // c is a copy, so the parsed scene stays as it was. The type goes because Load writes
          // that member itself.
          c.erase("type");
          c.erase("crossingMaterial");  // no materials in this world
          const std::string s = c.dump();
          // Drops the outer braces, as Load puts the members into an object of its own: {"seed":7}
          // has 10 characters, and substr(1, 8) leaves "seed":7.
          return s.substr(1, s.size() - 2);
        }
  // A function that returns a value can't use the ASSERT macros, so the failure is recorded and
  // the caller goes on with a city of default numbers.
  ADD_FAILURE() << "no CityGenerator in Game.json";
  return "";
}

TEST_F(CityTest, TheShippedCitysFurnitureIsLooksOnlyAndKeepsOffTheStreets) {
  Load(ShippedCityFields());
  // Counted before Decor() is called, so any object or collider that the call adds would show in
  // the counts after it.
  const size_t objects = t.world().AllObjects().size();
  std::vector<Collider*> colliders;
  t.world().FindAll(colliders);
  const CityDecor& decor = city->Decor();
  EXPECT_EQ(t.world().AllObjects().size(), objects) << "the furniture made objects";
  std::vector<Collider*> after;
  t.world().FindAll(after);
  EXPECT_EQ(after.size(), colliders.size()) << "the furniture made colliders";
  ASSERT_FALSE(decor.pieces.empty());

  const std::vector<Piece> all = Pieces();
  const std::vector<Piece> streets = Named(all, {"Road", "Intersection", "Crossing"});
  int lamps = 0, trees = 0, low = 0;
  for (const CityDecorPiece& p : decor.pieces) {
    ASSERT_NE(p.material, nullptr);
    // Whatever glows is counted as a lamp, so other glowing furniture would upset the exact count
    // below.
    if (p.material->emission > 0) ++lamps;
    if (p.material->name == "decor_leaves") ++trees;
    // What stands on the ground (below a lamp's arm) stays off every street and crossing.
    if (p.position.y - p.size.y / 2 < 3) {
      ++low;
      EXPECT_FALSE(OnAny(streets, p.position)) << p.material->name << " at " << V(p.position) << " stands in a street";
    }
  }
  const int blocks = city->BlockCount() * city->BlockCount();
  // Four sides with two lamps each make 8 a block, parks included.
  EXPECT_EQ(lamps, 8 * blocks) << "two lamps a side on every block";
  EXPECT_GT(low, 10 * blocks);
  int parks = 0;
  for (int j = 0; j < city->BlockCount(); ++j)
    for (int i = 0; i < city->BlockCount(); ++i) parks += city->IsPark(i, j) ? 1 : 0;
  ASSERT_GT(parks, 0) << "the shipped city has parks";
  // A lower limit only, since trees may also stand outside the parks.
  EXPECT_GE(trees, 12 * parks) << "parks without trees";
  // Every piece lies within its block's culling sphere.
  for (const CityDecorGroup& g : decor.groups)
    for (size_t k = g.first; k < g.first + g.count; ++k)
      EXPECT_LE(Vec3::Distance(decor.pieces[k].position, g.centre), g.radius);
}

TEST_F(CityTest, TheShippedCitysPlanShowsItsStreetsBuildingsAndParks) {
  Load(ShippedCityFields());
  constexpr int kSize = 1024;
  std::vector<uint8_t> rgba;
  city->PlanPicture(kSize, rgba);
  // Four bytes a pixel, row after row, which the pixel lookup below counts on.
  ASSERT_EQ(rgba.size(), static_cast<size_t>(kSize) * kSize * 4);
  const CityRect bounds = city->Bounds();
  auto pixel = [&](Vec3 p) {
    // Maps the city's west edge to column 0 and its middle to 512. The east edge would give 1024,
    // one past the last column, so it is clamped to 1023; rows do the same from minZ.
    const int x = std::clamp(static_cast<int>((p.x - bounds.minX) / bounds.Width() * kSize), 0, kSize - 1);
    const int y = std::clamp(static_cast<int>((p.z - bounds.minZ) / bounds.Depth() * kSize), 0, kSize - 1);
    return rgba.data() + (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
  };
  // Compares red, green and blue exactly and leaves the fourth byte out.
  auto is = [](const uint8_t* p, const uint8_t c[3]) { return p[0] == c[0] && p[1] == c[1] && p[2] == c[2]; };
  struct Case {
    std::initializer_list<const char*> prefixes;
    const uint8_t* colour;
  };
  const Case cases[] = {
      {{"Road", "Intersection", "Crossing"}, CityGenerator::kPlanStreet},
      {{"Building"}, CityGenerator::kPlanBuilding},
      {{"Park"}, CityGenerator::kPlanPark},
  };
  const std::vector<Piece> all = Pieces();
  for (const Case& c : cases) {
    const std::vector<Piece> pieces = Named(all, c.prefixes);
    // An empty list would make the loop below pass without looking at a single pixel.
    ASSERT_FALSE(pieces.empty()) << *c.prefixes.begin();
    for (const Piece& p : pieces) {
      // One pixel at the middle stands for the piece, so this shows that each is drawn in its
      // colour and place, not how exact its outline is.
      const Vec3 centre{(p.rect.minX + p.rect.maxX) / 2, 0, (p.rect.minZ + p.rect.maxZ) / 2};
      EXPECT_TRUE(is(pixel(centre), c.colour)) << p.name << " is not drawn on the plan";
    }
  }
}
