// Scene files configure the HUD components by the documented field names, the panels and map
// references as nested records; the on-screen controls reach their methods by name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/physics/Camera.h"
#include "presentation/GameUI.h"
#include "presentation/GameUIController.h"
#include "presentation/HudTypes.h"
#include "presentation/MoveMap.h"
#include "tests/support/GameTestWorld.h"

namespace {

// Writes one marker template to a temporary folder, loads a scene text that names objects and
// files as strings, and checks that each reference ends up in the right field. The type of a field
// decides what an object's name resolves to: the object itself for panels, its Camera for the map
// views, its Transform for the map plane and the shop. At the end the zoom is called by name on
// the loaded HUD.
TEST(GameUISceneTest, EveryComponentLoadsFromASceneFileByItsFieldNames) {
  GameTestWorld t;
  RegisterHudTypes(t.world());
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("game-ui-scene-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Marker.json") << R"({"name": "Marker"})";
  t.world().SetAssetsFolder(dir.string());
  // The HUD is loaded disabled because the scene has no player or storyline; the test reads its
  // fields without running a frame.
  t.LoadJson(R"({"objects": [
    {"name": "Mini"}, {"name": "Big"}, {"name": "Drive"}, {"name": "Walk"}, {"name": "Shop"}, {"name": "Weapons"},
    {"name": "MiniCam", "components": [{"type": "Camera"}]},
    {"name": "BigCam", "components": [{"type": "Camera", "orthographic": true, "orthographicSize": -600}]},
    {"name": "MapLayer", "components": [{"type": "MoveMap", "bigMapView": "BigCam"}]},
    {"name": "HUD", "components": [{"type": "GameUI", "enabled": false,
      "panels": {"miniMap": "Mini", "bigMap": "Big", "vehicleControl": "Drive", "playerControl": "Walk"},
      "mapUI": {"playerIcon": "Marker.json", "missionIcon": "Marker.json", "targetIcon": "Marker.json",
                "shopIcon": "Marker.json", "miniMapView": "MiniCam", "bigMapView": "BigCam",
                "mapPlane": "MapLayer", "shopTransform": "Shop"}}]},
    {"name": "UI", "components": [{"type": "GameUIController", "weaponsPanel": "Weapons"}]}
  ]})");
  auto find = [&](const char* name) { return t.world().Find(name); };

  GameUI* ui = find("HUD")->GetComponent<GameUI>();
  EXPECT_EQ(ui->panels.miniMap.Get(), find("Mini"));
  EXPECT_EQ(ui->panels.bigMap.Get(), find("Big"));
  EXPECT_EQ(ui->panels.vehicleControl.Get(), find("Drive"));
  EXPECT_EQ(ui->panels.playerControl.Get(), find("Walk"));
  // The four icon fields name the same file, so they must hold the one template the world returns
  // for it, compared by address.
  const Template* marker = &t.world().GetTemplate("Marker.json");
  for (const Template* icon : {ui->mapUI.playerIcon, ui->mapUI.missionIcon, ui->mapUI.targetIcon, ui->mapUI.shopIcon})
    EXPECT_EQ(icon, marker);
  EXPECT_EQ(ui->mapUI.miniMapView.Get(), find("MiniCam")->GetComponent<Camera>());
  EXPECT_EQ(ui->mapUI.bigMapView.Get(), find("BigCam")->GetComponent<Camera>());
  EXPECT_EQ(ui->mapUI.mapPlane.Get(), &find("MapLayer")->transform());
  EXPECT_EQ(ui->mapUI.shopTransform.Get(), &find("Shop")->transform());
  EXPECT_EQ(find("MapLayer")->GetComponent<MoveMap>()->bigMapView.Get(), find("BigCam")->GetComponent<Camera>());
  EXPECT_EQ(find("UI")->GetComponent<GameUIController>()->weaponsPanel.Get(), find("Weapons"));

  // The zoom control calls MapSize with its float argument.
  EXPECT_TRUE(ui->CallMethod("MapSize", 50.0f));
  // The size is negative, so a positive step moves it towards zero: -600 + 50 = -550.
  EXPECT_FLOAT_EQ(find("BigCam")->GetComponent<Camera>()->orthographicSize, -550);
  std::filesystem::remove_all(dir);
}

}  // namespace
