// Traffic costs on a 600 m x 600 m grid of two-way streets linked at every intersection:
// a whole frame with 20 AI cars (drivers, drive controls, physics step), the distance culling
// of 20 listed vehicles, and the nearest-lane query a lost driver makes.
// The same on the game scene's generated city (its lanes and turn connectors) with 12, 150
// and 300 cars: the AI drivers' pass alone, the whole frame, and the nearest-lane query.
// Heap allocations in steady frames are counted (operator new and Bullet's allocator).
//
// Goals: frame under 300 us, culling under 2 us, nearest lane under 20 us; no allocation
// per frame or per culling pass. On the city: drivers under 1 us per car and flat with the
// count, nearest lane under 2 us, no allocation per frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/city/CityGenerator.h"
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

/// The game scene's city (the numbers of assets/scenes/Game.json) with cars spread evenly over
/// its street lanes.
struct City {
  World world;
  PhysicsSystem physics{world};
  CityGenerator* city = nullptr;
  RoadNetwork* net = nullptr;
  std::vector<TrafficDriver*> drivers;

  City() {
    LogConfig::SetConsoleEnabled(false);
    Random::SetSeed(3);
    RegisterPhysicsTypes(world);
    RegisterTrafficTypes(world);
    RegisterCityTypes(world);
    world.LoadObjectsFromText(R"({"objects":[{"name":"City","components":[{"type":"CityGenerator","seed":3,
      "blocksPerSide":8,"blockSize":68,"roadWidth":8,"sidewalkWidth":3,"parkChance":0.1}]}]})",
                              "city.json");
    city = world.Find("City")->GetComponent<CityGenerator>();
    net = city->Network();
  }

  void Cars(int count) {
    const float laneLength = Vec3::Distance(net->lanes[0].points[0], net->lanes[0].points[1]);
    std::string objects;
    for (int i = 0; i < count; ++i) {
      float m = laneLength * static_cast<float>(city->StreetLaneCount()) * (static_cast<float>(i) + 0.5f) /
                static_cast<float>(count);
      int lane = static_cast<int>(m / laneLength);
      LanePoint p = net->At(lane, 0, m - static_cast<float>(lane) * laneLength);
      float yaw = std::atan2(p.direction.x, p.direction.z) * Mathf::Rad2Deg;
      objects += std::string(i ? "," : "") + CarJson(i, p.position, yaw);
    }
    world.LoadObjectsFromText(R"({"objects":[)" + objects + "]}", "cars.json");
    world.FindAll(drivers);
  }
};

/// The AI drivers' pass alone: the drivers are switched off so the frame leaves them out, and
/// the benchmark runs each one's Update by hand between frames.
void BM_CityDrivers(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  City c;
  c.Cars(count);
  for (int i = 0; i < 300; ++i) c.world.Step(1.0f / 60);  // up to speed, turning at corners
  for (TrafficDriver* d : c.drivers) d->SetEnabled(false);
  long long allocations = 0;
  for (auto _ : state) {
    c.world.Step(1.0f / 60);
    const long long before = Allocations();
    auto t0 = std::chrono::steady_clock::now();
    for (TrafficDriver* d : c.drivers) d->Update();
    auto t1 = std::chrono::steady_clock::now();
    allocations += Allocations() - before;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["perVehicle"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocsPerFrame"] = double(allocations) / double(state.iterations());
  state.counters["lanes"] = double(c.net->lanes.size());
}

/// A whole frame: drivers, drive controls and the physics step.
void BM_CityTrafficFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  City c;
  c.Cars(count);
  for (int i = 0; i < 300; ++i) c.world.Step(1.0f / 60);
  const long long before = Allocations();
  for (auto _ : state) c.world.Step(1.0f / 60);
  state.counters["perVehicle"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocsPerFrame"] = double(Allocations() - before) / double(state.iterations());
}

/// The global lookup (spawning, a driver pushed off the road) from points all over the city.
void BM_CityNearestLanePoint(benchmark::State& state) {
  City c;
  const CityRect r = c.city->Bounds();
  size_t i = 0;
  for (auto _ : state) {
    LanePoint p;
    float f = static_cast<float>(i % 997) / 997.0f, g = static_cast<float>((i * 389) % 991) / 991.0f;
    Vec3 heading = (i++ & 1) ? Vec3{1, 0, 0} : Vec3{0, 0, -1};
    benchmark::DoNotOptimize(c.net->NearestLanePoint({r.minX + f * r.Width(), 0, r.minZ + g * r.Depth()}, p, heading));
  }
  state.counters["lanes"] = double(c.net->lanes.size());
}

}  // namespace
BENCHMARK(BM_CityDrivers)->Arg(12)->Arg(150)->Arg(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CityTrafficFrame)->Arg(12)->Arg(150)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CityNearestLanePoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrafficFrame20Cars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DistanceCulling20);
BENCHMARK(BM_NearestLanePoint)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
