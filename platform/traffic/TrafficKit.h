#pragma once
// The traffic and vehicle kit: road network, spawner, vehicles, getting in and out, cameras.
// The kit keeps no objects across scene loads: everything it creates belongs to the scene.

#include "platform/World.h"
#include "platform/traffic/PopulationSlot.h"
#include "platform/traffic/RoadNetwork.h"
#include "platform/traffic/TrafficCameras.h"
#include "platform/traffic/TrafficPopulation.h"
#include "platform/traffic/TrafficSpawner.h"
#include "platform/traffic/Vehicle.h"
#include "platform/traffic/VehicleEntry.h"

/// Registers the kit's component types so scene files can name them.
void RegisterTrafficTypes(World& world);
