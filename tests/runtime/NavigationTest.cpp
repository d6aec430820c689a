// Navigation: mesh building and its cache, nearest-point queries, agents in the crowd.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshSource.h"
#include "platform/physics/Camera.h"
#include "runtime/navigation/NavigationSystem.h"
#include "runtime/navigation/TaskPool.h"
#include "tests/support/TestWorld.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float FlatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// A world with a navigation system; small tiles so a 20 m plane spans several of them.
class NavigationTest : public ::testing::Test {
 protected:
  NavigationTest() {
    RegisterNavigationTypes(t.world());
    Restart(Settings());
  }

  static NavigationSettings Settings() {
    NavigationSettings s;
    s.build.tileSize = 32;
    return s;
  }
  void Restart(const NavigationSettings& s) {
    nav.reset();
    nav.emplace(t.world(), s);
  }

  // A square walkable mesh (two triangles) centred at c.
  GameObject* Plane(Vec3 c, float size, int area = 1) {
    GameObject* go = t.Object("plane");
    go->transform().SetPosition(c);
    auto* s = go->AddComponent<NavMeshSource>();
    s->shape = NavMeshSourceShape::Mesh;
    s->area = area;
    const float h = size / 2;
    s->vertices = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    s->triangles = {0, 1, 2, 0, 2, 3};
    s->MarkChanged();  // fields set after OnEnable
    return go;
  }
  GameObject* Obstacle(Vec3 c, Vec3 size) {
    GameObject* go = t.Object("building");
    go->transform().SetPosition(c);
    auto* s = go->AddComponent<NavMeshSource>();
    s->kind = NavMeshSourceKind::Obstacle;
    s->size = size;
    s->MarkChanged();
    return go;
  }
  NavMeshAgent* Agent(Vec3 at) {
    GameObject* go = t.Object("walker");
    go->transform().SetPosition(at);
    return go->AddComponent<NavMeshAgent>();
  }
  // The usual ground: a 20 m plane with a 4 m building in the middle.
  void Ground() {
    Plane({0, 0, 0}, 20);
    Obstacle({0, 1.5f, 0}, {4, 3, 4});
  }

  TestWorld t;
  std::optional<NavigationSystem> nav;
};

// With a stopping distance the agent brakes on entering it and rests inside it by about its
// braking distance v^2 / 2a; without one it arrives on the destination.
TEST_F(NavigationTest, AgentGoesAroundTheObstacleAndStopsWithinItsStoppingDistance) {
  Ground();
  for (float stop : {0.0f, 1.5f}) {
    SCOPED_TRACE(stop);
    NavMeshAgent* a = Agent({-7, 0, 0.3f});
    a->stoppingDistance = stop;
    const float braking = stop > 0 ? a->speed * a->speed / (2 * a->acceleration) : 0.0f;
    const Vec3 goal{7, 0, 0};
    ASSERT_TRUE(a->SetDestination(goal));
    float closestToBuilding = kInf;
    for (int frame = 0; frame < 60 * 12 && (a->PathPending() || a->RemainingDistance() > stop + 0.01f ||
                                             a->Velocity().Magnitude() > 0.01f);
         ++frame) {
      t.Frames(1);
      const Vec3 p = a->transform().GetPosition();
      // Distance from the building's footprint (|x|, |z| <= 2).
      const float dx = std::max(std::fabs(p.x) - 2, 0.0f), dz = std::max(std::fabs(p.z) - 2, 0.0f);
      closestToBuilding = std::min(closestToBuilding, std::hypot(dx, dz));
    }
    const Vec3 p = a->transform().GetPosition();
    EXPECT_LE(a->RemainingDistance(), stop + 0.01f);
    EXPECT_GE(a->RemainingDistance(), stop - braking - 0.15f);
    EXPECT_NEAR(FlatDistance(p, goal), a->RemainingDistance(), 0.1f);
    EXPECT_NEAR(p.y, 0.0f, 0.06f);
    EXPECT_LT(a->DesiredVelocity().Magnitude(), 0.05f);
    EXPECT_LT(a->Velocity().Magnitude(), 0.05f);
    EXPECT_GT(closestToBuilding, 0.25f);  // kept its distance from the wall, never went through
    t.Seconds(1);
    EXPECT_LT(FlatDistance(a->transform().GetPosition(), p), 0.02f);  // and stays put
    t.world().Destroy(&a->gameObject());
    t.Frames(1);
  }
}

// Follows a target by asking for a path to it in every Update, as chasing characters do.
class Follower : public Component {
  COMPONENT(Follower)
 public:
  Ref<GameObject> target;
  void Update() override {
    if (GameObject* g = target.Get()) gameObject().GetComponent<NavMeshAgent>()->SetDestination(g->transform().GetPosition());
  }
};

// A destination asked for again every frame is never planned by the time the agent moves; it
// must still brake at its stopping distance rather than run into what it follows.
TEST_F(NavigationTest, AFollowerAskingEveryFrameStillStopsWithinItsStoppingDistance) {
  Plane({0, 0, 0}, 30);
  nav->Build();
  GameObject* target = t.Object("target");
  target->transform().SetPosition({10, 0, 0});
  NavMeshAgent* a = Agent({-10, 0, 0});
  a->stoppingDistance = 4;
  a->gameObject().AddComponent<Follower>()->target = target;
  const float braking = a->speed * a->speed / (2 * a->acceleration);
  float closest = kInf;
  for (int frame = 0; frame < 60 * 12; ++frame) {
    t.Frames(1);
    closest = std::min(closest, FlatDistance(a->transform().GetPosition(), target->transform().GetPosition()));
  }
  const float rest = FlatDistance(a->transform().GetPosition(), target->transform().GetPosition());
  EXPECT_LE(rest, 4.01f);
  EXPECT_GE(closest, 4 - braking - 0.15f) << "ran into its target";
  EXPECT_LT(a->Velocity().Magnitude(), 0.05f);
}

// A slalom through four walls: the path has more corners than the crowd looks ahead, so the
// remaining distance is measured partly from the crowd's corners and partly from what it
// remembers of the corridor beyond them. Every frame it must agree with the corridor walked
// corner by corner, also after the destination changes under way (a stale memory would not).
TEST_F(NavigationTest, RemainingDistanceAgreesWithTheCorridorWalkedCornerByCorner) {
  Plane({0, 0, 0}, 40);
  for (float x : {-12.0f, -4.0f, 4.0f, 12.0f}) {
    const float z = x == -12.0f || x == 4.0f ? -6.0f : 6.0f;  // gaps at alternate ends
    Obstacle({x, 1.5f, z}, {2, 3, 28});
  }
  nav->Build();
  NavMeshAgent* a = Agent({-18, 0, 0});
  a->speed = 6;
  struct Leg {
    Vec3 goal;
    int frames;
    float atLeast;  // the longest path of the leg, so that it does wind through walls
  };
  // Far along, back to a point nearer, then on to a third.
  for (const Leg& leg : {Leg{{18, 0, 0}, 240, 60}, Leg{{-8, 0, 15}, 150, 12}, Leg{{16, 0, -15}, 60 * 20, 40}}) {
    SCOPED_TRACE(leg.goal.x);
    ASSERT_TRUE(a->SetDestination(leg.goal));
    float longest = 0;
    for (int frame = 0; frame < leg.frames; ++frame) {
      t.Frames(1);
      const float walked = nav->CorridorLength(*a);
      if (walked == kInf) continue;
      longest = std::max(longest, walked);
      // The crowd's corners were found before its last step: a corner just passed still counts.
      ASSERT_LT(std::fabs(a->RemainingDistance() - walked), 0.1f) << "frame " << frame;
    }
    EXPECT_GT(longest, leg.atLeast);
  }
  EXPECT_LT(a->RemainingDistance(), 0.05f) << "arrived";
}

// Asked again for (almost) the target it already heads for, an agent keeps its planned path;
// a target further off is a new request.
TEST_F(NavigationTest, AskingAgainForTheSameTargetKeepsThePlannedPath) {
  Plane({0, 0, 0}, 30);
  nav->Build();
  struct Case {
    Vec3 nudge;
    bool pending;
  };
  for (const Case& c : {Case{{0, 0, 0}, false}, Case{{0.02f, 0, -0.02f}, false}, Case{{0.5f, 0, 0}, true},
                        Case{{0, 0, 3}, true}}) {
    SCOPED_TRACE(c.nudge.x + c.nudge.z);
    NavMeshAgent* a = Agent({-10, 0, 0});
    const Vec3 goal{10, 0, 0};
    ASSERT_TRUE(a->SetDestination(goal));
    t.Frames(3);
    ASSERT_FALSE(a->PathPending());
    ASSERT_TRUE(a->SetDestination(goal + c.nudge));
    EXPECT_EQ(a->PathPending(), c.pending);
    EXPECT_LT(FlatDistance(a->GetDestination(), goal + c.nudge), 0.05f);
    t.Frames(3);
    EXPECT_FALSE(a->PathPending());
    EXPECT_NEAR(a->RemainingDistance(), FlatDistance(a->transform().GetPosition(), goal + c.nudge), 0.06f);
    t.world().Destroy(&a->gameObject());
    t.Frames(1);
  }
}

// Asks for a path in its Update and notes what PathPending says in the Updates after.
class PathAsker : public Component {
  COMPONENT(PathAsker)
 public:
  Vec3 goal;
  bool accepted = false;
  std::vector<bool> pending;  // [0]: right after the request, then once per later Update
  void Update() override {
    auto* a = gameObject().GetComponent<NavMeshAgent>();
    if (pending.empty()) accepted = a->SetDestination(goal);
    pending.push_back(a->PathPending());
  }
};

TEST_F(NavigationTest, PathIsPendingUntilALaterCrowdUpdateAnswersIt) {
  Ground();
  nav->Build();
  NavMeshAgent* a = Agent({-7, 0, 0});
  auto* asker = a->gameObject().AddComponent<PathAsker>();
  asker->goal = {7, 0, 0};
  t.Frames(4);
  ASSERT_TRUE(asker->accepted);
  ASSERT_EQ(asker->pending.size(), 4u);
  EXPECT_TRUE(asker->pending[0]);
  auto answered = std::find(asker->pending.begin() + 1, asker->pending.end(), false);
  ASSERT_NE(answered, asker->pending.end()) << "no answer within 3 frames";
  EXPECT_TRUE(std::all_of(answered, asker->pending.end(), [](bool p) { return !p; }));
  // The answer goes round the building: longer than the straight line.
  EXPECT_GT(a->RemainingDistance() + FlatDistance(a->transform().GetPosition(), {-7, 0, 0}), 14.5f);
  EXPECT_LT(a->RemainingDistance(), 20.0f);
}

TEST_F(NavigationTest, PendingPathClaimsNoDistanceAndAgentWaits) {
  Ground();
  NavMeshAgent* a = Agent({-7, 0, 0});
  ASSERT_TRUE(a->SetDestination({7, 0, 0}));
  EXPECT_TRUE(a->PathPending());
  EXPECT_EQ(a->RemainingDistance(), kInf);
  EXPECT_EQ(a->Velocity(), Vec3::Zero());
}

TEST_F(NavigationTest, NearestPointIsFoundWithinItsDistanceAndAreaMask) {
  Plane({0, 0, 0}, 20, 1);   // area 1; its mesh edge is an agent radius inside x = 10
  Plane({40, 0, 0}, 10, 2);  // area 2
  struct Case {
    const char* name;
    Vec3 source;
    float maxDistance;
    int mask;
    bool found;
    int hitMask;
  };
  const Case cases[] = {
      {"on the mesh", {0, 0, 0}, 0.5f, NavMesh::AllAreas, true, NavMesh::AreaMask(1)},
      {"above, just inside", {0, 2, 0}, 2.2f, NavMesh::AllAreas, true, NavMesh::AreaMask(1)},
      {"above, just outside", {0, 2, 0}, 1.8f, NavMesh::AllAreas, false, 0},
      {"beside the edge, inside", {11, 0, 3}, 1.9f, NavMesh::AllAreas, true, NavMesh::AreaMask(1)},
      {"beside the edge, outside", {11, 0, 3}, 1.0f, NavMesh::AllAreas, false, 0},
      {"area 1 only, on area 1", {0, 0, 0}, 0.5f, 2, true, NavMesh::AreaMask(1)},
      {"area 1 only, on area 2", {40, 0, 0}, 0.5f, 2, false, 0},
      {"area 2 only, on area 2", {40, 0, 0}, 0.5f, 4, true, NavMesh::AreaMask(2)},
      {"area 2 only, on area 1", {0, 0, 0}, 0.5f, 4, false, 0},
      {"no area", {0, 0, 0}, 0.5f, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavMeshHit hit;
    const bool found = NavMesh::SamplePosition(c.source, hit, c.maxDistance, c.mask);
    ASSERT_EQ(found, c.found);
    EXPECT_EQ(hit.hit, c.found);
    EXPECT_EQ(hit.mask, c.hitMask);
    if (!found) {
      EXPECT_EQ(hit.distance, kInf);
      continue;
    }
    EXPECT_LE(hit.distance, c.maxDistance);
    EXPECT_NEAR(hit.distance, (hit.position - c.source).Magnitude(), 1e-4f);
    EXPECT_NEAR(hit.position.y, 0.0f, 0.06f);  // on the ground, not a voxel above it
  }
  // Straight below a point over the mesh.
  NavMeshHit hit;
  ASSERT_TRUE(NavMesh::SamplePosition({3, 2, -4}, hit, 3, NavMesh::AllAreas));
  EXPECT_NEAR(hit.position.x, 3, 1e-3f);
  EXPECT_NEAR(hit.position.z, -4, 1e-3f);
  EXPECT_NEAR(hit.distance, 2, 0.06f);
}

TEST_F(NavigationTest, NearestPointWithoutAMeshIsNotFound) {
  NavMeshHit hit;
  EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 100, NavMesh::AllAreas));
  nav.reset();
  Plane({0, 0, 0}, 20);
  EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 100, NavMesh::AllAreas));  // no system at all
}

TEST_F(NavigationTest, ObstacleFootprintIsNotOnTheMesh) {
  Ground();
  NavMeshHit hit;
  // From inside the building the nearest mesh point is outside its walls (and the agent radius).
  ASSERT_TRUE(NavMesh::SamplePosition({0, 0, 0.5f}, hit, 5, NavMesh::AllAreas));
  EXPECT_GT(std::max(std::fabs(hit.position.x), std::fabs(hit.position.z)), 2.05f);
}

TEST_F(NavigationTest, WalkableBoxCarriesAgentsOnItsTopOnly) {
  Plane({0, 0, 0}, 20);
  GameObject* stage = t.Object("stage");
  stage->transform().SetPosition({0, 1.5f, 0});
  auto* s = stage->AddComponent<NavMeshSource>();
  s->size = {6, 3, 6};
  s->MarkChanged();
  NavMeshHit hit;
  EXPECT_FALSE(NavMesh::SamplePosition({0, 0.2f, 0}, hit, 0.5f, NavMesh::AllAreas));  // nothing inside it
  ASSERT_TRUE(NavMesh::SamplePosition({0, 3.5f, 0}, hit, 1, NavMesh::AllAreas));
  EXPECT_NEAR(hit.position.y, 3.0f, 0.06f);
}

TEST_F(NavigationTest, TiltedWalkableBoxIsARampUpToTheSlopeLimit) {
  struct Case {
    float tilt;
    bool walkable;
  };
  for (Case c : {Case{20, true}, Case{60, false}}) {
    SCOPED_TRACE(c.tilt);
    GameObject* ramp = t.Object("ramp");
    ramp->transform().SetPosition({0, 0, 50 * c.tilt});  // apart from the others
    ramp->transform().SetRotation(Quat::Euler(0, 0, c.tilt));
    auto* s = ramp->AddComponent<NavMeshSource>();
    s->size = {6, 0.4f, 6};
    s->MarkChanged();
    const float z = 50 * c.tilt, slope = std::tan(c.tilt * Mathf::Deg2Rad);
    NavMeshHit mid, up, down;
    const bool found = NavMesh::SamplePosition({0, 1, z}, mid, 2, NavMesh::AllAreas);
    ASSERT_EQ(found, c.walkable);
    if (!found) continue;
    EXPECT_NEAR(mid.position.y, 0.2f / std::cos(c.tilt * Mathf::Deg2Rad), 0.15f);  // the top face, not inside
    ASSERT_TRUE(NavMesh::SamplePosition({1.5f, 3, z}, up, 4, NavMesh::AllAreas));
    ASSERT_TRUE(NavMesh::SamplePosition({-1.5f, 3, z}, down, 4, NavMesh::AllAreas));
    EXPECT_NEAR(std::fabs(up.position.y - down.position.y), 3 * slope, 0.2f);
  }
}

TEST_F(NavigationTest, DisabledAgentLeavesItsObjectWhereItIs) {
  Ground();
  struct Way {
    const char* name;
    void (*off)(NavMeshAgent&);
    void (*on)(NavMeshAgent&);
  };
  const Way ways[] = {
      {"component disabled", [](NavMeshAgent& a) { a.SetEnabled(false); }, [](NavMeshAgent& a) { a.SetEnabled(true); }},
      {"object inactive", [](NavMeshAgent& a) { a.gameObject().SetActive(false); },
       [](NavMeshAgent& a) { a.gameObject().SetActive(true); }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    NavMeshAgent* a = Agent({-7, 0, 0});
    ASSERT_TRUE(a->SetDestination({7, 0, 0}));
    t.Seconds(0.5);
    const Vec3 p = a->transform().GetPosition();
    ASSERT_GT(FlatDistance(p, {-7, 0, 0}), 0.2f);  // it was walking
    w.off(*a);
    EXPECT_FALSE(a->IsOnNavMesh());
    t.Seconds(1);
    EXPECT_EQ(a->transform().GetPosition(), p);

    // Back on: from the mesh point nearest the object, without the old destination.
    a->transform().SetPosition({5, 0.6f, 6});
    w.on(*a);
    t.Frames(1);
    EXPECT_TRUE(a->IsOnNavMesh());
    const Vec3 q = a->transform().GetPosition();
    EXPECT_LT(FlatDistance(q, {5, 0, 6}), 0.01f);
    EXPECT_NEAR(q.y, 0.0f, 0.06f);
    EXPECT_EQ(a->RemainingDistance(), 0.0f);
    t.Seconds(0.5);
    EXPECT_LT(FlatDistance(a->transform().GetPosition(), q), 0.01f);
    t.world().Destroy(&a->gameObject());
    t.Frames(1);
  }
}

TEST_F(NavigationTest, ObjectMovedFromOutsideTakesItsAgentAlong) {
  Ground();
  NavMeshAgent* a = Agent({-7, 0, -7});
  ASSERT_TRUE(a->SetDestination({7, 0, 7}));
  t.Frames(10);
  a->transform().SetPosition({6, 0, -7});
  t.Seconds(6);
  EXPECT_LT(a->RemainingDistance(), 0.1f);
  EXPECT_LT(FlatDistance(a->transform().GetPosition(), {7, 0, 7}), 0.1f);
}

TEST_F(NavigationTest, RotationIsTurnedOnlyWhenTheAgentOwnsIt) {
  Ground();
  for (bool owns : {false, true}) {
    SCOPED_TRACE(owns);
    NavMeshAgent* a = Agent({-7, 0, -7});
    a->updateRotation = owns;
    a->transform().SetRotation(Quat::Euler(0, 180, 0));  // facing -z, away from the goal
    ASSERT_TRUE(a->SetDestination({-7, 0, 7}));
    t.Seconds(2);
    const Vec3 forward = a->transform().Forward();
    if (owns)
      EXPECT_GT(Vec3::Dot(forward, a->Velocity().Normalized()), 0.95f);
    else
      EXPECT_NEAR(forward.z, -1.0f, 1e-4f);
    t.world().Destroy(&a->gameObject());
    t.Frames(1);
  }
}

TEST_F(NavigationTest, AreaMaskKeepsAnAgentOffOtherAreas) {
  // Two area-1 pads joined only by an area-2 strip.
  Plane({-6, 0, 0}, 8, 1);
  Plane({6, 0, 0}, 8, 1);
  GameObject* strip = t.Object("strip");
  auto* s = strip->AddComponent<NavMeshSource>();
  s->area = 2;
  s->size = {6, 0.01f, 3};
  s->MarkChanged();
  NavMeshAgent* free = Agent({-6, 0, 0});
  NavMeshAgent* kept = Agent({-6, 0, 2});
  kept->areaMask = NavMesh::AreaMask(1);
  ASSERT_TRUE(free->SetDestination({6, 0, 0}));
  ASSERT_TRUE(kept->SetDestination({6, 0, 2}));  // an area-1 goal, but only over area 2
  t.Seconds(6);
  EXPECT_LT(FlatDistance(free->transform().GetPosition(), {6, 0, 0}), 0.2f);
  EXPECT_LT(kept->transform().GetPosition().x, -1.5f);  // never crossed the strip
}

TEST_F(NavigationTest, RebuildKeepsAgentsOnTheirWay) {
  Ground();
  NavMeshAgent* a = Agent({-7, 0, -7});
  ASSERT_TRUE(a->SetDestination({7, 0, 7}));
  t.Seconds(0.5);
  Obstacle({6, 1, -6}, {1, 2, 1});  // a new kiosk: the mesh is rebuilt at the end of the frame
  t.Frames(1);
  EXPECT_EQ(nav->Stats().coldBuilds, 2);
  EXPECT_TRUE(a->IsOnNavMesh());
  t.Seconds(8);
  EXPECT_LT(FlatDistance(a->transform().GetPosition(), {7, 0, 7}), 0.1f);
}

TEST_F(NavigationTest, FullCrowdGrowsAndKeepsEveryAgentGoing) {
  NavigationSettings s = Settings();
  s.agentCapacity = 2;
  Restart(s);
  Ground();
  nav->Build();
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 5; ++i) {
    agents.push_back(Agent({-8, 0, -8.0f + 4 * static_cast<float>(i)}));
    ASSERT_TRUE(agents.back()->SetDestination({-4, 0, -8.0f + 4 * static_cast<float>(i)}));
  }
  t.Seconds(4);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(agents[static_cast<size_t>(i)]->IsOnNavMesh());
    EXPECT_LT(FlatDistance(agents[static_cast<size_t>(i)]->transform().GetPosition(),
                           {-4, 0, -8.0f + 4 * static_cast<float>(i)}),
              0.1f);
  }
}

TEST_F(NavigationTest, SecondBuildOfTheSameGeometryComesFromMemory) {
  auto scene = [&](bool reversed) {
    std::vector<GameObject*> made;
    if (reversed) {
      made.push_back(Obstacle({0, 1.5f, 0}, {4, 3, 4}));
      made.push_back(Plane({0, 0, 0}, 20));
    } else {
      made.push_back(Plane({0, 0, 0}, 20));
      made.push_back(Obstacle({0, 1.5f, 0}, {4, 3, 4}));
    }
    return made;
  };
  auto unload = [&](const std::vector<GameObject*>& objects) {
    for (GameObject* go : objects) t.world().Destroy(go);
    t.Frames(1);
  };
  auto first = scene(false);
  t.Frames(1);
  EXPECT_EQ(nav->Stats().coldBuilds, 1);
  EXPECT_TRUE(nav->HasNavMesh());
  unload(first);
  EXPECT_FALSE(nav->HasNavMesh());

  auto second = scene(true);  // same geometry, other order
  t.Frames(1);
  EXPECT_EQ(nav->Stats().coldBuilds, 1);
  EXPECT_EQ(nav->Stats().memoryHits, 1);
  NavMeshHit hit;
  EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 1, NavMesh::AllAreas));  // the building is there

  // Changed geometry is built anew, and the new mesh is the one in use.
  GameObject* building = second[0];
  building->transform().SetPosition({6, 1.5f, 6});
  building->GetComponent<NavMeshSource>()->MarkChanged();
  nav->Build();
  EXPECT_EQ(nav->Stats().coldBuilds, 2);
  EXPECT_TRUE(NavMesh::SamplePosition({0, 0, 0}, hit, 1, NavMesh::AllAreas));
  EXPECT_FALSE(NavMesh::SamplePosition({6, 0, 6}, hit, 1, NavMesh::AllAreas));
  building->GetComponent<NavMeshSource>()->size = {4, 3, 5};
  building->GetComponent<NavMeshSource>()->MarkChanged();
  nav->Build();
  EXPECT_EQ(nav->Stats().coldBuilds, 3);
}

TEST_F(NavigationTest, CacheFolderServesANewSystemAndRejectsADamagedFile) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("navcache-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  NavigationSettings s = Settings();
  s.cacheFolder = folder.string();
  Restart(s);
  Ground();
  nav->Build();
  ASSERT_EQ(nav->Stats().coldBuilds, 1);
  const std::string file = nav->Cache().PathFor(nav->Stats().hash);
  ASSERT_TRUE(std::filesystem::exists(file));
  NavMeshHit cold;
  ASSERT_TRUE(NavMesh::SamplePosition({0, 0, 0.5f}, cold, 5, NavMesh::AllAreas));

  Restart(s);  // a fresh system (new process): nothing in memory
  nav->Build();
  EXPECT_EQ(nav->Stats().coldBuilds, 0);
  EXPECT_EQ(nav->Stats().diskHits, 1);
  NavMeshHit cached;
  ASSERT_TRUE(NavMesh::SamplePosition({0, 0, 0.5f}, cached, 5, NavMesh::AllAreas));
  EXPECT_EQ(cached.position, cold.position);

  std::vector<char> good((std::istreambuf_iterator<char>(std::ifstream(file, std::ios::binary).rdbuf())),
                         std::istreambuf_iterator<char>());
  struct Damage {
    const char* name;
    void (*apply)(std::vector<char>&);
  };
  const Damage damages[] = {
      {"cut short", [](std::vector<char>& b) { b.resize(b.size() - 7); }},
      {"a byte changed", [](std::vector<char>& b) { b[b.size() / 2] ^= 0x10; }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::vector<char> bytes = good;
    d.apply(bytes);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    t.log().Clear();
    Restart(s);
    nav->Build();
    EXPECT_EQ(nav->Stats().diskHits, 0);
    EXPECT_EQ(nav->Stats().coldBuilds, 1);  // built again, and written again
    EXPECT_EQ(t.log().Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(nav->HasNavMesh());
  }
  std::filesystem::remove_all(folder);
}

// In the background no frame builds: queries find no mesh and agents wait until the worker's
// mesh is installed at a frame's end; it is the mesh a build in place makes, and the next
// system reads it from the cache folder on the worker too.
TEST_F(NavigationTest, BackgroundBuildKeepsFramesGoingAndInstallsTheSameMesh) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("navbg-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  Ground();
  nav->Build();
  const uint64_t inPlace = nav->Stats().hash;
  NavMeshHit expected;
  ASSERT_TRUE(NavMesh::SamplePosition({-7, 0, 0}, expected, 2, NavMesh::AllAreas));

  NavigationSettings s = Settings();
  s.cacheFolder = folder.string();
  s.buildInBackground = true;
  for (NavMeshCache::Source from : {NavMeshCache::Source::None, NavMeshCache::Source::Disk}) {
    SCOPED_TRACE(from == NavMeshCache::Source::None ? "built" : "read from the folder");
    Restart(s);
    NavMeshAgent* a = Agent({-7, 0, 0.3f});
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition({-7, 0, 0}, hit, 2, NavMesh::AllAreas)) << "no mesh yet, and no wait";
    EXPECT_TRUE(nav->BuildingInBackground());
    EXPECT_FALSE(a->SetDestination({7, 0, 0}));
    while (nav->BuildingInBackground()) t.Frames(1);
    EXPECT_EQ(nav->Stats().hash, inPlace);
    EXPECT_EQ(nav->Stats().coldBuilds, from == NavMeshCache::Source::None ? 1 : 0);
    EXPECT_EQ(nav->Stats().diskHits, from == NavMeshCache::Source::Disk ? 1 : 0);
    ASSERT_TRUE(NavMesh::SamplePosition({-7, 0, 0}, hit, 2, NavMesh::AllAreas));
    EXPECT_EQ(hit.position, expected.position);
    EXPECT_TRUE(a->SetDestination({7, 0, 0})) << "the waiting agent is on the mesh";
    t.world().Destroy(&a->gameObject());
    t.Frames(1);
  }
  std::filesystem::remove_all(folder);
}

// Balance workers share one folder: writers of the same mesh at once never leave a half file
// or a temporary behind, and every reader gets the whole mesh.
TEST_F(NavigationTest, WritersSharingTheCacheFolderNeverLeaveAHalfFile) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("navshare-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  NavigationSettings s = Settings();
  s.cacheFolder = folder.string();
  Restart(s);
  Ground();
  nav->Build();  // writes the file once
  NavMeshCache probe;
  probe.SetFolder(folder.string());
  std::vector<std::thread> writers;
  std::atomic<int> failures{0}, whole{0};
  const uint64_t hash = nav->Stats().hash;
  std::string problem;
  std::shared_ptr<const BuiltNavMesh> built = probe.ReadFile(hash, problem);
  ASSERT_NE(built, nullptr) << problem;
  for (int w = 0; w < 8; ++w)
    writers.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        if (!probe.WriteFile(*built).empty()) ++failures;
        std::string why;
        if (std::shared_ptr<const BuiltNavMesh> read = probe.ReadFile(hash, why); read && why.empty() &&
                                                                                  read->tiles.size() == built->tiles.size())
          ++whole;
      }
    });
  for (std::thread& w : writers) w.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(whole.load(), 80) << "every read found the whole file";
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ(e.path().extension(), ".bin") << e.path();
  }
  EXPECT_EQ(files, 1u);
  std::filesystem::remove_all(folder);
}

// Agents far from the main camera, or out of its view, step only every few frames: they still
// reach their destinations at the same pace and stop there, and their objects glide on every
// frame rather than jumping a few frames' walk at a time.
TEST_F(NavigationTest, AgentsFarFromTheCameraStepLessOftenYetWalkAsTheNearOnes) {
  NavigationSettings s = Settings();
  s.lodInterval = 4;  // as the window has it
  Restart(s);
  Plane({0, 0, 0}, 240);
  nav->Build();
  GameObject* eye = t.Object("eye");
  eye->tag = "MainCamera";
  eye->transform().SetPosition({0, 2, 0});  // looking along +z
  eye->AddComponent<Camera>();
  struct Case {
    const char* name;
    Vec3 from;
    bool far;
  };
  const Case cases[] = {
      {"near the camera", {-10, 0, 5}, false},
      {"behind the camera", {-10, 0, -40}, true},
      {"in view, beyond the view distance", {-10, 0, 100}, true},
  };
  const int interval = nav->Settings().lodInterval;
  ASSERT_GT(interval, 1);
  int nearReached = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavMeshAgent* a = Agent(c.from);
    t.Frames(1);
    ASSERT_TRUE(a->SetDestination(c.from + Vec3{20, 0, 0}));
    float longestStep = 0;
    int frames = 0;
    const long long stepsBefore = nav->Stats().agentSteps;
    int reached = -1;  // the frame it came within a hand's breadth
    Vec3 last = a->transform().GetPosition();
    while (frames < 60 * 30 && (a->PathPending() || a->RemainingDistance() > 0.05f || a->Velocity().Magnitude() > 0.05f)) {
      t.Frames(1);
      ++frames;
      const Vec3 now = a->transform().GetPosition();
      longestStep = std::max(longestStep, FlatDistance(now, last));
      last = now;
      if (reached < 0 && FlatDistance(now, c.from + Vec3{20, 0, 0}) < 0.25f) reached = frames;
    }
    EXPECT_LT(FlatDistance(a->transform().GetPosition(), c.from + Vec3{20, 0, 0}), 0.3f) << "arrived";
    EXPECT_LE(longestStep, a->speed / 60.0f * 1.25f) << "glides: no frame walks further than the top speed allows";
    const long long steps = nav->Stats().agentSteps - stepsBefore;
    if (c.far) {
      EXPECT_LE(steps, frames / interval + 4) << "stepped only every " << interval << " frames";
      EXPECT_NEAR(reached, nearReached, 2 * interval) << "the same pace";
    } else {
      EXPECT_EQ(steps, frames);
      nearReached = reached;
    }
    t.world().Destroy(&a->gameObject());
    t.Frames(1);
  }
}

TEST_F(NavigationTest, SceneFileDescribesSourcesAndAgents) {
  t.LoadJson(R"({"objects": [
    {"name": "Ground", "components": [{"type": "NavMeshSource", "kind": "Walkable", "area": 3, "shape": "Box",
                                       "size": [20, 0.2, 20], "center": [0, -0.1, 0]}]},
    {"name": "Shop", "position": [0, 1.5, 0],
     "components": [{"type": "NavMeshSource", "kind": "Obstacle", "size": [4, 3, 4]}]},
    {"name": "Walker", "position": [-7, 0, 0],
     "components": [{"type": "NavMeshAgent", "speed": 2, "stoppingDistance": 0.5, "updateRotation": false,
                     "areaMask": 8}]}
  ]})");
  t.Frames(1);
  auto* a = t.world().Find("Walker")->GetComponent<NavMeshAgent>();
  EXPECT_EQ(a->GetSpeed(), 2.0f);
  EXPECT_FALSE(a->updateRotation);
  EXPECT_TRUE(a->IsOnNavMesh());  // on area 3, allowed by mask 8
  NavMeshHit hit;
  ASSERT_TRUE(NavMesh::SamplePosition({0, 0, 0.5f}, hit, 5, NavMesh::AreaMask(3)));
  EXPECT_GT(std::max(std::fabs(hit.position.x), std::fabs(hit.position.z)), 2.2f);
  EXPECT_NEAR(hit.position.y, 0.0f, 0.06f);  // the top of the ground box
}

TEST(NavigationTaskPool, RunsEveryIndexOnceAndPassesOnAnError) {
  TaskPool pool(4);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::atomic<int>> runs(257);
    pool.ParallelFor(257, [&](int i) { runs[static_cast<size_t>(i)]++; });
    for (auto& r : runs) ASSERT_EQ(r.load(), 1);
  }
  std::atomic<int> done{0};
  EXPECT_THROW(pool.ParallelFor(100,
                                [&](int i) {
                                  if (i == 37) throw std::runtime_error("tile failed");
                                  done++;
                                }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 99);
}

// A process pinned to fewer cores than the machine has (taskset, a container's quota) builds
// on as many threads as it may run on: more would only take turns on those cores, each taking
// whole time slices from the frames.
TEST(NavigationTaskPool, OneThreadPerCoreTheProcessMayRunOn) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int pinned = TaskPool().ThreadCount();
  sched_setaffinity(0, sizeof before, &before);
  EXPECT_EQ(pinned, 1);
  EXPECT_EQ(TaskPool().ThreadCount(), CPU_COUNT(&before));
}

}  // namespace
