// The road network as city content writes it: nearest lane point, following the links at the
// end of a lane, and sampling by length.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "platform/traffic/TrafficKit.h"
#include "tests/support/TestWorld.h"

namespace {

// An L-shaped road: lane 0 runs north 0..100 then turns east; it links to lanes 1 (north
// again) and 2 (west); lane 3 is broken (one point) and lane 2 links to it and to a lane
// that does not exist.
constexpr const char* kNetwork = R"({"objects": [{"name": "Roads", "components": [{"type": "RoadNetwork",
  "lanes": [
    {"points": [[0, 0, 0], [0, 0, 100], [50, 0, 100]], "speedLimit": 12, "next": [1, 2]},
    {"points": [[50, 0, 100], [50, 0, 200]], "next": [0]},
    {"points": [[50, 0, 100], [-50, 0, 100]], "next": [3, 9]},
    {"points": [[7, 0, 7]]}],
  "sidewalkPoints": [[5, 0, 5]]}]}]})";

class TrafficRoadNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTrafficTypes(t.world());
    t.LoadJson(kNetwork);
    net = t.world().Find("Roads")->GetComponent<RoadNetwork>();
  }
  TestWorld t;
  RoadNetwork* net = nullptr;
};

TEST_F(TrafficRoadNetworkTest, NearestLanePointProjectsOntoTheClosestSegment) {
  struct Case {
    Vec3 query;
    int lane, segment;
    Vec3 position;
    Vec3 direction;
  };
  const Case cases[] = {
      {{3, 0, 40}, 0, 0, {0, 0, 40}, {0, 0, 1}},         // beside the first segment
      {{-5, 0, -20}, 0, 0, {0, 0, 0}, {0, 0, 1}},        // before the start: clamped to it
      {{20, 0, 97}, 0, 1, {20, 0, 100}, {1, 0, 0}},      // the turn's second segment
      {{52, 0, 150}, 1, 0, {50, 0, 150}, {0, 0, 1}},     // another lane
      {{-30, 0, 104}, 2, 0, {-30, 0, 100}, {-1, 0, 0}},  // driving west
  };
  for (const Case& c : cases) {
    LanePoint p;
    ASSERT_TRUE(net->NearestLanePoint(c.query, p));
    EXPECT_EQ(p.lane, c.lane) << c.query.x << "," << c.query.z;
    EXPECT_EQ(p.segment, c.segment) << c.query.x << "," << c.query.z;
    EXPECT_NEAR(Vec3::Distance(p.position, c.position), 0, 1e-3) << c.query.x << "," << c.query.z;
    EXPECT_NEAR(Vec3::Distance(p.direction, c.direction), 0, 1e-5);
    EXPECT_NEAR(p.distance, Vec3::Distance(c.query, c.position), 1e-3);
  }
}

TEST_F(TrafficRoadNetworkTest, AHeadingPrefersTheLaneRunningTheSameWay) {
  // A two-way street: northbound at x = 0, southbound at x = 4; the query is nearer the first.
  t.LoadJson(R"({"objects": [{"name": "Street", "components": [{"type": "RoadNetwork", "lanes": [
    {"points": [[0, 0, 0], [0, 0, 100]]}, {"points": [[4, 0, 100], [4, 0, 0]]}]}]}]})");
  auto* street = t.world().Find("Street")->GetComponent<RoadNetwork>();
  LanePoint p;
  const Vec3 at{1, 0, 50};
  ASSERT_TRUE(street->NearestLanePoint(at, p));
  EXPECT_EQ(p.lane, 0);
  ASSERT_TRUE(street->NearestLanePoint(at, p, {0, 0, -1}));
  EXPECT_EQ(p.lane, 1);
  EXPECT_NEAR(p.distance, 3, 1e-4);
  ASSERT_TRUE(street->NearestLanePoint(at, p, {0.2f, 0, 1}));
  EXPECT_EQ(p.lane, 0);
}

/// The nearest-point rule by a walk over every segment of every lane: among the segments that
/// run with the heading when there are any, else among all. Returns the nearest distance;
/// `best` gets its place and `runnerUp` the next distance.
float WalkNearest(const RoadNetwork& net, Vec3 p, Vec3 heading, LanePoint& best, float& runnerUp) {
  bool anyWith = false;
  for (const Lane& l : net.lanes)
    for (size_t s = 0; s + 1 < l.points.size(); ++s)
      if (float len = Vec3::Distance(l.points[s], l.points[s + 1]);
          len > 0 && Vec3::Dot((l.points[s + 1] - l.points[s]) / len, heading) >= 0)
        anyWith = true;
  float d0 = INFINITY;
  runnerUp = INFINITY;
  for (size_t i = 0; i < net.lanes.size(); ++i) {
    const Lane& l = net.lanes[i];
    for (size_t s = 0; s + 1 < l.points.size(); ++s) {
      Vec3 a = l.points[s], b = l.points[s + 1];
      float len = Vec3::Distance(a, b);
      if (len <= 0 || (anyWith && Vec3::Dot((b - a) / len, heading) < 0)) continue;
      float along = Mathf::Clamp(Vec3::Dot(p - a, (b - a) / len), 0, len);
      float d = Vec3::Distance(p, a + (b - a) / len * along);
      if (d < d0) {
        runnerUp = d0;
        d0 = d;
        best = net.At(static_cast<int>(i), static_cast<int>(s), along);
      } else {
        runnerUp = std::min(runnerUp, d);
      }
    }
  }
  return d0;
}

TEST_F(TrafficRoadNetworkTest, NearestLanePointAgreesWithAWalkOverEveryLane) {
  // Random polylines, diagonal and sloped, over a long strip; queries inside and far outside.
  std::mt19937 rng(11);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto* random = t.Object("Random")->AddComponent<RoadNetwork>();
  for (int i = 0; i < 80; ++i) {
    Lane lane;
    Vec3 at{uniform(-900, 900), uniform(0, 6), uniform(-200, 200)};
    int points = 2 + static_cast<int>(rng() % 5);
    for (int k = 0; k < points; ++k) {
      lane.points.push_back(at);
      float reach = i < 8 ? 400.0f : 40.0f;  // a few very long segments
      at += Vec3{uniform(-reach, reach), uniform(-1, 1), uniform(-reach, reach)};
    }
    random->lanes.push_back(lane);
  }
  Lane stub;
  stub.points = {{5, 0, 5}, {5, 0, 5}, {5, 0, 25}};  // a zero-length segment first
  random->lanes.push_back(stub);
  random->Rebuild();

  const Vec3 headings[] = {Vec3::Zero(), {1, 0, 0}, {0, 0, -1}, {0.6f, 0, 0.8f}};
  for (int q = 0; q < 1500; ++q) {
    // Far and wide, or within a few metres of a lane (where the grid's cells are tight).
    const float spread = q % 5 == 0 ? 3000.0f : 1000.0f;
    Vec3 p{uniform(-spread, spread), uniform(-3, 10), uniform(-spread / 3, spread / 3)};
    if (q % 2)
      p = random->AtDistance(uniform(0, random->TotalLength())).position + Vec3{uniform(-6, 6), 0, uniform(-6, 6)};
    const Vec3 heading = headings[q % 4];
    LanePoint expected, got;
    float runnerUp = 0;
    float d = WalkNearest(*random, p, heading, expected, runnerUp);
    ASSERT_TRUE(random->NearestLanePoint(p, got, heading));
    SCOPED_TRACE(testing::Message() << "query " << q << " at " << p.x << "," << p.y << "," << p.z);
    ASSERT_NEAR(got.distance, d, 1e-3f * (1 + d));
    if (runnerUp - d > 1e-2f) {  // a clear winner: the same place
      EXPECT_EQ(got.lane, expected.lane);
      EXPECT_EQ(got.segment, expected.segment);
      EXPECT_LT(Vec3::Distance(got.position, expected.position), 1e-2f);
    }
  }
}

TEST_F(TrafficRoadNetworkTest, LinksToMissingOrBrokenLanesAreDroppedWithAWarning) {
  EXPECT_EQ(net->lanes[2].next, std::vector<int>{});
  EXPECT_TRUE(t.log().Contains(LogLevel::Warning,
                               "RoadNetwork 'Roads': lane 2 links to lanes that do not exist; the links are dropped"));
  EXPECT_TRUE(t.log().Contains(LogLevel::Warning, "RoadNetwork 'Roads': lane 3 has fewer than two points and is ignored"));
  EXPECT_EQ(net->NextLane(2), -1);
  EXPECT_NEAR(net->TotalLength(), 150 + 100 + 100, 1e-3);
}

TEST_F(TrafficRoadNetworkTest, NextLaneDrawsAmongTheLinksOnly) {
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) seen.insert(net->NextLane(0));
  EXPECT_EQ(seen, (std::set<int>{1, 2}));
}

TEST_F(TrafficRoadNetworkTest, AdvanceFollowsSegmentsThenTheChosenNextLane) {
  LanePoint start = net->At(0, 0, 90);
  bool crossed = true;
  LanePoint p = net->Advance(start, 30, 1, &crossed);  // 10 north, then 20 east
  EXPECT_FALSE(crossed);
  EXPECT_EQ(p.segment, 1);
  EXPECT_NEAR(Vec3::Distance(p.position, {20, 0, 100}), 0, 1e-3);
  EXPECT_NEAR(net->RemainingOnLane(p), 30, 1e-3);

  p = net->Advance(start, 70, 1, &crossed);  // 60 to the lane's end, 10 into lane 1
  EXPECT_TRUE(crossed);
  EXPECT_EQ(p.lane, 1);
  EXPECT_NEAR(Vec3::Distance(p.position, {50, 0, 110}), 0, 1e-3);

  p = net->Advance(start, 70, -1, &crossed);  // a dead end stops at the lane's end
  EXPECT_FALSE(crossed);
  EXPECT_NEAR(Vec3::Distance(p.position, {50, 0, 100}), 0, 1e-3);
}

TEST_F(TrafficRoadNetworkTest, SamplingByLengthCoversEveryDrivableLaneEvenly) {
  int perLane[3] = {0, 0, 0};
  const int n = 3500;
  for (int i = 0; i < n; ++i) {
    LanePoint p = net->AtDistance(Random::Range(0.0f, net->TotalLength()));
    ASSERT_TRUE(p.lane >= 0 && p.lane <= 2);
    ++perLane[p.lane];
  }
  // 150 m, 100 m and 100 m of 350 m.
  EXPECT_NEAR(perLane[0] / double(n), 150.0 / 350, 0.03);
  EXPECT_NEAR(perLane[1] / double(n), 100.0 / 350, 0.03);
  EXPECT_NEAR(perLane[2] / double(n), 100.0 / 350, 0.03);
}

}  // namespace
