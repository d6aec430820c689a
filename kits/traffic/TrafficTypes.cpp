/*
 * Registers the driving, spawning and vehicle camera components of traffic with a world, so that
 * each of these types is known to that world.
 */
#include "platform/traffic/TrafficKit.h"

void RegisterTrafficTypes(World& world) {
  world.RegisterComponent<RoadNetwork>();
  world.RegisterComponent<TrafficSpawner>();
  world.RegisterComponent<PopulationSlot>();
  world.RegisterComponent<WheelCollider>();
  world.RegisterComponent<VehicleDriveControl>();
  world.RegisterComponent<TrafficDriver>();
  world.RegisterComponent<VehicleFittings>();
  world.RegisterComponent<VehicleEntryControl>();
  world.RegisterComponent<PlayerCamera>();
  world.RegisterComponent<VehicleCamera>();
}
