// Enemy characters against the player: when they start attacking, the distance-weighted roll,
// the chase limit, the line of sight and the damage of a landed hit, giving up, police on
// sight by the star level, and the two attack routines side by side. No navigation mesh is
// laid, so the enemies stay where they are put and every distance is exact.

#include <ostream>

#include "tests/combat/EnemyFixture.h"

namespace enemy_test {
namespace {

class EnemyAttack : public EnemyWorld {
 protected:
  /// A police officer at the origin looking away from the player, who stands `d` m along +z.
  GameObject* Officer(float d) {
    GameObject* go = Spawn("police", {}, 180);
    PlacePlayer({0, 0, d});
    t.Frames(1);  // the physics world sees the player there
    return go;
  }
};

// ---- When the attack starts

struct RangeCase {
  bool melee;
  float distance;
  bool attacks;
};
std::ostream& operator<<(std::ostream& o, const RangeCase& c) { return o << (c.melee ? "melee " : "shooter ") << c.distance; }

class AttackRange : public EnemyAttack, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(AttackRange, ATargetAttacksWithinItsStoppingDistanceLessATenth) {
  const RangeCase& c = GetParam();
  GameObject* go = Officer(c.distance);
  Enemy& enemy = EnemyOf(go);
  if (c.melee)
    enemy.TakeMeleeDamage(1);
  else
    enemy.TakeDamage(1);
  t.Frames(1);
  const char* trigger = c.melee ? "Melee" : "PistolShoot";
  EXPECT_EQ(c.melee ? enemy.meleeCoroutineRunning : enemy.shootCoroutineRunning, c.attacks);
  EXPECT_EQ(AnimOf(go).TriggerCount(trigger), c.attacks ? 1 : 0);
  EXPECT_EQ(Vec3::Dot(go->transform().Forward(), Vec3::Forward()) > 0.999f, c.attacks) << "faces the player only then";
}

INSTANTIATE_TEST_SUITE_P(Distances, AttackRange,
                         ::testing::Values(RangeCase{false, 13.9f, true}, RangeCase{false, 14.0f, false},
                                           RangeCase{true, 1.3f, true}, RangeCase{true, 1.4f, false}));

// ---- The roll

struct ChanceCase {
  float distance;
  double chance;
};
std::ostream& operator<<(std::ostream& o, const ChanceCase& c) { return o << c.distance << " m"; }

class HitChance : public EnemyAttack, public ::testing::WithParamInterface<ChanceCase> {};

TEST_P(HitChance, ShotsLandByDistance) {
  const ChanceCase& c = GetParam();
  // 25 shooters on a circle around the player, 40 rounds each: 1000 rolls in a clear line.
  constexpr int kShooters = 25;
  for (int i = 0; i < kShooters; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kShooters;
    Enemy& e = EnemyOf(Spawn("police", {c.distance * std::cos(a), 0, c.distance * std::sin(a)}));
    e.damageAmount = 1;
    e.agent->stoppingDistance = 50;  // so the untargeted officer shoots from here
  }
  Mark();
  RunUntil(40.5);
  const int rolls = kShooters * 40;
  // Four standard deviations of the binomial count.
  const double tolerance = 4 * std::sqrt(rolls * c.chance * (1 - c.chance));
  EXPECT_NEAR(DamageTaken(), rolls * c.chance, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Distances, HitChance, ::testing::Values(ChanceCase{18, 0.8}, ChanceCase{36, 0.4}));

// ---- The chase limit

TEST_F(EnemyAttack, AtExactlyTheChasingDistanceThereIsNeitherARollNorAGiveUp) {
  GameObject* go = Officer(100);
  Enemy& enemy = EnemyOf(go);
  enemy.TakeDamage(1);
  enemy.agent->stoppingDistance = 150;
  Mark();
  RunUntil(3.5);
  EXPECT_EQ(AnimOf(go).TriggerCount("PistolShoot"), 4);
  EXPECT_EQ(DamageTaken(), 0) << "no roll at 100 m";
  EXPECT_FALSE(enemy.IsInvoking("DamagePlayer"));
  EXPECT_FALSE(AiOf(go).wondering);
  EXPECT_TRUE(enemy.playerAlive);
}

TEST_F(EnemyAttack, BeyondTheChasingDistanceTheShooterGivesUpForGood) {
  GameObject* go = Officer(100.5f);
  Enemy& enemy = EnemyOf(go);
  AICharacterControl& ai = AiOf(go);
  enemy.TakeDamage(1);
  enemy.agent->stoppingDistance = 150;
  t.Frames(1);
  EXPECT_EQ(AnimOf(go).TriggerCount("PistolShoot"), 1);
  EXPECT_TRUE(ai.wondering);
  EXPECT_FALSE(enemy.playerAlive);
  EXPECT_EQ(enemy.character->moveSpeedMultiplier, 0.8f);
  EXPECT_FLOAT_EQ(ai.AgentSpeed(), 1.5f / 1.5f);
  EXPECT_EQ(AnimOf(go).TriggerCount("StopMelee"), 1);
  EXPECT_TRUE(enemy.shootCoroutineRunning) << "left set: the routine never starts again";

  // The player comes back: no more shots, no facing, no new targeting from later shots.
  PlacePlayer({0, 0, 5});
  const Quat facing = go->transform().GetRotation();
  enemy.TakeDamage(1);
  Mark();
  RunUntil(3);
  EXPECT_EQ(AnimOf(go).TriggerCount("PistolShoot"), 1);
  EXPECT_LT(Quat::Angle(go->transform().GetRotation(), facing), 0.01f);
  EXPECT_TRUE(ai.wondering);

  // A melee hit can still start the melee routine, which was not running when it gave up.
  enemy.TakeMeleeDamage(1);
  t.Frames(1);
  EXPECT_TRUE(enemy.meleeCoroutineRunning);
  EXPECT_EQ(AnimOf(go).TriggerCount("Melee"), 1) << "rolled from 5 m: it kept the shooter's 150 m";
}

// ---- A landed hit

TEST_F(EnemyAttack, ABlockedLineOfSightSavesThePlayer) {
  Enemy& enemy = EnemyOf(Officer(10));
  GameObject* wall = Wall({0, 1, 5}, {4, 4, 0.5f});
  t.Frames(1);
  enemy.DamagePlayer();
  EXPECT_EQ(DamageTaken(), 0);
  t.world().Destroy(wall);
  t.Frames(1);
  enemy.DamagePlayer();
  EXPECT_EQ(DamageTaken(), 20);
  // Other enemies' bodies (layer 14) do not block it: the shooter's own layer is left out.
  Spawn("mafia", {0, 0, 5});
  enemy.DamagePlayer();
  EXPECT_EQ(DamageTaken(), 40);
}

TEST_F(EnemyAttack, AScheduledHitLandsEvenAfterTheEnemyDied) {
  Enemy& enemy = EnemyOf(Officer(10));
  enemy.Invoke("DamagePlayer", 0.5f);
  enemy.TakeDamage(100);
  ASSERT_TRUE(enemy.isDead);
  Mark();
  RunUntil(0.55);
  EXPECT_EQ(DamageTaken(), 20);
}

// Leaving for the menu destroys the player a second before the menu loads: attacks under way
// (a shooter's rounds, a fighter's punches, a hit scheduled to land) and a newly spotted target
// end quietly instead of failing every round.
TEST_F(EnemyAttack, AttacksUnderWayEndQuietlyWhenThePlayerIsGone) {
  Enemy& shooter = EnemyOf(Officer(10));
  Enemy& fighter = EnemyOf(Spawn("mafia", {0, 0, 9.5f}));
  t.Frames(1);
  shooter.TakeDamage(1);
  fighter.TakeMeleeDamage(1);
  fighter.agent->stoppingDistance = 5;  // it punches from where it stands
  t.Frames(1);
  ASSERT_TRUE(shooter.shootCoroutineRunning);
  ASSERT_TRUE(fighter.meleeCoroutineRunning);
  shooter.Invoke("DamagePlayer", 0.5f);
  t.world().Destroy(&Player().gameObject());
  t.Frames(1);
  Enemy& newcomer = EnemyOf(Spawn("police", {3, 0, 3}));
  t.Frames(1);
  newcomer.SetShootingTarget();
  Mark();
  RunUntil(3);
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u) << t.log().Messages(LogLevel::Error).front();
  EXPECT_FALSE(shooter.shootCoroutineRunning);
  EXPECT_FALSE(fighter.meleeCoroutineRunning);
  EXPECT_TRUE(AiOf(&newcomer.gameObject()).wondering);
}

struct VehicleCase {
  int damageAmount;
  bool inVehicle;
  int dealt;
};
std::ostream& operator<<(std::ostream& o, const VehicleCase& c) {
  return o << c.damageAmount << (c.inVehicle ? " in a vehicle" : " on foot");
}

class HitDamage : public EnemyAttack, public ::testing::WithParamInterface<VehicleCase> {};

TEST_P(HitDamage, AVehicleDividesTheDamageBy12) {
  const VehicleCase& c = GetParam();
  Enemy& enemy = EnemyOf(Officer(10));
  enemy.damageAmount = c.damageAmount;
  // The flag alone (not SetInVehicle, which also switches the player's colliders off), so
  // the line to the player stays clear.
  Player().inVehicle = c.inVehicle;
  enemy.DamagePlayer();
  EXPECT_EQ(DamageTaken(), c.dealt);
  EXPECT_EQ(enemy.damage.sender.Get(), &enemy.transform());
}

INSTANTIATE_TEST_SUITE_P(Damage, HitDamage,
                         ::testing::Values(VehicleCase{20, false, 20}, VehicleCase{20, true, 1}, VehicleCase{11, true, 0}));

TEST_F(EnemyAttack, AFatalHitReportsTheDeathAndTheEnemyGivesUp) {
  GameObject* go = Officer(10);
  Enemy& enemy = EnemyOf(go);
  enemy.TakeDamage(1);
  Health().currentHealth = 15;
  enemy.DamagePlayer();
  EXPECT_TRUE(Health().IsDead());
  EXPECT_TRUE(t.world().Find("Wasted")) << "the death screen is up";
  EXPECT_TRUE(AiOf(go).wondering);
  EXPECT_FALSE(enemy.playerAlive);
}

// ---- Police on sight

struct StarsCase {
  const char* templateName;
  int stars;
  int least, most;  // hostile out of 60
};
std::ostream& operator<<(std::ostream& o, const StarsCase& c) { return o << c.templateName << " at " << c.stars << " stars"; }

class OnSight : public EnemyAttack, public ::testing::WithParamInterface<StarsCase> {};

TEST_P(OnSight, PoliceAttackOnSightWithAChanceOfStarsInSix) {
  const StarsCase& c = GetParam();
  Gm().stars = c.stars;
  int hostile = 0;
  for (int i = 0; i < 60; ++i) {
    GameObject* go = Spawn(c.templateName, {50, 0, 0});
    const Enemy& e = EnemyOf(go);
    const bool targeted = !AiOf(go).wondering;
    EXPECT_EQ(targeted, e.agent->stoppingDistance == 14);
    EXPECT_FALSE(e.doOnce);
    hostile += targeted;
    t.world().Destroy(go);
  }
  EXPECT_GE(hostile, c.least);
  EXPECT_LE(hostile, c.most);
}

// Three stars: 30 of 60 expected, within four standard deviations (3.9 each).
INSTANTIATE_TEST_SUITE_P(Stars, OnSight,
                         ::testing::Values(StarsCase{"police", 0, 0, 0}, StarsCase{"police", 6, 60, 60},
                                           StarsCase{"police", 3, 15, 45}, StarsCase{"mafia", 6, 0, 0}));

// ---- Both routines

TEST_F(EnemyAttack, AShooterPunchedSwitchesToMeleeFromItsRangeWhileItsShotsRunOut) {
  GameObject* go = Officer(10);
  Enemy& enemy = EnemyOf(go);
  enemy.TakeDamage(1);
  t.Frames(1);
  ASSERT_TRUE(enemy.shootCoroutineRunning);
  enemy.TakeMeleeDamage(1);
  EXPECT_EQ(enemy.agent->stoppingDistance, 14) << "no re-targeting";
  Mark();
  RunUntil(41);
  Animator& anim = AnimOf(go);
  EXPECT_EQ(anim.TriggerCount("PistolShoot"), 40) << "the shooting routine finishes its 40 rounds";
  EXPECT_FALSE(enemy.shootCoroutineRunning);
  EXPECT_GE(anim.TriggerCount("Melee"), 41) << "strikes rolled from 10 m, the melee routine restarting";
  EXPECT_EQ(PlaysOf("pistol_shot"), 40);
  EXPECT_EQ(enemy.muzzleFlash->PlayCount(), 40);
  EXPECT_EQ(PlaysOf("punch"), 1 + anim.TriggerCount("Melee") - (enemy.IsInvoking("MeleeEffects") ? 1 : 0));
  EXPECT_GT(DamageTaken(), 0);
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
}

TEST_F(EnemyAttack, StopAtackLeavesTheRunningFlagsSet) {
  GameObject* go = Officer(10);
  Enemy& enemy = EnemyOf(go);
  enemy.TakeDamage(1);
  t.Frames(1);
  enemy.TakeMeleeDamage(1);
  t.Frames(1);
  ASSERT_TRUE(enemy.shootCoroutineRunning && enemy.meleeCoroutineRunning);
  enemy.StopAtack();
  EXPECT_TRUE(enemy.shootCoroutineRunning);
  EXPECT_TRUE(enemy.meleeCoroutineRunning);
  EXPECT_TRUE(enemy.doOnce);
  Animator& anim = AnimOf(go);
  const int shots = anim.TriggerCount("PistolShoot"), strikes = anim.TriggerCount("Melee");
  Mark();
  RunUntil(3);
  EXPECT_EQ(anim.TriggerCount("PistolShoot"), shots);
  EXPECT_EQ(anim.TriggerCount("Melee"), strikes);
}

}  // namespace
}  // namespace enemy_test
