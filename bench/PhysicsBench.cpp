// Physics costs on a generated 600 m x 600 m city of 1,000 building boxes with cars driving
// its streets: line-of-sight rays of 30 m and 100 m, and one fixed step with 60 cars.
// Heap allocations in steady steps are counted (operator new and Bullet's allocator).
//
// Goals: 30 m ray under 2 us, 100 m ray under 4.5 us, step under 150 us, no allocation per step.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "runtime/LogCapture.h"
#include "runtime/physics/PhysicsSystem.h"

namespace {

/// Heap allocations so far, operator new and the backend's allocator.
long long Allocations() { return AllocationCount() + static_cast<long long>(PhysicsSystem::BackendAllocations()); }

constexpr float kHalfCity = 300;
constexpr int kBlocksPerSide = 32;  // 1,024 blocks, 1,000 of them built on
constexpr float kBlock = 2 * kHalfCity / kBlocksPerSide;
constexpr float kStreet = 6;
constexpr float kSpeed = 10;  // m/s

/// The city: ground, buildings on a grid, cars in lanes along the north-south streets.
struct City {
  World world;
  PhysicsSystem physics{world};
  struct Car {
    Rigidbody* body;
    float heading;  // +1 or -1 along z
  };
  std::vector<Car> cars;
  std::mt19937 rng{7};

  City(int buildings, int carCount) {
    GameObject* ground = world.CreateObject("ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {2 * kHalfCity + 50, 1, 2 * kHalfCity + 50};
    std::uniform_real_distribution<float> height(8, 40);
    for (int i = 0; i < buildings; ++i) {
      int bx = i % kBlocksPerSide, bz = i / kBlocksPerSide;
      float h = height(rng);
      GameObject* b = world.CreateObject("building");
      b->transform().SetPosition({-kHalfCity + (bx + 0.5f) * kBlock, h / 2, -kHalfCity + (bz + 0.5f) * kBlock});
      b->AddComponent<BoxCollider>()->size = {kBlock - kStreet, h, kBlock - kStreet};
    }
    std::uniform_int_distribution<int> street(1, kBlocksPerSide - 1);
    std::uniform_real_distribution<float> along(-kHalfCity + 10, kHalfCity - 10);
    for (int i = 0; i < carCount; ++i) {
      float heading = i % 2 ? 1.0f : -1.0f;
      GameObject* car = world.CreateObject("car");
      car->transform().SetPosition({-kHalfCity + street(rng) * kBlock + heading * 1.5f, 0.8f, along(rng)});
      car->AddComponent<BoxCollider>()->size = {1.8f, 1.5f, 4.5f};
      auto* rb = car->AddComponent<Rigidbody>();
      rb->mass = 1200;
      rb->freezeRotation = true;
      cars.push_back({rb, heading});
    }
  }

  /// What the traffic code does each step: hold the cars' speed, turning back at the city edge.
  void Drive() {
    for (Car& c : cars) {
      float z = c.body->transform().GetPosition().z;
      if (z * c.heading > kHalfCity - 10) c.heading = -c.heading;
      Vec3 v = c.body->GetVelocity();
      c.body->SetVelocity({0, v.y, kSpeed * c.heading});
    }
  }

  void Step(int n) {
    for (int i = 0; i < n; ++i) {
      Drive();
      physics.FixedStep(PhysicsSystem::kFixedStep);
    }
  }

  /// Rays from street level (eye height) in random directions, slightly up or down.
  std::vector<Ray> Rays(size_t count) {
    std::uniform_int_distribution<int> street(0, kBlocksPerSide);
    std::uniform_real_distribution<float> along(-kHalfCity, kHalfCity), side(-2, 2), yaw(0, 360), pitch(-5, 5);
    std::vector<Ray> rays;
    for (size_t i = 0; i < count; ++i) {
      float x = -kHalfCity + street(rng) * kBlock + side(rng);
      Vec3 origin = i % 2 ? Vec3{x, 1.5f, along(rng)} : Vec3{along(rng), 1.5f, x};
      rays.push_back({origin, Quat::Euler(pitch(rng), yaw(rng), 0) * Vec3::Forward()});
    }
    return rays;
  }
};

void RayBench(benchmark::State& state, float length) {
  LogConfig::SetConsoleEnabled(false);
  City city(1000, 100);
  city.Step(60);
  const std::vector<Ray> rays = city.Rays(4096);
  size_t i = 0, hits = 0;
  const long long before = Allocations();
  for (auto _ : state) {
    RaycastHit hit;
    bool h = Physics::Raycast(rays[i], hit, length);
    benchmark::DoNotOptimize(h);
    hits += h;
    i = (i + 1) % rays.size();
  }
  const long long allocations = Allocations() - before;  // before the counters map allocates
  state.counters["allocsPerRay"] = double(allocations) / double(state.iterations());
  state.counters["hitRate"] = double(hits) / double(state.iterations());
}

void BM_LineOfSight30m(benchmark::State& state) { RayBench(state, 30); }
void BM_Ray100m(benchmark::State& state) { RayBench(state, 100); }

void BM_Step1000Static60Dynamic(benchmark::State& state) {
  LogConfig::SetConsoleEnabled(false);
  City city(1000, 60);
  city.Step(3600);  // a minute of traffic: Bullet's pair and manifold arrays reach their working size
  const long long before = Allocations();
  for (auto _ : state) city.Step(1);
  const long long allocations = Allocations() - before;  // before the counters map allocates
  state.counters["allocsPerStep"] = double(allocations) / double(state.iterations());
  state.counters["bodies"] = double(city.physics.BodyCount());
  state.counters["colliders"] = double(city.physics.ColliderCount());
}

}  // namespace

BENCHMARK(BM_LineOfSight30m);
BENCHMARK(BM_Ray100m);
BENCHMARK(BM_Step1000Static60Dynamic)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
