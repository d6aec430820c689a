// The population counts in the shipped game scene hold what the traffic spawner placed and
// still lives: deaths of scene-placed mission enemies and blasts of parked cars, which the
// spawner never counted, leave the counts alone, so the spawner keeps to its limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "combat/Enemy.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/traffic/TrafficSpawner.h"
#include "presentation/AIContoller.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

class PopulationShippedSceneTest : public ShippedSceneFixture {
 protected:
  TrafficSpawner& Spawner() {
    std::vector<TrafficSpawner*> all;
    t.world().FindAll(all);
    EXPECT_EQ(all.size(), 1u);
    return *all.at(0);
  }
  /// Pedestrians the spawner placed that still walk (not destroyed, killed or run over).
  int LivingPlacedHumans() {
    int n = 0;
    for (const Ref<GameObject>& h : Spawner().SpawnedHumans()) {
      const GameObject* go = h.Get();
      const NavMeshAgent* agent = go ? go->GetComponent<NavMeshAgent>() : nullptr;
      n += agent && agent->enabled() && !go->IsDestroying();
    }
    return n;
  }
  /// Vehicles the spawner placed that are still in the live list.
  int LivingPlacedVehicles() {
    const std::vector<Ref<GameObject>>& listed = AIContoller::manager->activeVehicles;
    int n = 0;
    for (const Ref<GameObject>& v : Spawner().SpawnedVehicles())
      n += v.Get() && std::find(listed.begin(), listed.end(), v) != listed.end();
    return n;
  }
  void ExpectCountsHoldThePlaced(const std::string& after) {
    const AIContoller& ai = *AIContoller::manager;
    EXPECT_EQ(ai.currentHumans, LivingPlacedHumans()) << after;
    EXPECT_EQ(ai.currentVehicles, LivingPlacedVehicles()) << after;
    EXPECT_LE(LivingPlacedHumans(), ai.maxHumans) << after;
    EXPECT_LE(LivingPlacedVehicles(), ai.maxVehicles) << after;
  }
};

TEST_F(PopulationShippedSceneTest, KillsOfMissionEnemiesAndBlastsOfParkedCarsLeaveTheCountsToThePlaced) {
  Open(kGame);
  t.Seconds(8);  // the spawner fills the city up to its limits
  ASSERT_GT(AIContoller::manager->currentHumans, 0);
  ASSERT_GT(AIContoller::manager->currentVehicles, 0);
  ExpectCountsHoldThePlaced("filling up");

  struct Case {
    const char* what;
    std::vector<std::string> victims;  // enemies placed in the scene, not by the spawner
  } cases[] = {
      {"Mission 0's enemies killed", {"Mafia0", "Mafia1", "Mafia2"}},
      {"parked cars blown up", {"ParkedCar0", "ParkedCar1", "ParkedCar2"}},
  };
  // The mission's group is switched on as the HUD does near its target.
  Named("StoryMissions").transform().Find("Mission0/Objects")->gameObject().SetActive(true);
  t.Frames(2);
  for (const Case& c : cases) {
    for (const std::string& name : c.victims) Named(name).GetComponent<Enemy>()->TakeDamage(10000);
    t.Frames(1);
    ExpectCountsHoldThePlaced(c.what);
    t.Seconds(3);  // the spawner's next ticks must not go past the limits
    ExpectCountsHoldThePlaced(std::string(c.what) + ", 3 s later");
  }
}

}  // namespace
