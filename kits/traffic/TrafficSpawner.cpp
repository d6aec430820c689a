#include "platform/traffic/TrafficSpawner.h"

#include "platform/traffic/PopulationSlot.h"

#include <algorithm>
#include <cmath>

#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Physics.h"
#include "platform/traffic/RoadNetwork.h"
#include "platform/traffic/TrafficPopulation.h"
#include "platform/traffic/Vehicle.h"

namespace {
/// Spawn points this far outside the view cone still count as seen (a vehicle's size).
constexpr float kViewMargin = 5.0f;
/// How far a pedestrian's point may move to reach the navigation mesh.
constexpr float kNavSnap = 2.0f;
/// Heights above a point that a line of sight is tried to.
constexpr float kSightLow = 1.0f;
constexpr float kSightHigh = 2.5f;

bool PlayerDriven(const GameObject& vehicle) {
  const VehicleDriveControl* d = vehicle.GetComponent<VehicleDriveControl>();
  return d && d->playerControlled;
}

/// Alive and still walking: a death or a run-over switches the navigation agent off.
bool Intact(const GameObject& human) {
  if (human.IsDestroying()) return false;
  const NavMeshAgent* agent = human.GetComponentInChildren<NavMeshAgent>(true);
  return !agent || agent->enabled();
}

template <class T>
const T* Pick(const std::vector<const T*>& from) {
  if (from.empty()) return nullptr;
  return from[static_cast<size_t>(Random::Range(0, static_cast<int>(from.size())))];
}
}  // namespace

void TrafficSpawner::Update() {
  timer_ += Time::DeltaTime();
  if (timer_ < spawnInterval) return;
  timer_ = 0;
  Tick();
}

bool TrafficSpawner::Resolve() {
  if (!network) network = RoadNetwork::First();
  if (!player) {
    if (GameObject* p = World::Current().FindWithTag("Player")) player = &p->transform();
  }
  return network && player;
}

bool TrafficSpawner::InRing(Vec3 p, Vec3 centre) const {
  float d = Vec3::Distance(p, centre);
  return d >= minSpawnDistance && d <= maxSpawnDistance;
}

Vec3 TrafficSpawner::RingPoint(Vec3 centre) const {
  const float angle = Random::Range(0.0f, 2 * Mathf::Pi);
  const float r = Random::Range(minSpawnDistance, maxSpawnDistance);
  return centre + Vec3{std::sin(angle) * r, 0, std::cos(angle) * r};
}

bool TrafficSpawner::SeenByCamera(Vec3 p) const {
  if (!avoidCameraView) return false;
  const Camera* cam = Camera::Main();
  if (!cam) return false;
  const Transform& t = cam->transform();
  Vec3 local = t.GetRotation().Inverse() * (p - t.GetPosition());
  if (local.z <= -kViewMargin || local.Magnitude() > cam->farClipPlane + kViewMargin) return false;
  float tanV = std::tan(cam->fieldOfView * 0.5f * Mathf::Deg2Rad);
  float z = std::max(local.z, 0.0f);
  if (std::fabs(local.y) > z * tanV + kViewMargin || std::fabs(local.x) > z * tanV * cam->aspect + kViewMargin) return false;
  // In the view: still unseen when something fixed (a building) stands between, at a car's
  // height and at its roof's.
  for (float h : {kSightLow, kSightHigh}) {
    const Vec3 to = p + Vec3::Up() * h - t.GetPosition();
    RaycastHit hit;
    if (!Physics::Raycast(t.GetPosition(), to, hit, to.Magnitude(), kDefaultRaycastLayers) || hit.rigidbody) return true;
  }
  return false;
}

bool TrafficSpawner::Gone(const GameObject& go, Vec3 centre) const {
  const float d = Vec3::Distance(go.transform().GetPosition(), centre);
  if (d > despawnDistance) return true;
  return hiddenDespawnDistance > 0 && d > hiddenDespawnDistance && !SeenByCamera(go.transform().GetPosition());
}

void TrafficSpawner::Tick() {
  TrafficPopulation* pop = TrafficPopulation::Active();
  if (!pop || !Resolve()) return;
  const Vec3 centre = player->GetPosition();
  Despawn(centre);
  if (pop->CurrentVehicles() < pop->MaxVehicles()) SpawnVehicle(centre);
  if (pop->CurrentHumans() < pop->MaxHumans()) SpawnHuman(centre);
}

void TrafficSpawner::Despawn(Vec3 centre) {
  TrafficPopulation& pop = *TrafficPopulation::Active();
  std::vector<Ref<GameObject>>& listed = pop.ActiveVehicles();
  // The list mostly keeps the spawn order: each search starts after the last one found, which
  // keeps the pass linear in the population.
  size_t cursor = 0;
  std::erase_if(vehicles_, [&](const Ref<GameObject>& v) {
    GameObject* go = v.Get();
    if (!go) return true;
    auto from = listed.begin() + static_cast<long>(std::min(cursor, listed.size()));
    auto it = std::find(from, listed.end(), v);
    if (it == listed.end()) {
      auto earlier = std::find(listed.begin(), from, v);
      if (earlier != from) it = earlier;
    }
    // Out of the list: whoever took it out (an explosion) also counted it down.
    if (it == listed.end()) return true;
    cursor = static_cast<size_t>(it - listed.begin()) + 1;
    if (!Gone(*go, centre) || PlayerDriven(*go)) return false;
    cursor -= 1;  // the next one moves into its place
    listed.erase(it);
    pop.CurrentVehicles() -= 1;
    World::Current().Destroy(go);
    return true;
  });
  std::erase_if(humans_, [&](const Ref<GameObject>& h) {
    GameObject* go = h.Get();
    if (!go || !Intact(*go)) return true;
    if (!Gone(*go, centre)) return false;
    pop.CurrentHumans() -= 1;
    World::Current().Destroy(go);
    return true;
  });
}

void TrafficSpawner::SpawnVehicle(Vec3 centre) {
  TrafficPopulation& pop = *TrafficPopulation::Active();
  const RoadNetwork& net = *network;
  if (pop.VehicleTemplates().empty() || net.TotalLength() <= 0) return;
  const std::vector<Ref<GameObject>>& listed = pop.ActiveVehicles();
  for (int attempt = 0; attempt < spawnAttempts; ++attempt) {
    // The lane nearest a random point of the ring: a draw over the whole network would
    // seldom land in a ring near the player.
    LanePoint place;
    if (!net.NearestLanePoint(RingPoint(centre), place)) return;
    if (!InRing(place.position, centre) || SeenByCamera(place.position)) continue;
    bool crowded = std::any_of(listed.begin(), listed.end(), [&](const Ref<GameObject>& v) {
      const GameObject* go = v.Get();
      return go && Vec3::Distance(go->transform().GetPosition(), place.position) < minSpacing;
    });
    if (crowded) continue;
    const Template* tpl = Pick(pop.VehicleTemplates());
    if (!tpl) return;
    GameObject* go = World::Current().Instantiate(*tpl, place.position, Quat::LookRotation(place.direction));
    if (TrafficDriver* driver = go->GetComponent<TrafficDriver>()) driver->SetLane(place);
    pop.CurrentVehicles() += 1;
    pop.ActiveVehicles().push_back(go);
    vehicles_.push_back(go);
    return;
  }
}

void TrafficSpawner::SpawnHuman(Vec3 centre) {
  TrafficPopulation& pop = *TrafficPopulation::Active();
  if (pop.HumanTemplates().empty()) return;
  ringPoints_.clear();
  for (const Vec3& p : network->sidewalkPoints)
    if (InRing(p, centre)) ringPoints_.push_back(p);
  if (ringPoints_.empty()) return;
  for (int attempt = 0; attempt < spawnAttempts; ++attempt) {
    Vec3 p = ringPoints_[static_cast<size_t>(Random::Range(0, static_cast<int>(ringPoints_.size())))];
    if (SeenByCamera(p)) continue;
    const Template* tpl = Pick(pop.HumanTemplates());
    if (!tpl) return;
    NavMeshHit hit;
    if (NavMesh::SamplePosition(p, hit, kNavSnap, NavMesh::AllAreas)) p = hit.position;
    GameObject* go = World::Current().Instantiate(*tpl, p, Quat::Euler(0, Random::Range(0.0f, 360.0f), 0));
    go->AddComponent<PopulationSlot>();
    pop.CurrentHumans() += 1;
    humans_.push_back(go);
    return;
  }
}
