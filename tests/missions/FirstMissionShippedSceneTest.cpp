// The shipped city's story missions as a person meets them: every start point's beacon rises
// above the tallest building the city may build, so it shows over the blocks between it and the
// player; and the first mission's enemies, all shooting at once at a player at full health who
// stands among them, leave that player time to fight back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "missions/Storyline.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/city/CityGenerator.h"
#include "platform/render/MeshRenderer.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

class FirstMissionShippedSceneTest : public ShippedSceneFixture {};

TEST_F(FirstMissionShippedSceneTest, EveryStartBeaconRisesAboveTheTallestBuilding) {
  Open(kGame);
  std::vector<CityGenerator*> cities;
  t.world().FindAll(cities);
  ASSERT_EQ(cities.size(), 1u);
  // Seen over a block: higher than the highest roof by a storey or two.
  const float roofs = cities[0]->maxBuildingHeight + 8;
  const std::vector<StoryMission>& missions = Storyline::instance->missions;
  ASSERT_FALSE(missions.empty());
  for (size_t m = 0; m < missions.size(); ++m) {
    const Transform* beacon = missions[m].startLocation->Find("Beacon");
    ASSERT_NE(beacon, nullptr) << "mission " << m;
    const MeshRenderer* mesh = beacon->gameObject().GetComponent<MeshRenderer>();
    ASSERT_NE(mesh, nullptr) << "mission " << m;
    const float top = beacon->GetPosition().y + mesh->size.y / 2;
    EXPECT_GT(top, roofs) << "mission " << m << ": the beacon ends at " << top << " m, under the roofs";
  }
}

TEST_F(FirstMissionShippedSceneTest, APlayerAmongTheFirstMissionsEnemiesLivesTenSeconds) {
  Open(kGame);
  CloseInterstitial();
  Storyline& story = *Storyline::instance;
  ASSERT_EQ(story.currentMission, 0);
  story.StartTheMission();
  PlayerCharacter& player = *PlayerCharacter::Instance();
  player.transform().SetPosition(story.missions[0].objectsToSpawn->GetPosition());
  const PlayerHealth& health = *player.gameObject().GetComponent<PlayerHealth>();
  ASSERT_EQ(health.currentHealth, health.maxHealth);
  for (int second = 1; second <= 10; ++second) {
    t.Seconds(1);
    ASSERT_GT(health.currentHealth, 0) << "dead after " << second << " s under the first mission's fire";
  }
  // They did shoot: the test is of their fire, not of an empty park.
  EXPECT_LT(health.currentHealth, health.maxHealth);
}

}  // namespace
