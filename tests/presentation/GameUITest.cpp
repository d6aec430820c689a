// The HUD's minimap step (markers pulled in to 90 m, the player marker and the minimap camera,
// the story markers and the mission objects by distance), the control panels by the vehicle
// camera, and the big map's opening, closing and zoom range.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/presentation/GameUIFixture.h"

namespace {

using GameUITest = GameUIFixture;

// The frame run by SetUp has already started the HUD, so this test only inspects the result.
// curPosBigMap has to hold the big map camera's starting position, because closing the big map
// puts the camera back there.
TEST_F(GameUITest, StartSpawnsTheFourMarkersAndTakesThePlayerAndCameras) {
  for (const Ref<GameObject>* marker :
       {&GameUI::instPlayerIcon, &GameUI::instMissionIcon, &GameUI::instTargetIcon, &GameUI::instShopIcon})
    ASSERT_TRUE(*marker);
  EXPECT_EQ(GameUI::instPlayerIcon->name, "PlayerMarker");
  EXPECT_EQ(GameUI::instShopIcon->name, "ShopMarker");
  EXPECT_EQ(ui->player.Get(), &hero->transform());
  EXPECT_EQ(ui->camera.Get(), &follow->transform());
  EXPECT_EQ(ui->storyline.Get(), story);
  EXPECT_EQ(ui->curPosBigMap, Vec3(0, kBigMapHeight, 0));
}

TEST_F(GameUITest, MarkersBeyondNinetyMetresArePulledInToTheRingAroundThePlayer) {
  enum Marker { Shop, NextMission, Target };
  // Up to 90 m a marker sits straight over its point at a fixed height. Beyond that its offset is
  // scaled by 90 / d, with d the horizontal distance, and its height is 3 + 3 * 90 / d. For the
  // shop at (-108, 144), d is 180, so the offset halves to (-54, 72) and the height is 3 + 1.5 =
  // 4.5.
  struct Case {
    const char* what;
    Marker marker;
    Vec3 offset;       // of the world point from the player
    Vec2 expectedXZ;   // of the marker from the player
    float height;      // of the marker above the map layer
  } cases[] = {
      {"shop at 90 m", Shop, {90, 0, 0}, {90, 0}, 6},
      {"shop at 90 m and 30 m higher (distance is horizontal)", Shop, {90, 30, 0}, {90, 0}, 6},
      {"shop at 90.01 m", Shop, {0, 0, 90.01f}, {0, 90}, 3 + 3 * 90 / 90.01f},
      {"shop at 180 m", Shop, {-108, 0, 144}, {-54, 72}, 4.5f},
      {"next mission at 90 m", NextMission, {0, 0, -90}, {0, -90}, 6},
      {"next mission at 180 m", NextMission, {144, 0, 108}, {72, 54}, 4.5f},
      {"mission target at 90 m", Target, {-90, 0, 0}, {-90, 0}, 5},
      {"mission target at 180 m", Target, {0, -40, 180}, {0, 90}, 4.5f},
  };
  // The player stands away from the origin and above the ground, so a marker placed relative to
  // the world's origin or to the player's height would not pass.
  const Vec3 player{10, 7, -5};
  hero->transform().SetPosition(player);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* point = c.marker == Shop ? shop : c.marker == NextMission ? startPoint : missionObjects;
    point->transform().SetPosition(player + c.offset);
    // The target marker is placed while a mission runs and the next mission's marker while none
    // does, so the flag has to match the marker under test before the frame runs.
    story->missionStarted = c.marker == Target;
    t.Frames(1);
    const Ref<GameObject>& marker = c.marker == Shop          ? GameUI::instShopIcon
                                    : c.marker == NextMission ? GameUI::instMissionIcon
                                                              : GameUI::instTargetIcon;
    const Vec3 at = At(marker);
    EXPECT_NEAR(at.x - player.x, c.expectedXZ.x, 1e-3f);
    EXPECT_NEAR(at.z - player.z, c.expectedXZ.y, 1e-3f);
    // Heights count from the map layer at -100; neither the player's 7 m nor the height of the
    // point may show up here.
    EXPECT_NEAR(at.y - kMapHeight, c.height, 1e-4f);
    EXPECT_LT(Quat::Angle(marker->transform().GetRotation(), Quat::Euler(90, 0, 0)), 0.1f) << "lies flat on the map";
  }
}

TEST_F(GameUITest, ThePlayerMarkerAndTheMiniMapCameraFollowThePlayer) {
  hero->transform().SetPosition({-35, 12, 240});
  hero->transform().SetRotation(Quat::Euler(0, 30, 0));
  // The hero's yaw of 30 and the follow camera's yaw of 20 differ so that the test can tell which
  // one each object takes. The camera's pitch of 15 must not reach the minimap.
  follow->transform().SetRotation(Quat::Euler(15, 20, 0));
  t.Frames(1);
  const Transform& arrow = GameUI::instPlayerIcon->transform();
  EXPECT_NEAR(Vec3::Distance(arrow.GetPosition(), {-35, kMapHeight + 5, 240}), 0, 1e-4f);
  EXPECT_LT(Quat::Angle(arrow.GetRotation(), Quat::Euler(90, 30, 0)), 0.1f);
  const Transform& camera = mini->transform();
  // The camera hangs 10 m above the map layer, higher than the markers, which lie at most 6 m
  // above it, so they stay in its view from above.
  EXPECT_NEAR(Vec3::Distance(camera.GetPosition(), {-35, kMapHeight + 10, 240}), 0, 1e-4f);
  EXPECT_LT(Quat::Angle(camera.GetRotation(), Quat::Euler(90, 200, 0)), 0.1f) << "follow camera's yaw + 180";
}

TEST_F(GameUITest, TheRunningMissionShowsItsTargetMarkerOtherwiseTheNextMissionsStart) {
  startPoint->transform().SetPosition({20, 0, 30});
  missionObjects->transform().SetPosition({-40, 0, 10});
  // Ending on false also covers the way back, when a mission stops and the marker of the next
  // start has to return.
  for (bool started : {false, true, false}) {
    SCOPED_TRACE(started ? "mission running" : "no mission running");
    story->missionStarted = started;
    t.Frames(1);
    EXPECT_EQ(GameUI::instTargetIcon->ActiveSelf(), started);
    EXPECT_EQ(GameUI::instMissionIcon->ActiveSelf(), !started);
    const Ref<GameObject>& shown = started ? GameUI::instTargetIcon : GameUI::instMissionIcon;
    const Vec3 world = started ? Vec3(-40, 0, 10) : Vec3(20, 0, 30);
    EXPECT_NEAR(At(shown).x, world.x, 1e-4f);
    EXPECT_NEAR(At(shown).z, world.z, 1e-4f);
  }
}

// The limit is 0.75 * viewDistance, so 112.5 m for 150 and 270 m for 360, and the limit itself
// already counts as too far. Unlike the markers, this uses the full distance: 100 m across and 60
// m up give 116.6 m. The cases build on each other: the fourth brings back objects that the third
// switched off, and the last expects them to stay as the fifth left them.
TEST_F(GameUITest, TheRunningMissionsObjectsArePresentOnlyWithinThreeQuartersOfTheViewDistance) {
  struct Case {
    const char* what;
    int viewDistance;
    Vec3 objects;  // the player stands at the origin
    bool started;
    bool present;
  } cases[] = {
      {"112.4 m of the default 150", 150, {112.4f, 0, 0}, true, true},
      {"exactly 112.5 m", 150, {112.5f, 0, 0}, true, false},
      {"100 m across but 60 m up: 116.6 m in full", 150, {100, 60, 0}, true, false},
      {"back within 112.5 m", 150, {0, 0, -80}, true, true},
      {"200 m with a view distance of 360", 360, {200, 0, 0}, true, true},
      {"far away with no mission running: left alone", 150, {1000, 0, 0}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ai->viewDistance = c.viewDistance;
    story->missionStarted = c.started;
    missionObjects->transform().SetPosition(c.objects);
    t.Frames(1);
    EXPECT_EQ(missionObjects->ActiveSelf(), c.present);
  }
}

TEST_F(GameUITest, TheControlPanelsFollowTheVehicleCameraAtTheNextFrameButNotWhileTheBigMapIsOpen) {
  EXPECT_TRUE(playerPanel->ActiveSelf());
  EXPECT_FALSE(vehiclePanel->ActiveSelf());

  drive->SetEnabled(true);  // getting into a vehicle
  EXPECT_TRUE(playerPanel->ActiveSelf()) << "not before GameUI's next frame";
  t.Frames(1);
  EXPECT_FALSE(playerPanel->ActiveSelf());
  EXPECT_TRUE(vehiclePanel->ActiveSelf());

  ShowBigMap(true);
  EXPECT_FALSE(playerPanel->ActiveSelf());
  EXPECT_FALSE(vehiclePanel->ActiveSelf());
  // The camera's change must have no effect on the panels while the map is open, so several frames
  // run before they are checked again.
  drive->SetEnabled(false);  // getting out while the map is open
  t.Frames(3);
  EXPECT_FALSE(playerPanel->ActiveSelf());
  EXPECT_FALSE(vehiclePanel->ActiveSelf());

  ShowBigMap(false);
  // Closing switches both panels on without looking at the vehicle camera; the next frame then
  // hides the one that does not fit.
  EXPECT_TRUE(playerPanel->ActiveSelf());
  EXPECT_TRUE(vehiclePanel->ActiveSelf()) << "closing shows both until the next frame";
  t.Frames(1);
  EXPECT_TRUE(playerPanel->ActiveSelf());
  EXPECT_FALSE(vehiclePanel->ActiveSelf());
}

class GameUIWithoutControlPanelsTest : public GameUIFixture {
  // Runs after the scene is built and before its first frame, so the HUD already starts with both
  // references empty.
  void BeforeStart() override {
    ui->panels.vehicleControl.Reset();
    ui->panels.playerControl.Reset();
  }
};

TEST_F(GameUIWithoutControlPanelsTest, ControlPanelsMayBeLeftEmpty) {
  drive->SetEnabled(true);
  t.Frames(1);
  ShowBigMap(true);
  t.Frames(1);
  ShowBigMap(false);
  t.Frames(1);
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
  // The minimap panel being back shows that closing ran to its end in spite of the empty
  // references.
  EXPECT_TRUE(miniPanel->ActiveSelf());
}

TEST_F(GameUITest, OpeningAndClosingTheBigMapSwapsTheMapPanelsAndFreezesTheMiniMap) {
  ShowBigMap(true);
  EXPECT_TRUE(bigPanel->ActiveSelf());
  EXPECT_FALSE(miniPanel->ActiveSelf());
  EXPECT_TRUE(drag->enabled());
  const Vec3 arrow = At(GameUI::instPlayerIcon);
  const Vec3 camera = mini->transform().GetPosition();
  // Player and mission objects move to places where an open minimap would react: the objects are
  // about 14 m from the player, well within 112.5 m, and would be switched on. They are still
  // inactive from the build, so staying so proves that the step is skipped.
  hero->transform().SetPosition({50, 0, 50});
  story->missionStarted = true;
  missionObjects->transform().SetPosition({60, 0, 60});
  t.Frames(2);
  EXPECT_EQ(At(GameUI::instPlayerIcon), arrow) << "markers stand still while the big map is open";
  EXPECT_EQ(mini->transform().GetPosition(), camera);
  EXPECT_FALSE(missionObjects->ActiveSelf()) << "nor are mission objects switched";

  // The height is changed as well, to show that closing restores the whole position and not just
  // the dragged x and z.
  big->transform().SetPosition({300, 5, 300});
  ShowBigMap(false);
  EXPECT_FALSE(bigPanel->ActiveSelf());
  EXPECT_TRUE(miniPanel->ActiveSelf());
  EXPECT_FALSE(drag->enabled());
  EXPECT_EQ(big->transform().GetPosition(), Vec3(0, kBigMapHeight, 0)) << "back where it started";
  t.Frames(1);
  // The first frame after closing catches up with what was held back, both the mission objects and
  // the player marker.
  EXPECT_TRUE(missionObjects->ActiveSelf());
  EXPECT_NEAR(At(GameUI::instPlayerIcon).x, 50, 1e-4f);
}

// Sizes are negative, so -200 is the closest zoom and -1200 the widest. MapSize only adds its step
// and may overshoot; the next frame corrects it while the big map is open. For example -600 + 500
// gives -100 at once and -200 a frame later.
TEST_F(GameUITest, ZoomIsKeptWithinItsRangeOnTheNextFrameWhileTheBigMapIsOpen) {
  struct Case {
    const char* what;
    bool open;
    float step;
    float afterCall;
    float afterFrame;
  } cases[] = {
      {"within the range", true, 150, kBigMapSize + 150, kBigMapSize + 150},
      {"zoomed in past -200", true, 500, kBigMapSize + 500, -200},
      {"zoomed out past -1200", true, -800, kBigMapSize - 800, -1200},
      {"at -200 exactly", true, 400, -200, -200},
      {"with the big map closed nothing is corrected", false, 900, kBigMapSize + 900, kBigMapSize + 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same size, since the previous one leaves its own result in the
    // camera.
    big->orthographicSize = kBigMapSize;
    ShowBigMap(c.open);
    ASSERT_TRUE(ui->CallMethod("MapSize", c.step));
    EXPECT_FLOAT_EQ(big->orthographicSize, c.afterCall);
    t.Frames(1);
    EXPECT_FLOAT_EQ(big->orthographicSize, c.afterFrame);
  }
}

}  // namespace
