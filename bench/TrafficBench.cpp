// Traffic costs on a 600 m x 600 m grid of two-way streets linked at every intersection:
// a whole frame with 20 AI cars (drivers, drive controls, physics step), the distance culling
// of 20 listed vehicles, and the nearest-lane query a lost driver makes.
// Heap allocations in steady frames are counted (operator new and Bullet's allocator).
//
// Goals: frame under 300 us, culling under 2 us, nearest lane under 20 us; no allocation
// per frame or per culling pass.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/traffic/TrafficKit.h"
#include "presentation/AIContoller.h"
#include "presentation/MobileOptimization.h"
#include "runtime/LogCapture.h"
#include "runtime/physics/PhysicsSystem.h"

namespace {

constexpr float kHalfCity = 300;
constexpr float kBlock = 100;

long long Allocations() { return AllocationCount() + static_cast<long long>(PhysicsSystem::BackendAllocations()); }

std::string V(Vec3 v) { return "[" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + "]"; }

/// A car as the scene files describe one (body, four wheels, driver, entry trigger).
std::string CarJson(int i, Vec3 at, float yaw) {
  std::string n = "Car" + std::to_string(i);
  std::string wheels, objects;
  const char* ids[4] = {"BL", "BR", "FL", "FR"};
  const Vec3 hubs[4] = {{-0.8f, 0.35f, -1.4f}, {0.8f, 0.35f, -1.4f}, {-0.8f, 0.35f, 1.4f}, {0.8f, 0.35f, 1.4f}};
  for (int w = 0; w < 4; ++w) {
    wheels += std::string(w ? "," : "") + R"({"wheelCollider":")" + n + "/" + ids[w] + R"("})";
    objects += R"({"name":")" + std::string(ids[w]) + R"(","position":)" + V(hubs[w]) + R"(,"components":[{"type":"WheelCollider"}]},)";
  }
  return R"({"name":")" + n + R"(","tag":"Vehicle","position":)" + V(at) + R"(,"rotation":[0,)" + std::to_string(yaw) +
         R"(,0],"components":[{"type":"Rigidbody","mass":1200},{"type":"BoxCollider","size":[1.8,1.2,4.2],"center":[0,0.6,0]},
         {"type":"VehicleDriveControl","wheels":[)" + wheels + R"(]},{"type":"TrafficDriver","forwardSpeed":12},
         {"type":"VehicleFittings","entryTrigger":")" + n + R"(/Door"}],"children":[)" + objects +
         R"({"name":"Door","position":[-1.6,0.9,0],"components":[{"type":"BoxCollider","isTrigger":true,"size":[1.4,1.8,2.5]}]}]})";
}

struct Town {
  World world;
  PhysicsSystem physics{world};
  RoadNetwork* net = nullptr;

  Town() {
    LogConfig::SetConsoleEnabled(false);
    Random::SetSeed(3);
    RegisterPhysicsTypes(world);
    RegisterTrafficTypes(world);
    world.RegisterComponent<AIContoller>();
    world.RegisterComponent<MobileOptimization>();
    GameObject* ground = world.CreateObject("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {2 * kHalfCity + 100, 1, 2 * kHalfCity + 100};
    net = world.CreateObject("Roads")->AddComponent<RoadNetwork>();
    // One lane per block edge and direction; a lane links to every lane leaving its end point.
    for (float a = -kHalfCity; a <= kHalfCity; a += kBlock)
      for (float b = -kHalfCity; b < kHalfCity; b += kBlock) {
        net->lanes.push_back({{{a, 0, b}, {a, 0, b + kBlock}}, 14, {}});
        net->lanes.push_back({{{a, 0, b + kBlock}, {a, 0, b}}, 14, {}});
        net->lanes.push_back({{{b, 0, a}, {b + kBlock, 0, a}}, 14, {}});
        net->lanes.push_back({{{b + kBlock, 0, a}, {b, 0, a}}, 14, {}});
      }
    for (size_t i = 0; i < net->lanes.size(); ++i)
      for (size_t j = 0; j < net->lanes.size(); ++j)
        if (i != j && Vec3::Distance(net->lanes[i].points.back(), net->lanes[j].points.front()) < 0.1f &&
            Vec3::Distance(net->lanes[i].points.front(), net->lanes[j].points.back()) > 0.1f)
          net->lanes[i].next.push_back(static_cast<int>(j));
    net->Rebuild();
  }

  void Cars(int count) {
    std::string objects;
    for (int i = 0; i < count; ++i) {
      LanePoint p = net->AtDistance(net->TotalLength() * (i + 0.5f) / count);
      float yaw = std::atan2(p.direction.x, p.direction.z) * Mathf::Rad2Deg;
      objects += std::string(i ? "," : "") + CarJson(i, p.position, yaw);
    }
    world.LoadObjectsFromText(R"({"objects":[)" + objects + "]}", "bench.json");
  }
};

void BM_TrafficFrame20Cars(benchmark::State& state) {
  Town town;
  town.Cars(20);
  for (int i = 0; i < 600; ++i) town.world.Step(1.0f / 60);  // up to speed, arrays at working size
  const long long before = Allocations();
  for (auto _ : state) town.world.Step(1.0f / 60);
  state.counters["allocsPerFrame"] = double(Allocations() - before) / double(state.iterations());
}

void BM_DistanceCulling20(benchmark::State& state) {
  Town town;
  town.world.LoadObjectsFromText(R"({"objects":[{"name":"Hero"},
    {"name":"Rig","components":[{"type":"Camera"},{"type":"PlayerCamera","target":"Hero"}]},
    {"name":"Population","components":[{"type":"AIContoller","player":"Rig","playerCamera":"Rig"}]},
    {"name":"Culling","components":[{"type":"MobileOptimization","playerTransform":"Hero"}]}]})",
                                 "bench.json");
  AIContoller* ai = AIContoller::manager.Get();
  for (int i = 0; i < 20; ++i) {
    GameObject* v = town.world.CreateObject("Car");
    v->transform().SetPosition({i * 6.0f - 60, 0, 0});
    ai->activeVehicles.push_back(v);
  }
  MobileOptimization* culling = MobileOptimization::instance.Get();
  Transform& hero = town.world.Find("Hero")->transform();
  float x = 0;
  const long long before = Allocations();
  for (auto _ : state) {
    x = x > 100 ? -100 : x + 0.5f;  // the player walks along the row, switching some each pass
    hero.SetPosition({x, 0, 0});
    culling->Update();
  }
  state.counters["allocsPerPass"] = double(Allocations() - before) / double(state.iterations());
}

void BM_NearestLanePoint(benchmark::State& state) {
  Town town;
  size_t i = 0;
  for (auto _ : state) {
    LanePoint p;
    float f = static_cast<float>(i++ % 997) / 997.0f;
    benchmark::DoNotOptimize(town.net->NearestLanePoint({f * 600 - 300, 0, 300 - f * 577}, p, {0, 0, 1}));
  }
  state.counters["segments"] = double(town.net->lanes.size());
}

}  // namespace
BENCHMARK(BM_TrafficFrame20Cars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DistanceCulling20);
BENCHMARK(BM_NearestLanePoint)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
