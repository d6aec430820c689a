// The tornado's damage: cast with the skill onto the ground beside the game's police officer,
// every collider tagged "Human" of an enemy that the tornado's volume takes in deals 110 as a
// firearm hit; other colliders and bodies without an Enemy take nothing.

#include "combat/Tornado.h"
#include "combat/TornadoSkill.h"
#include "platform/input/Input.h"
#include "tests/combat/EnemyFixture.h"

namespace enemy_test {
namespace {

/// Where the skill's camera looks straight down at the ground.
constexpr Vec3 kGroundTarget{0, 0, 20};

class TornadoDamage : public EnemyWorld {
 protected:
  TornadoDamage() {
    Wall({0, -0.5f, 0}, {200, 1, 200});  // the ground
    t.LoadJson(R"({"objects": [
      {"name": "Aim", "position": [0, 30, 20], "rotation": [90, 0, 0], "components": [{"type": "Camera"}]},
      {"name": "Skill", "components": [{"type": "TornadoSkill", "cam": "Aim", "tornadoPrefab": "templates/tornado.json"}]}
    ]})");
    t.Frames(1);
  }
  /// A police officer standing 1.5 m beside the aim point, inside the tornado's volume.
  Enemy& Officer(float health) {
    Enemy& e = EnemyOf(Spawn("police", kGroundTarget + Vec3{1.5f, 0, 0}));
    e.currentHealth = health;
    return e;
  }
  /// One more collider on the enemy's armature, `tag`ged, at height y.
  void Part(Enemy& e, const std::string& tag, float y) {
    GameObject* part = t.Object("Part" + tag);
    part->tag = tag;
    part->SetLayer(kEnemyBodyLayer);
    part->transform().SetParent(e.transform().Find("Armature"), false);
    part->transform().SetLocalPosition({0, y, 0});
    part->AddComponent<BoxCollider>()->size = {0.3f, 0.3f, 0.3f};
  }
  void Cast() {
    t.PressKey(KeyCode::T);
    t.Frames(3);
    ASSERT_EQ(CountNamed("Tornado"), 1);
  }
  std::vector<std::string> Errors() { return t.log().Messages(LogLevel::Error); }
};

TEST_F(TornadoDamage, EveryHumanColliderOfAnEnemyDeals110) {
  Enemy& officer = Officer(1000);
  Part(officer, "Human", 1.65f);  // head; the template's torso is the second
  Part(officer, "Human", 0.5f);   // legs
  Part(officer, "Untagged", 1.0f);
  Spawn("pedestrian", kGroundTarget - Vec3{1.5f, 0, 0});  // "Human" without an Enemy
  Cast();
  EXPECT_FLOAT_EQ(officer.currentHealth, 1000 - 3 * 110);
  EXPECT_FALSE(officer.isDead);
  t.Frames(10);  // staying inside deals nothing more
  EXPECT_FLOAT_EQ(officer.currentHealth, 1000 - 3 * 110);
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(TornadoDamage, KillsAtTheDefaultHealthAndASurvivorTurnsOnThePlayerWithItsPistol) {
  struct Case {
    float health;
    bool dies;
  };
  for (Case c : {Case{100, true}, Case{200, false}}) {
    SCOPED_TRACE(c.health);
    Enemy& officer = Officer(c.health);
    officer.meleeAttack = true;  // as after a punch
    officer.firearmAttack = false;
    ASSERT_TRUE(AiOf(&officer.gameObject()).wondering);
    Cast();
    EXPECT_FLOAT_EQ(officer.currentHealth, c.health - 110);
    EXPECT_EQ(officer.isDead, c.dies);
    EXPECT_TRUE(officer.firearmAttack);
    EXPECT_FALSE(officer.meleeAttack);
    EXPECT_TRUE(officer.doOnce);
    EXPECT_FALSE(AiOf(&officer.gameObject()).wondering);
    // Clear the scene for the next case once the skill has rested.
    t.world().Destroy(&officer.gameObject());
    t.Seconds(5.5);
  }
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

}  // namespace
}  // namespace enemy_test
