// The shipped game scene's mission cars and mission enemies belong to their missions: they sit
// under the mission's objects group and are switched on with it, so a blast near a later
// mission's car counts for nothing until that mission runs, and then counts for it.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "combat/Enemy.h"
#include "combat/HitPlayerCollider.h"
#include "core/SaveKeys.h"
#include "missions/MissionCar.h"
#include "missions/MissionEnemy.h"
#include "missions/Storyline.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/traffic/Vehicle.h"
#include "platform/traffic/VehicleEntry.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

class MissionCarShippedSceneTest : public ShippedSceneFixture {
 protected:
  /// The mission whose objects group holds `go`, or -1.
  int MissionHolding(const GameObject& go) {
    const std::vector<StoryMission>& missions = Storyline::instance->missions;
    for (const Transform* t = &go.transform(); t; t = t->Parent())
      for (size_t m = 0; m < missions.size(); ++m)
        if (missions[m].objectsToSpawn.Get() == t) return static_cast<int>(m);
    return -1;
  }
  /// An explosion at `at`: every enemy with a collider within 5 m takes a fatal hit.
  void Blast(Vec3 at) {
    std::vector<Collider*> hit;
    Physics::OverlapSphere(at, 5, hit);
    std::set<Enemy*> enemies;
    for (Collider* c : hit)
      if (Enemy* e = c->gameObject().GetComponentInParent<Enemy>()) enemies.insert(e);
    for (Enemy* e : enemies) e->TakeDamage(10000);
    t.Frames(2);
  }
};

TEST_F(MissionCarShippedSceneTest, MissionCarsAndEnemiesSitUnderAMissionOfTheirKind) {
  Open(kGame);
  struct Kind {
    const char* what;
    StoryMissionType type;
    std::vector<GameObject*> objects;
  } kinds[] = {{"mission car", StoryMissionType::Explode, {}}, {"mission enemy", StoryMissionType::Kill, {}}};
  for (GameObject* go : t.world().AllObjects()) {  // switched-off objects too
    if (go->GetComponent<MissionCar>()) kinds[0].objects.push_back(go);
    if (go->GetComponent<MissionEnemy>()) kinds[1].objects.push_back(go);
  }
  for (const Kind& k : kinds) {
    EXPECT_FALSE(k.objects.empty()) << k.what;
    for (const GameObject* go : k.objects) {
      const int m = MissionHolding(*go);
      ASSERT_GE(m, 0) << k.what << " " << go->name << " lies outside every mission";
      EXPECT_EQ(Storyline::instance->missions[static_cast<size_t>(m)].missionType, k.type) << k.what << " " << go->name;
      EXPECT_FALSE(go->ActiveInHierarchy()) << go->name << " is on before its mission runs";
    }
  }
}

TEST_F(MissionCarShippedSceneTest, ALaterMissionsCarCannotBeSpentEarly) {
  struct Case {
    const char* what;
    int currentMission;
    int progressAfterBlast;
  } cases[] = {{"Mission 0 runs", 0, 0}, {"its own mission runs", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t.prefs().SetInt(SaveKeys::CurrentStoryMission, c.currentMission);
    Open(kGame);
    Storyline& story = *Storyline::instance;
    ASSERT_EQ(story.currentMission, c.currentMission);
    story.StartTheMission();
    GameObject& car = Named("Mission2Car");
    const Vec3 spot = car.transform().GetPosition();
    Touch(Player(), spot + Vec3{0, 0, 8}, true);  // the HUD switches the running mission's group by distance
    Blast(spot);
    EXPECT_EQ(story.progress, c.progressAfterBlast);
    EXPECT_EQ(story.currentMission, c.currentMission);
  }
}

// Nested under its mission's group, the car is still its own body: the player sits in it,
// drives it and gets out beside it.
TEST_F(MissionCarShippedSceneTest, AMissionCarIsDrivenAsItsOwnBody) {
  t.prefs().SetInt(SaveKeys::CurrentStoryMission, 2);
  Open(kGame);
  Storyline::instance->StartTheMission();
  GameObject& car = Named("Mission2Car");
  Touch(Player(), car.transform().GetPosition() + Vec3{0, 0, 8}, true);
  ASSERT_TRUE(car.ActiveInHierarchy());
  VehicleEntryControl& entry = *Player().GetComponent<VehicleEntryControl>();
  ASSERT_TRUE(entry.GetIn(*car.GetComponent<VehicleFittings>()));
  t.Frames(2);
  EXPECT_LT(Vec3::Distance(Player().transform().GetPosition(), car.transform().GetPosition()), 2.0f);
  EXPECT_TRUE(car.GetComponent<VehicleDriveControl>()->playerControlled);
  entry.GetOut();
  t.Frames(2);
  EXPECT_LT(Vec3::Distance(Player().transform().GetPosition(), car.transform().GetPosition()), 4.0f);

  // Its hit volume rides on the car's body, and the player walking into it is measured
  // against that body (no error is logged: the fixture fails on one).
  const HitPlayerCollider& volume = *car.transform().Find("HitZone")->gameObject().GetComponent<HitPlayerCollider>();
  EXPECT_EQ(volume.rb.Get(), car.GetComponent<Rigidbody>());
  Touch(Player(), car.transform().GetPosition());
}

}  // namespace
