// Dragging the big map: recentring on each opening, a drag only from a touch on the map
// layer, the camera following the pointer axes 25 to 1, and the player not turned meanwhile.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/character/CharacterKitController.h"
#include "platform/character/PlayerCharacter.h"
#include "tests/presentation/GameUIFixture.h"

namespace {

constexpr Vec2 kScreenCentre{960, 540};

class MoveMapTest : public GameUIFixture {
 protected:
  /// Down at `from`, `frames` frames of motion by `perFrame` pixels, then up; runs them all.
  void Drag(Vec2 from, Vec2 perFrame, int frames) {
    t.input().Drag(t.world().FrameCount(), from, perFrame, frames);
    t.Frames(frames + 2);
  }
  Vec3 BigMap() const { return big->transform().GetPosition(); }
  /// Each opening centres the big map on the player at the configured height.
  void ExpectRecentringOnEachOpening() {
    for (Vec3 player : {Vec3(37, 3, -12), Vec3(-80, 0, 44)}) {
      SCOPED_TRACE(player.x);
      hero->transform().SetPosition(player);
      t.Frames(1);
      ShowBigMap(true);
      t.Frames(1);
      EXPECT_EQ(BigMap(), Vec3(player.x, kBigMapHeight, player.z));
      EXPECT_EQ(drag->currentStartPosition, Vec3(0, kBigMapHeight, 0));
      Drag(kScreenCentre, {10, 0}, 3);  // an earlier drag does not stop the next recentring
      EXPECT_NE(BigMap().x, player.x);
      ShowBigMap(false);
      t.Frames(1);
    }
  }
};

class MoveMapOffAtLoadTest : public MoveMapTest {
  bool MoveMapEnabledAtLoad() const override { return false; }
};

TEST_F(MoveMapTest, EachOpeningCentresTheBigMapOnThePlayer) { ExpectRecentringOnEachOpening(); }

TEST_F(MoveMapOffAtLoadTest, EachOpeningCentresTheBigMapOnThePlayer) { ExpectRecentringOnEachOpening(); }


TEST_F(MoveMapTest, ADragFromTheMapMovesTheCameraAgainstThePointerTwentyFiveToOne) {
  ShowBigMap(true);
  const Vec3 start = BigMap();
  // 10 and 4 pixels a frame are 1 and 0.4 axis units at the input kit's default scale.
  Drag(kScreenCentre, {10, 4}, 5);
  EXPECT_NEAR(drag->curScreenPoint.x, -125, 1e-3f);
  EXPECT_NEAR(drag->curScreenPoint.z, -50, 1e-3f);
  EXPECT_EQ(drag->offset, start);
  EXPECT_NEAR(Vec3::Distance(BigMap(), start + Vec3(-125, 0, -50)), 0, 1e-3f);

  // Motion after the pointer went up moves nothing; a new drag starts from where the map is.
  const Vec3 dropped = BigMap();
  t.input().MovePointer(t.world().FrameCount(), {30, 30});
  t.Frames(2);
  EXPECT_EQ(BigMap(), dropped);
  Drag(kScreenCentre, {-4, 0}, 2);
  EXPECT_EQ(drag->offset, dropped);
  EXPECT_NEAR(Vec3::Distance(BigMap(), dropped + Vec3(20, 0, 0)), 0, 1e-3f);
}

TEST_F(MoveMapTest, OnlyATouchOnTheMapLayerWhileTheBigMapIsOpenStartsADrag) {
  struct Case {
    const char* what;
    bool open;
    Vec2 from;
    bool blocked;
  } cases[] = {
      {"touch beside the map layer", true, {0, 0}, false},  // the ray passes beside the 400 m square
      {"touch on something between the camera and the map layer", true, kScreenCentre, true},
      {"big map closed", false, kScreenCentre, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* blocker = nullptr;
    if (c.blocked) {
      blocker = t.Object("Blocker");
      blocker->transform().SetPosition({0, kMapHeight + 40, 0});
      blocker->AddComponent<BoxCollider>()->size = {20, 1, 20};
      t.Frames(1);
    }
    ShowBigMap(c.open);
    const Vec3 before = BigMap();
    Drag(c.from, {10, 10}, 4);
    EXPECT_EQ(BigMap(), before);
    if (blocker) Destroy(blocker);
  }
}

class MoveMapPlayerTest : public MoveMapTest {
 protected:
  void BeforeStart() override {
    GameObject* floor = t.Object("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->size = {50, 1, 50};
    hero->AddComponent<PlayerCharacter>();
    kit = t.Object("Kit")->AddComponent<CharacterKitController>();
  }
  float Heading() const { return hero->transform().GetEulerAngles().y; }
  CharacterKitController* kit = nullptr;
};

TEST_F(MoveMapPlayerTest, DraggingTheOpenBigMapDoesNotTurnThePlayer) {
  struct Case {
    const char* what;
    bool open;
    bool turns;
  } cases[] = {
      {"big map closed: the pointer turns the player", false, true},
      {"big map open: the drag pans the map only", true, false},
      {"closed again", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowBigMap(c.open);
    const float heading = Heading();
    Drag(kScreenCentre, {10, 4}, 5);
    EXPECT_EQ(std::fabs(Mathf::WrapAngle(Heading() - heading)) > 1, c.turns);
    EXPECT_EQ(kit->enabled(), !c.open);
  }
}

TEST_F(MoveMapPlayerTest, AKitControllerSwitchedOffElsewhereStaysOffAfterTheMapCloses) {
  kit->SetEnabled(false);
  ShowBigMap(true);
  t.Frames(1);
  ShowBigMap(false);
  t.Frames(1);
  EXPECT_FALSE(kit->enabled());
}

}  // namespace
