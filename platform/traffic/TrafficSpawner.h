#pragma once
// Keeps traffic and pedestrians alive around the player, within the limits of the registered
// TrafficPopulation (the game's AIContoller).
//
// Every `spawnInterval` seconds of game time:
// 1. Vehicles it spawned that have left the population's list (an explosion took them out) are
//    forgotten; those still listed and farther than `despawnDistance` from the player (and not
//    driven by the player) are taken out of the list, counted down and destroyed, in that order.
//    Pedestrians it spawned that are no longer intact (destroyed, or their NavMeshAgent switched
//    off by a death or a run-over) are forgotten without touching the count, which belongs to
//    whoever ended them; intact ones beyond `despawnDistance` are counted down and destroyed.
//    Vehicles and pedestrians the main camera cannot see go the same way from
//    `hiddenDespawnDistance` on (0: never), so the population stays near the player.
// 2. While currentVehicles < maxVehicles: one vehicle, from a random template, at the lane
//    point nearest a random point of the ring between `minSpawnDistance` and
//    `maxSpawnDistance` from the player (the lane point itself inside the ring), out of the main camera's sight (outside its view, or behind something solid
//    such as a building round a corner) and at least `minSpacing` from every listed
//    vehicle, facing along the lane; its TrafficDriver is put on that lane. The count goes up
//    and the root joins the list.
// 3. While currentHumans < maxHumans: one pedestrian, from a random template, at a random
//    sidewalk point in the same ring (moved onto the navigation mesh when one lies within 2 m).
//    Its root gets a PopulationSlot: the mark that it is counted.
// A tick that finds no good point within `spawnAttempts` tries spawns nothing. All draws use
// the engine's Random, so a seed replays the same traffic.

#include <vector>

#include "platform/Engine.h"

class RoadNetwork;

class TrafficSpawner : public Component {
  COMPONENT(TrafficSpawner)
 public:
  /// The network to spawn on; empty: the first RoadNetwork in the scene.
  Ref<RoadNetwork> network;
  /// The centre of the ring; empty: the object tagged "Player".
  Ref<Transform> player;
  float minSpawnDistance = 60.0f;
  float maxSpawnDistance = 150.0f;
  float despawnDistance = 180.0f;
  float hiddenDespawnDistance = 0.0f;
  float minSpacing = 12.0f;
  float spawnInterval = 0.25f;
  int spawnAttempts = 8;
  /// Rejects spawn points the main camera sees (within its far clip, nothing solid between).
  bool avoidCameraView = true;

  static void Describe(TypeBuilder<TrafficSpawner>& b) {
    b.Field("network", &TrafficSpawner::network)
        .Field("player", &TrafficSpawner::player)
        .Field("minSpawnDistance", &TrafficSpawner::minSpawnDistance)
        .Field("maxSpawnDistance", &TrafficSpawner::maxSpawnDistance)
        .Field("despawnDistance", &TrafficSpawner::despawnDistance)
        .Field("hiddenDespawnDistance", &TrafficSpawner::hiddenDespawnDistance)
        .Field("minSpacing", &TrafficSpawner::minSpacing)
        .Field("spawnInterval", &TrafficSpawner::spawnInterval)
        .Field("spawnAttempts", &TrafficSpawner::spawnAttempts)
        .Field("avoidCameraView", &TrafficSpawner::avoidCameraView);
  }

  void Update() override;
  /// One spawn and despawn pass now.
  void Tick();

  /// Objects it spawned that it still looks after.
  const std::vector<Ref<GameObject>>& SpawnedVehicles() const { return vehicles_; }
  const std::vector<Ref<GameObject>>& SpawnedHumans() const { return humans_; }

 private:
  bool Resolve();
  bool InRing(Vec3 p, Vec3 centre) const;
  bool SeenByCamera(Vec3 p) const;
  bool Gone(const GameObject& go, Vec3 centre) const;
  Vec3 RingPoint(Vec3 centre) const;
  void Despawn(Vec3 centre);
  void SpawnVehicle(Vec3 centre);
  void SpawnHuman(Vec3 centre);

  std::vector<Ref<GameObject>> vehicles_;
  std::vector<Ref<GameObject>> humans_;
  std::vector<Vec3> ringPoints_;
  float timer_ = 0;
};
