// The traffic spawner under the game's population manager: caps, counts and the vehicle list
// stay consistent while the player drives through a city where vehicles explode and
// pedestrians die or are run over.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/SaveKeys.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/physics/Camera.h"
#include "platform/traffic/TrafficKit.h"
#include "presentation/AIContoller.h"
#include "runtime/navigation/NavigationSystem.h"
#include "runtime/physics/PhysicsSystem.h"
#include "tests/support/TestWorld.h"

namespace {

// Drives a small city frame by frame and checks how spawned vehicles and walkers are counted,
// placed and repeated. SetUp writes the two prefab files first, because the scene that BuildCity
// loads names them. BuildCity then leaves hero, ai and spawner pointing into the TestWorld it was
// given, so they are usable only while that world lives. Two tests call MoveHero before each frame
// and inspect the manager's list after it; the seed test leaves the player standing and compares
// two complete runs.
class TrafficSpawnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so one test's TearDown cannot remove prefabs that
    // another test of this fixture is using.
    dir = std::filesystem::temp_directory_path() /
          ("traffic-spawner-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "car.json") << R"({"name": "Car", "tag": "Vehicle"})";
    // The walker needs a NavMeshAgent because Intact reads the agent's enabled flag as the sign of
    // life.
    std::ofstream(dir / "walker.json") << R"({"name": "Walker", "tag": "Human", "components": [{"type": "NavMeshAgent"}]})";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  /// A 600 m square city of two-way streets every 100 m, sidewalk points every 50 m, the
  /// player, its camera and the population manager.
  void BuildCity(TestWorld& t) {
    // The assets folder and the component types must be in place before LoadJson, which names both
    // prefabs and types.
    t.world().SetAssetsFolder(dir.string());
    RegisterPhysicsTypes(t.world());
    RegisterNavigationTypes(t.world());
    RegisterTrafficTypes(t.world());
    t.world().RegisterComponent<AIContoller>();
    t.LoadJson(R"({"objects": [
      {"name": "Hero", "tag": "Player"},
      {"name": "Rig", "tag": "MainCamera", "components": [{"type": "Camera"}, {"type": "PlayerCamera", "target": "Hero"}]},
      {"name": "Population", "components": [{"type": "AIContoller", "player": "Rig", "playerCamera": "Rig",
        "vehiclesPrefabs": ["car.json"], "humansPrefabs": ["walker.json"]}]},
      {"name": "Spawner", "components": [{"type": "TrafficSpawner"}]}]})");
    auto* net = t.world().CreateObject("Roads")->AddComponent<RoadNetwork>();
    // c takes seven values, so the loop lays 28 lanes. Each street is a pair of opposite lanes 4 m
    // apart.
    for (float c = -300; c <= 300; c += 100) {
      net->lanes.push_back({{{c, 0, -300}, {c, 0, 300}}, 14, {}});
      net->lanes.push_back({{{c + 4, 0, 300}, {c + 4, 0, -300}}, 14, {}});
      net->lanes.push_back({{{-300, 0, c}, {300, 0, c}}, 14, {}});
      net->lanes.push_back({{{300, 0, c + 4}, {-300, 0, c + 4}}, 14, {}});
    }
    // The 8 m shift keeps the points off the lanes, which lie at multiples of 100 and 4 m beside
    // them.
    for (float x = -300; x <= 300; x += 50)
      for (float z = -300; z <= 300; z += 50) net->sidewalkPoints.push_back({x + 8, 0, z + 8});
    // Lanes and points were pushed straight into the fields, so Rebuild has to follow the last of
    // them.
    net->Rebuild();
    hero = &t.world().Find("Hero")->transform();
    ai = AIContoller::manager.Get();
    spawner = t.world().Find("Spawner")->GetComponent<TrafficSpawner>();
  }
  /// The player circles the centre at 20 m/s, 200 m out.
  void MoveHero(TestWorld& t) {
    // 0.1 radians a second at a radius of 200 m gives the 20 m/s; a lap takes about 63 s.
    float a = static_cast<float>(t.world().GameTime()) * 0.1f;
    hero->SetPosition({200 * std::cos(a), 0, 200 * std::sin(a)});
    // The facing is the tangent of the circle: at angle 0 the player stands at (200, 0, 0) and
    // looks along +z.
    hero->SetRotation(Quat::LookRotation({-std::sin(a), 0, std::cos(a)}));
  }

  std::filesystem::path dir;
  Transform* hero = nullptr;
  AIContoller* ai = nullptr;
  TrafficSpawner* spawner = nullptr;
};

// A walker stops being intact as soon as its agent is disabled, although its object stays in the
// world until the delayed Destroy. An object without an agent is never intact.
bool Intact(const GameObject& go) {
  const NavMeshAgent* a = go.GetComponent<NavMeshAgent>();
  return !go.IsDestroying() && a && a->enabled();
}

TEST_F(TrafficSpawnerTest, CapsCountsAndTheVehicleListHoldThroughExplosionsDeathsAndDespawns) {
  TestWorld t;
  // The caps go into the preferences before BuildCity, since the manager has to pick them up while
  // the scene is set up.
  t.prefs().SetInt(SaveKeys::VehicleCount, 12);
  t.prefs().SetInt(SaveKeys::HumanCount, 10);
  BuildCity(t);
  ASSERT_EQ(ai->maxVehicles, 12);
  ASSERT_EQ(ai->maxHumans, 10);

  // Its own fixed seed keeps the choice of victims apart from the game's random numbers.
  std::mt19937 churn(7);
  std::vector<Ref<GameObject>> known, wrecks;
  int spawned = 0, killed = 0, runOver = 0;
  for (int frame = 0; frame < 60 * 120; ++frame) {
    MoveHero(t);
    const Vec3 centre = hero->GetPosition();
    // Explosions: out of the list first, counted down, the wreck removed 10 s later.
    if (churn() % 90 == 0 && !ai->activeVehicles.empty()) {
      // The pointer is taken before the erase, which shifts the later entries into this slot.
      size_t i = churn() % ai->activeVehicles.size();
      GameObject* wreck = ai->activeVehicles[i].Get();
      ai->activeVehicles.erase(ai->activeVehicles.begin() + static_cast<long>(i));
      ai->currentVehicles -= 1;
      t.world().Destroy(wreck, 10);
      wrecks.push_back(wreck);
    }
    // Deaths count down and stop the agent; a run-over stops it without counting down, so each
    // one keeps a place of the cap for good (a few are enough).
    if (churn() % 60 == 0) {
      std::vector<GameObject*> walkers;
      t.world().FindAllWithTag("Human", walkers);
      // Walkers already stopped are filtered out, so none is counted down twice.
      std::erase_if(walkers, [](GameObject* w) { return !Intact(*w); });
      if (!walkers.empty()) {
        GameObject* w = walkers[churn() % walkers.size()];
        // One draw in four is a run-over until there are three; after that every victim is a
        // death.
        bool death = runOver >= 3 || churn() % 4 != 0;
        if (death) ai->currentHumans -= 1;
        (death ? killed : runOver) += 1;
        w->GetComponent<NavMeshAgent>()->SetEnabled(false);
        t.world().Destroy(w, death ? 12.0f : 10.0f);
      }
    }
    t.Frames(1);

    ASSERT_LE(ai->currentVehicles, ai->maxVehicles);
    ASSERT_LE(ai->currentHumans, ai->maxHumans);
    ASSERT_EQ(ai->currentVehicles, static_cast<int>(ai->activeVehicles.size()));
    for (const Ref<GameObject>& v : ai->activeVehicles) {
      ASSERT_TRUE(v) << "frame " << frame;
      ASSERT_FALSE(v->IsDestroying());
      ASSERT_LE(Vec3::Distance(v->transform().GetPosition(), centre), spawner->despawnDistance + 6);
      // The list is inspected after every frame, so an unknown vehicle appeared in this one and is
      // still close to its spawn point.
      if (std::find(known.begin(), known.end(), v) == known.end()) {
        known.push_back(v);
        ++spawned;
        float d = Vec3::Distance(v->transform().GetPosition(), centre);
        EXPECT_GE(d, spawner->minSpawnDistance);
        EXPECT_LE(d, spawner->maxSpawnDistance);
      }
    }
    std::vector<GameObject*> walkers;
    t.world().FindAllWithTag("Human", walkers);
    int intact = static_cast<int>(std::count_if(walkers.begin(), walkers.end(), [](GameObject* w) { return Intact(*w); }));
    // Run-over walkers still occupy the count: with three of them and a cap of 10, at most seven
    // intact walkers fit.
    ASSERT_EQ(ai->currentHumans, intact + runOver) << "frame " << frame;
  }
  // A vehicle that is gone without being one of the test's wrecks was despawned.
  int despawned = static_cast<int>(std::count_if(known.begin(), known.end(), [&](const Ref<GameObject>& v) {
    return !v && std::find(wrecks.begin(), wrecks.end(), v) == wrecks.end();
  }));
  // The run must have exercised every path.
  EXPECT_GT(spawned, 100);
  // 7200 frames at one chance in 90 give about 80 explosions, so 30 leaves a wide margin.
  EXPECT_GT(wrecks.size(), 30u);
  EXPECT_GT(killed, 50);
  EXPECT_EQ(runOver, 3);
  EXPECT_GT(despawned, 50);
}

TEST_F(TrafficSpawnerTest, SpawnsOutOfTheCamerasSight) {
  TestWorld t;
  BuildCity(t);
  Transform& rig = t.world().Find("Rig")->transform();
  Camera* cam = rig.gameObject().GetComponent<Camera>();
  ASSERT_EQ(cam->farClipPlane, 150);  // AIContoller's view distance: farther is out of sight too
  int checked = 0;
  for (int frame = 0; frame < 60 * 20; ++frame) {
    MoveHero(t);
    // A copy, because the frame changes the list; whatever is missing from the copy is new.
    std::vector<Ref<GameObject>> before = ai->activeVehicles;
    t.Frames(1);
    for (const Ref<GameObject>& v : ai->activeVehicles) {
      if (std::find(before.begin(), before.end(), v) != before.end()) continue;
      ++checked;
      // Undoing the rig's rotation turns the offset into camera space, where z is the depth ahead
      // and x the sideways distance.
      Vec3 local = rig.GetRotation().Inverse() * (v->transform().GetPosition() - rig.GetPosition());
      // Half the visible width grows with depth: at 100 m, a 60 degree field of view and an aspect
      // of 2 give about 115 m.
      float halfWidth = local.z * std::tan(cam->fieldOfView * 0.5f * Mathf::Deg2Rad) * cam->aspect;
      // Height is left out, so a vehicle above or below the picture also counts as seen, which
      // makes the check stricter.
      bool seen = local.z > 0 && std::fabs(local.x) <= halfWidth && local.Magnitude() <= cam->farClipPlane;
      EXPECT_FALSE(seen) << local.x << "," << local.z;
    }
  }
  EXPECT_GT(checked, 20);
}

TEST_F(TrafficSpawnerTest, TheSameSeedSpawnsTheSameTraffic) {
  auto run = [&] {
    TestWorld t;
    // Seeded before BuildCity, so random draws made while the city is set up repeat as well.
    Random::SetSeed(99);
    BuildCity(t);
    t.Seconds(15);
    std::vector<Vec3> places;
    // Positions are copied out as values because the world, and all that ai and spawner point to,
    // ends with the lambda.
    for (const Ref<GameObject>& v : ai->activeVehicles) places.push_back(v->transform().GetPosition());
    for (const Ref<GameObject>& h : spawner->SpawnedHumans()) places.push_back(h->transform().GetPosition());
    return places;
  };
  std::vector<Vec3> first = run();
  EXPECT_GE(first.size(), 20u);
  // The comparison is exact and in order, so the same places reached in another spawning order
  // would fail.
  EXPECT_EQ(run(), first);
}

}  // namespace
