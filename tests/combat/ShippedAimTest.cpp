// The player's aim where it meets the shipped game scene: a red crosshair means a shot fired
// now lands on the enemy under it, a foe against the chest can be shot, and a melee foe lands
// at most one strike a second.

#include <gtest/gtest.h>

#include <string>

#include "combat/CrosshairColor.h"
#include "combat/Enemy.h"
#include "platform/character/PlayerAttack.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/character/WeaponInventory.h"
#include "platform/input/Input.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/physics/Camera.h"
#include "tests/app/SessionFixture.h"

namespace {

class ShippedAim : public ::testing::Test {
 protected:
  ShippedAim() {
    Random::SetSeed(11);
    t.world().SetAssetsFolder(session_test::kAssets.string());
    Http::SetClient(&http);
    t.world().LoadObjectsFromFile("scenes/Game.json");
    t.Frames(2);
  }
  ~ShippedAim() override {
    if (Http::Client() == &http) Http::SetClient(nullptr);
  }

  PlayerCharacter& Player() { return *PlayerCharacter::Instance(); }
  PlayerAttack& Attack() { return *Player().gameObject().GetComponent<PlayerAttack>(); }
  void Hold(int item) {
    t.Frames(300);  // past the first launch's introduction, which shows another camera
    Player().gameObject().GetComponent<WeaponInventory>()->Equip(item, 0, true);
    t.Frames(30);  // past the swap
  }
  bool CrosshairRed() {
    const CrosshairColor& c = *CrosshairColor::instance.Get();
    return !c.crosshairs.empty() && c.crosshairs.front()->color.g < 0.5f;
  }
  GameObject* Spawn(const std::string& templateName, Vec3 at) {
    GameObject* go = t.world().Instantiate(t.world().GetTemplate("templates/" + templateName + ".json"), at, Quat::Identity());
    t.Frames(1);
    return go;
  }

  GameTestWorld t{session_test::SessionSystems(11)};
  session_test::SameFrameHttp http;
};

// ---- A red crosshair is a hit

struct AimCase {
  const char* what;
  int item;        // inventory index held
  float distance;  // of the enemy beyond the player, under the centre ray
  bool quickClick = false;  // the fire key goes down and up within one frame (a slow window)
};
void PrintTo(const AimCase& c, std::ostream* os) { *os << c.what; }

class RedMeansHit : public ShippedAim, public ::testing::WithParamInterface<AimCase> {};

TEST_P(RedMeansHit, AFiredShotDamagesTheEnemyUnderARedCrosshair) {
  const AimCase& c = GetParam();
  Hold(c.item);
  // Where the centre ray passes c.distance beyond the player, on the ground under it.
  const Ray aim = Camera::Main()->ViewportPointToRay({0.5f, 0.5f, 0});
  const Vec3 along = aim.direction.Normalized();
  const float toPlayer = Vec3::Dot(Player().GetPosition() - aim.origin, along);
  Vec3 at = aim.GetPoint(toPlayer + c.distance);
  at.y = Player().GetPosition().y;
  GameObject& body = *Spawn("police", at);
  body.GetComponent<NavMeshAgent>()->SetEnabled(false);  // it stands where it was put
  Enemy& enemy = *body.GetComponent<Enemy>();
  const float before = enemy.currentHealth;
  t.Frames(3);
  ASSERT_TRUE(CrosshairRed()) << "the crosshair is not red on the enemy";
  if (c.quickClick) {
    const long long next = t.world().FrameCount();
    t.input().KeyDown(next, KeyCode::LeftControl).KeyUp(next, KeyCode::LeftControl);
  } else {
    t.PressKey(KeyCode::LeftControl, 1);
  }
  t.Frames(3);
  EXPECT_LT(enemy.currentHealth, before) << "a shot under a red crosshair did no damage";
}

INSTANTIATE_TEST_SUITE_P(Aims, RedMeansHit,
                         ::testing::Values(AimCase{"pistol_at_10m", 0, 10}, AimCase{"rifle_at_20m", 1, 20},
                                           AimCase{"pistol_at_3m", 0, 3}, AimCase{"rifle_at_1_5m", 1, 1.5f}, AimCase{"pistol_at_0_8m", 0, 0.8f},
                                           AimCase{"pistol_quick_click_at_10m", 0, 10, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- A foe against the chest can be shot

struct PointBlankCase {
  const char* what;
  int item;
  float ahead;  // metres from the player's feet to the enemy's, along the player's heading
  float side;   // metres to the player's right
};
void PrintTo(const PointBlankCase& c, std::ostream* os) { *os << c.what; }

class PointBlank : public ShippedAim, public ::testing::WithParamInterface<PointBlankCase> {};

TEST_P(PointBlank, AnEnemyWithinReachTakesTheShot) {
  const PointBlankCase& c = GetParam();
  Hold(c.item);
  t.Frames(30);  // the camera settles behind the shoulder
  const Transform& body = Player().transform();
  Vec3 ahead = body.Forward();
  ahead.y = 0;
  ahead = ahead.Normalized();
  const Vec3 right = Vec3::Cross(Vec3::Up(), ahead).Normalized();
  Enemy& enemy = *Spawn("police", Player().GetPosition() + ahead * c.ahead + right * c.side)->GetComponent<Enemy>();
  enemy.gameObject().GetComponent<NavMeshAgent>()->SetEnabled(false);  // it stays where it stands
  const float before = enemy.currentHealth;
  t.Frames(2);
  ASSERT_TRUE(Attack().Attack());
  EXPECT_LT(enemy.currentHealth, before) << "an enemy " << c.ahead << " m ahead was not hit";
}

INSTANTIATE_TEST_SUITE_P(Reach, PointBlank,
                         ::testing::Values(PointBlankCase{"pistol_against_the_chest", 0, 0.7f, 0},
                                           PointBlankCase{"rifle_against_the_chest", 1, 0.7f, 0},
                                           PointBlankCase{"pistol_at_arms_length", 0, 1.0f, 0.2f},
                                           PointBlankCase{"pistol_two_steps_off", 0, 2.0f, 0.3f}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- A melee foe strikes at most once a second

TEST_F(ShippedAim, AMeleeEnemyLandsAtMostOneStrikeASecond) {
  const Transform& body = Player().transform();
  Vec3 ahead = body.Forward();
  ahead.y = 0;
  ahead = ahead.Normalized();
  Enemy& enemy = *Spawn("mafia", Player().GetPosition() + ahead * 1.0f)->GetComponent<Enemy>();
  enemy.TakeMeleeDamage(1);  // punched: it strikes back
  PlayerHealth& health = *Player().gameObject().GetComponent<PlayerHealth>();
  health.maxHealth = health.currentHealth = 100000;  // lives through the count
  const int before = health.hitsTaken;
  const double seconds = 12;
  const double end = t.world().GameTime() + seconds;
  while (t.world().GameTime() < end) t.Frames(1);
  const int strikes = health.hitsTaken - before;
  EXPECT_GT(strikes, 0) << "the enemy never struck";
  EXPECT_LE(strikes, static_cast<int>(seconds) + 1) << strikes << " strikes in " << seconds << " s";
}

}  // namespace
