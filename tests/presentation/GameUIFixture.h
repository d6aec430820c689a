#pragma once
// The game scene's HUD as far as GameUI and MoveMap see it: the player and its follow camera,
// the vehicle camera and the population manager that holds both, a story line with one
// mission (its component stays unstarted: the HUD only reads its fields and switches the
// mission's objects), the map layer 100 m below the city with its two cameras, the shop and
// the four panels. Marker templates are written to a folder of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "missions/Storyline.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/traffic/TrafficCameras.h"
#include "presentation/AIContoller.h"
#include "presentation/GameUI.h"
#include "presentation/HudTypes.h"
#include "presentation/MoveMap.h"
#include "tests/support/GameTestWorld.h"

class GameUIFixture : public ::testing::Test {
 protected:
  static constexpr float kMapHeight = -100;
  static constexpr float kBigMapHeight = -20;
  static constexpr float kBigMapSize = -600;

  void SetUp() override {
    RegisterHudTypes(t.world());
    // Tests run in parallel processes: the folder is this process's own.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() / ("game-ui-" + std::string(test->test_suite_name()) + "-" +
                                                    test->name() + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* marker : {"PlayerMarker", "MissionMarker", "TargetMarker", "ShopMarker"})
      std::ofstream(dir / (std::string(marker) + ".json")) << R"({"name": ")" << marker << R"("})";
    t.world().SetAssetsFolder(dir.string());
    Build();
    BeforeStart();
    t.Frames(1);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  /// Hook for a test to change the scene before it starts.
  virtual void BeforeStart() {}
  /// Whether the scene leaves MoveMap enabled while the big map is closed.
  virtual bool MoveMapEnabledAtLoad() const { return true; }

  void Build() {
    hero = t.Object("Hero");
    hero->tag = "Player";

    GameObject* rig = t.Object("Rig");
    rig->AddComponent<Camera>();
    GameObject* followObject = t.Object("FollowCamera");
    followObject->AddComponent<Camera>();
    follow = followObject->AddComponent<PlayerCamera>();
    follow->target = &hero->transform();
    follow->SetEnabled(false);  // the test turns it by hand
    GameObject* driveObject = t.Object("VehicleCamera");
    driveObject->AddComponent<Camera>();
    drive = driveObject->AddComponent<VehicleCamera>();
    drive->SetEnabled(false);

    ai = Configured<AIContoller>("Population", [&](AIContoller& c) {
      c.player = &rig->transform();
      c.playerCamera = follow;
      c.vehicleCamera = drive;
    });

    startPoint = t.Object("MissionStart");
    missionObjects = t.Object("MissionObjects");
    missionObjects->SetActive(false);
    story = Configured<Storyline>("Storyline", [&](Storyline& s) {
      s.SetEnabled(false);
      StoryMission m;
      m.amount = 3;
      m.startLocation = &startPoint->transform();
      m.objectsToSpawn = &missionObjects->transform();
      s.missions.push_back(m);
    });

    GameObject* miniObject = t.Object("MiniMapCamera");
    mini = miniObject->AddComponent<Camera>();
    GameObject* bigObject = t.Object("BigMapCamera");
    bigObject->transform().SetPosition({0, kBigMapHeight, 0});
    bigObject->transform().SetRotation(Quat::Euler(90, 0, 0));  // straight down
    big = bigObject->AddComponent<Camera>();
    big->orthographic = true;
    big->orthographicSize = kBigMapSize;
    // The map layer as a scene file gives it (a trigger, so nothing in the world bumps into it).
    mapPlane = t.LoadJson(R"({"objects": [{"name": "MapLayer", "position": [0, -100, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [400, 1, 400]},
        {"type": "MoveMap", "bigMapView": "BigMapCamera", "enabled": )" +
                           std::string(MoveMapEnabledAtLoad() ? "true" : "false") + "}]}]}")
                   .at(0);
    drag = mapPlane->GetComponent<MoveMap>();
    shop = t.Object("Shop");

    miniPanel = t.Object("MiniMapPanel");
    bigPanel = t.Object("BigMapPanel");
    bigPanel->SetActive(false);
    vehiclePanel = t.Object("VehicleControls");
    vehiclePanel->SetActive(false);
    playerPanel = t.Object("PlayerControls");

    ui = Configured<GameUI>("HUD", [&](GameUI& g) {
      g.panels = {miniPanel, bigPanel, vehiclePanel, playerPanel, {}};
      g.mapUI.playerIcon = &t.world().GetTemplate("PlayerMarker.json");
      g.mapUI.missionIcon = &t.world().GetTemplate("MissionMarker.json");
      g.mapUI.targetIcon = &t.world().GetTemplate("TargetMarker.json");
      g.mapUI.shopIcon = &t.world().GetTemplate("ShopMarker.json");
      g.mapUI.miniMapView = mini;
      g.mapUI.bigMapView = big;
      g.mapUI.mapPlane = &mapPlane->transform();
      g.mapUI.shopTransform = &shop->transform();
    });
  }

  /// A component configured before it wakes, as a scene file would configure it.
  template <class T, class F>
  T* Configured(const std::string& name, F configure) {
    GameObject* go = t.Object(name);
    go->SetActive(false);
    T* c = go->AddComponent<T>();
    configure(*c);
    go->SetActive(true);
    return c;
  }

  /// Opens (true) or closes the big map as its on-screen control does.
  void ShowBigMap(bool open) { ASSERT_TRUE(ui->CallMethod("ShowBigMap", open)); }

  static Vec3 At(const Ref<GameObject>& o) { return o->transform().GetPosition(); }

  GameTestWorld t;
  std::filesystem::path dir;
  GameObject* hero = nullptr;
  PlayerCamera* follow = nullptr;
  VehicleCamera* drive = nullptr;
  AIContoller* ai = nullptr;
  Storyline* story = nullptr;
  GameObject* startPoint = nullptr;
  GameObject* missionObjects = nullptr;
  GameObject* mapPlane = nullptr;
  Camera* mini = nullptr;
  Camera* big = nullptr;
  MoveMap* drag = nullptr;
  GameObject* shop = nullptr;
  Ref<GameObject> miniPanel, bigPanel, vehiclePanel, playerPanel;
  GameUI* ui = nullptr;
};
