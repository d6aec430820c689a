#pragma once
// The game scene's population manager. At creation it loads the population limits and the
// view distance stored with the graphics level, applies the view distance to the player's
// camera and registers itself; the traffic kit's spawner reads the limits and keeps the counts
// and the vehicle list (through TrafficPopulation), enemies lower the counts when they die or
// explode, and the distance culling works through the vehicle list. Nothing runs per frame.

#include <vector>

#include "platform/Engine.h"
#include "platform/traffic/TrafficCameras.h"
#include "platform/traffic/TrafficPopulation.h"

class AIContoller : public Component, public TrafficPopulation {
  COMPONENT(AIContoller)
 public:
  /// The registered instance; every new instance replaces it.
  static inline Ref<AIContoller> manager;
  int maxVehicles = 8;
  int maxHumans = 8;
  /// Far clipping distance of the player's camera.
  int viewDistance = 150;
  Ref<VehicleCamera> vehicleCamera;
  Ref<PlayerCamera> playerCamera;
  std::vector<const Template*> vehiclesPrefabs;
  std::vector<const Template*> humansPrefabs;
  int currentVehicles = 0;
  int currentHumans = 0;
  /// Configured: the object carrying the player's camera; after creation: playerCamera's transform.
  Ref<Transform> player;
  /// Root objects of the live traffic vehicles.
  std::vector<Ref<GameObject>> activeVehicles;

  static void Describe(TypeBuilder<AIContoller>& b) {
    b.Field("maxVehicles", &AIContoller::maxVehicles)
        .Field("maxHumans", &AIContoller::maxHumans)
        .Field("viewDistance", &AIContoller::viewDistance)
        .Field("vehicleCamera", &AIContoller::vehicleCamera)
        .Field("playerCamera", &AIContoller::playerCamera)
        .Field("vehiclesPrefabs", &AIContoller::vehiclesPrefabs)
        .Field("humansPrefabs", &AIContoller::humansPrefabs)
        .Field("currentVehicles", &AIContoller::currentVehicles)
        .Field("currentHumans", &AIContoller::currentHumans)
        .Field("player", &AIContoller::player)
        .Field("activeVehicles", &AIContoller::activeVehicles)
        .Method<&AIContoller::GetGraphicsData>("GetGraphicsData")
        .Method<&AIContoller::SetGraphics>("SetGraphics");
  }

  void Awake() override;
  /// Loads the three limits from the preference store.
  void GetGraphicsData();
  /// Sets the far clipping distance of the camera on `player` to viewDistance.
  void SetGraphics();

  /// A character died or was run over: lowers currentHumans when its root carries the spawner's
  /// PopulationSlot (the counts hold what the spawner placed and still lives; a mission enemy
  /// was never counted). The caller makes sure it asks once per character.
  void ReleaseHuman(const GameObject& character);
  /// A vehicle was wrecked: takes its root out of activeVehicles and lowers currentVehicles when
  /// it was listed there (only the spawner lists vehicles; a parked car was never counted).
  void ReleaseVehicle(const GameObject& root);

  // TrafficPopulation
  int MaxVehicles() const override { return maxVehicles; }
  int MaxHumans() const override { return maxHumans; }
  int& CurrentVehicles() override { return currentVehicles; }
  int& CurrentHumans() override { return currentHumans; }
  std::vector<Ref<GameObject>>& ActiveVehicles() override { return activeVehicles; }
  const std::vector<const Template*>& VehicleTemplates() const override { return vehiclesPrefabs; }
  const std::vector<const Template*>& HumanTemplates() const override { return humansPrefabs; }
};
