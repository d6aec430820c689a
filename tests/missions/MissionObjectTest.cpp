// The objects that start and count story missions, touched through real physics: the start
// point, the gold bar and the stunt trophy, with what each one tests on the touching collider.

#include <gtest/gtest.h>

#include <cmath>

#include "missions/MissionItem.h"
#include "missions/StuntItem.h"
#include "platform/traffic/Vehicle.h"
#include "tests/missions/StoryFixture.h"

namespace {

class MissionObjectTest : public StoryFixture {
 protected:
  /// A trigger box with component T, under mission 0's object group.
  template <class T>
  T* Placed(const std::string& name, Vec3 at) {
    GameObject* go = t.Object(name);
    go->transform().SetParent(&Named("Objects0").transform(), false);
    go->transform().SetPosition(at);
    go->AddComponent<BoxCollider>()->SetTrigger(true);
    return go->AddComponent<T>();
  }

  /// A drivable vehicle: a kinematic body with its box and drive control on the root.
  GameObject* Vehicle(Vec3 at) {
    GameObject* car = t.Object("Car");
    car->tag = "Vehicle";
    car->transform().SetPosition(at);
    car->AddComponent<Rigidbody>()->isKinematic = true;
    car->AddComponent<BoxCollider>()->size = {1.8f, 1.4f, 4.2f};
    car->AddComponent<VehicleDriveControl>();
    return car;
  }

  static constexpr Vec3 kSpot{0, 1, 8};
};

TEST_F(MissionObjectTest, AStartPointTouchedByThePlayerStartsTheMissionOnceAndSwitchesOff) {
  Load({{"Kill", 4, 10}, {"Collect", 2, 10}});
  GameObject& start = Named("Start0");
  Touch(Player(), StartPosition(0));
  EXPECT_TRUE(Story().missionStarted);
  EXPECT_FALSE(start.ActiveSelf());
  EXPECT_EQ(Line(0).text, "    Defeat 4 enemies");
  EXPECT_EQ(Plays("whip"), 1);

  // Switched on again by hand, it would start the mission again; switched off, nothing does.
  Touch(Player(), StartPosition(0));
  EXPECT_EQ(Plays("whip"), 1);
}

TEST_F(MissionObjectTest, AnyActiveStartPointStartsTheCurrentMission) {
  Load({{"Kill", 4, 10}, {"Collect", 2, 10}});
  Named("Start1").SetActive(true);
  Touch(Player(), StartPosition(1));
  EXPECT_TRUE(Story().missionStarted);
  EXPECT_EQ(Story().currentMission, 0);
  EXPECT_EQ(Line(0).text, "    Defeat 4 enemies");
  EXPECT_FALSE(Named("Start1").ActiveSelf());
  EXPECT_TRUE(Named("Start0").ActiveSelf());
}

struct TagCase {
  const char* name;
  const char* rootTag;
  const char* partTag;
  bool counts;
};

class MissionObjectTagTest : public MissionObjectTest, public ::testing::WithParamInterface<TagCase> {};

// The start point and the gold bar look at the root of the touching collider, not at the
// collider's own object.
TEST_P(MissionObjectTagTest, StartPointAndGoldBarTestTheTagOfTheCollidersRoot) {
  const TagCase& c = GetParam();
  Load({{"Collect", 3, 10}});
  GameObject* visitor = Visitor("Visitor", c.rootTag, c.partTag, {-200, 0, -200});
  Touch(*visitor, StartPosition(0));
  EXPECT_EQ(Story().missionStarted, c.counts);
  EXPECT_EQ(Named("Start0").ActiveSelf(), !c.counts);

  Ref<GameObject> bar(&Placed<MissionItem>("GoldBar", kSpot)->gameObject());
  Touch(*visitor, kSpot);
  EXPECT_EQ(Story().progress, c.counts ? 1 : 0);
  EXPECT_EQ(static_cast<bool>(bar), !c.counts);
  EXPECT_EQ(Plays("coin"), c.counts ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Tags, MissionObjectTagTest,
                         ::testing::Values(TagCase{"PlayerRoot", "Player", "Untagged", true},
                                           TagCase{"PlayerColliderOnly", "Untagged", "Player", false},
                                           TagCase{"Neither", "Enemy", "Enemy", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MissionObjectTest, AGoldBarTouchedByThePlayerCountsOncePlaysTheCoinSoundAndGoes) {
  Load({{"Collect", 3, 10}});
  Touch(Player(), StartPosition(0));
  Ref<GameObject> bar(&Placed<MissionItem>("GoldBar", kSpot)->gameObject());
  Touch(Player(), kSpot);
  EXPECT_FALSE(bar);
  EXPECT_EQ(Story().progress, 1);
  EXPECT_EQ(Line(1).text, "     1/3 done");
  EXPECT_EQ(Plays("coin"), 1);
}

struct TrophyCase {
  const char* name;
  bool storyMission;
  bool byVehicle;
  bool counts;
  bool nested = false;  // the vehicle sits in a group, as mission cars do
};

class StuntTrophyTest : public MissionObjectTest, public ::testing::WithParamInterface<TrophyCase> {};

TEST_P(StuntTrophyTest, AStoryTrophyCountsOnceForAnyDrivableVehicleAndNeverOnFoot) {
  const TrophyCase& c = GetParam();
  Load({{"Stunt", 1, 500}, {"Kill", 1, 0}});
  auto* trophy = Placed<StuntItem>("Trophy", kSpot);
  trophy->storyMission = c.storyMission;
  Ref<GameObject> trophyObject(&trophy->gameObject());
  GameObject& visitor = c.byVehicle ? *Vehicle({-200, 0, -200}) : Player();
  if (c.nested) visitor.transform().SetParent(&t.Object("Group")->transform(), true);
  Touch(visitor, kSpot);
  Touch(visitor, kSpot);
  EXPECT_EQ(static_cast<bool>(trophyObject), !c.counts);
  EXPECT_EQ(Story().currentMission, c.counts ? 1 : 0);
  EXPECT_EQ(Manager().money, c.counts ? 500 : 0);
}

INSTANTIATE_TEST_SUITE_P(Visitors, StuntTrophyTest,
                         ::testing::Values(TrophyCase{"StoryTrophyByVehicle", true, true, true},
                                           TrophyCase{"StoryTrophyByVehicleInAGroup", true, true, true, true},
                                           TrophyCase{"StoryTrophyOnFoot", true, false, false},
                                           TrophyCase{"OtherTrophyByVehicle", false, true, false},
                                           TrophyCase{"OtherTrophyOnFoot", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MissionObjectTest, GoldBarsSpinAboutTheirUpAxisAndTrophiesAboutTheirForwardAxis) {
  Load({{"Kill", 1, 0}});
  Transform& bar = Placed<MissionItem>("GoldBar", {5, 1, -5})->transform();
  Transform& trophy = Placed<StuntItem>("Trophy", {-5, 1, -5})->transform();
  t.Seconds(1);
  // One second at 75 degrees a second (a frame's worth either way).
  const float perFrame = 75.0f / 60.0f;
  auto angleAbout = [](const Transform& tr, Vec3 axis) {
    Quat q = tr.GetRotation();
    Vec3 v{q.x, q.y, q.z};
    float angle = 2.0f * std::atan2(Vec3::Dot(v, axis), q.w) * Mathf::Rad2Deg;
    EXPECT_NEAR(v.Magnitude(), std::fabs(Vec3::Dot(v, axis)), 1e-4f) << "turned about another axis";
    return angle;
  };
  EXPECT_NEAR(angleAbout(bar, Vec3::Up()), 75.0f, perFrame + 0.01f);
  EXPECT_NEAR(angleAbout(trophy, Vec3::Forward()), 75.0f, perFrame + 0.01f);
}

}  // namespace
