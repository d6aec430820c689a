// Story-mission enemies as a designer places them (the police template with a MissionEnemy
// added): the guard post, the attack distance, their own damage and chasing distance, whether
// their death counts for the story, and a start order that puts the add-on first.

#include <fstream>
#include <iterator>
#include <ostream>

#include "tests/combat/EnemyFixture.h"

namespace enemy_test {
namespace {

class MissionEnemyTest : public EnemyWorld {
 protected:
  /// A police officer from the template with a MissionEnemy (fields `fields`) added after its
  /// own components, standing at `at`.
  GameObject* Guard(Vec3 at, const std::string& fields = "") {
    GameObject* go = t.LoadJson(fmt::format(R"({{"objects": [{{"name": "Guard", "template": "templates/police.json",
        "position": [{}, {}, {}], "components": [{{"type": "MissionEnemy"{}}}]}}]}})",
                                            at.x, at.y, at.z, fields.empty() ? "" : ", " + fields))
                         .at(0);
    t.Frames(1);
    return go;
  }
  /// The same officer written out whole with the MissionEnemy as its first component, so that
  /// it starts before the enemy and its AI.
  GameObject* GuardListedFirst(Vec3 at) {
    std::ifstream in(kSourceAssets / "templates" / "police.json");
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string marker = "\"components\": [";
    json.insert(json.find(marker) + marker.size(), R"({"type": "MissionEnemy"},)");
    GameObject* go = t.LoadJson(R"({"objects": [)" + json + "]}").at(0);
    go->transform().SetPosition(at);
    t.Frames(1);
    return go;
  }
  static MissionEnemy& MissionOf(GameObject* go) { return *go->GetComponent<MissionEnemy>(); }
};

struct PostCase {
  float distance;
  bool melee;
  bool sent;
};
std::ostream& operator<<(std::ostream& o, const PostCase& c) {
  return o << c.distance << " m" << (c.melee ? " melee" : "");
}

class GuardPost : public MissionEnemyTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(GuardPost, StaysAtItsPostUntilThePlayerIsCloserThan40) {
  const PostCase& c = GetParam();
  GameObject* go = Guard({0, 0, c.distance}, c.melee ? R"("meleeAttack": true)" : "");
  Enemy& enemy = EnemyOf(go);
  AICharacterControl& ai = AiOf(go);
  EXPECT_FALSE(ai.wondering) << "it never wanders";
  t.Frames(1);
  EXPECT_FLOAT_EQ(MissionOf(go).distance, c.distance);
  if (!c.sent) {
    EXPECT_EQ(ai.AgentSpeed(), 0) << "held at its post";
    EXPECT_NE(enemy.agent->stoppingDistance, 14);
    return;
  }
  EXPECT_EQ(enemy.agent->stoppingDistance, c.melee ? 1.4f : 14.0f);
  EXPECT_EQ(ai.AgentSpeed(), c.melee ? 1.6f : 1.5f);
}

INSTANTIATE_TEST_SUITE_P(Distances, GuardPost,
                         ::testing::Values(PostCase{40.0f, false, false}, PostCase{39.9f, false, true},
                                           PostCase{39.9f, true, true}, PostCase{40.0f, true, false}));

TEST_F(MissionEnemyTest, AttacksWithItsOwnDamageAndGivesUpBeyondItsOwnChasingDistance) {
  GameObject* go = Guard({0, 0, 10}, R"("damageAmount": 7)");
  Enemy& enemy = EnemyOf(go);
  EXPECT_EQ(enemy.damageAmount, 7);
  EXPECT_EQ(enemy.chasingDistance, 60);
  enemy.DamagePlayer();
  EXPECT_EQ(DamageTaken(), 7);

  t.Frames(1);  // in range: shooting
  ASSERT_TRUE(enemy.shootCoroutineRunning);
  PlacePlayer({0, 0, 69});  // 59 m from the guard
  Mark();
  RunUntil(1.1);
  EXPECT_TRUE(enemy.playerAlive) << "59 m is within its 60";
  PlacePlayer({0, 0, 71});
  RunUntil(2.1);
  EXPECT_FALSE(enemy.playerAlive) << "61 m is beyond its 60 (the default would be 100)";
  EXPECT_TRUE(AiOf(go).wondering);
}

TEST_F(MissionEnemyTest, ItsDeathCountsForTheStoryOnlyWhenItShould) {
  Enemy& counting = EnemyOf(Guard({60, 0, 0}));
  Enemy& extra = EnemyOf(Guard({-60, 0, 0}, R"("addMissionProgress": false)"));
  extra.TakeDamage(100);
  EXPECT_TRUE(extra.isDead);
  EXPECT_EQ(Story().progress, 0);
  EXPECT_EQ(Counters().policeKilled, 1) << "it dies like any enemy";
  counting.TakeDamage(100);
  counting.TakeDamage(100);
  EXPECT_EQ(Story().progress, 1);
}

TEST_F(MissionEnemyTest, StartingBeforeItsEnemyAndAIChangesNothing) {
  GameObject* go = GuardListedFirst({0, 0, 30});
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
  EXPECT_EQ(EnemyOf(go).chasingDistance, 60);
  EXPECT_FALSE(AiOf(go).wondering);
  t.Frames(1);
  EXPECT_EQ(EnemyOf(go).agent->stoppingDistance, 14) << "sent after the player at 30 m";
}

}  // namespace
}  // namespace enemy_test
