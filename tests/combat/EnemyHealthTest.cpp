// Enemies losing health: the lethal hit at exactly 0, the fire stage of vehicles, the first
// hit's targeting, the attack kind the last hit chooses, how the player's hits reach an enemy,
// a character's death (counters, population, star score, loot, silence, removal) and a
// vehicle's explosion (counters, wreck, blast on the player, mission cars), all on the game's
// own templates.

#include <map>
#include <ostream>

#include "missions/MissionCar.h"
#include "tests/combat/EnemyFixture.h"

namespace enemy_test {
namespace {

/// One of the player's attacks as the character kit hands it over.
class FakeAttacker final : public Attacker {
 public:
  // Keeps a reference to the transform, so the object that owns it must outlive the fake. The flag
  // is what makes a delivered hit a firearm one (true) or a melee one (false).
  FakeAttacker(Transform& at, bool armed) : at_(at), armed_(armed) {}
  bool IsArmed() const override { return armed_; }
  Transform& GetTransform() const override { return at_; }

 private:
  Transform& at_;
  bool armed_;
};

// An alias under its own name, so the plain tests get a suite of their own and the parameterised
// fixtures below only add their parameter type to it.
class EnemyHealth : public EnemyWorld {};

// ---- The lethal hit

struct LethalCase {
  const char* templateName;
  // Damage of the single hit, chosen against a starting health of 100: 100 leaves exactly 0, 99.9
  // leaves 0.1.
  float hit;
  bool ends;
};
// GoogleTest prints a failing case through this operator; without it the report shows the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& o, const LethalCase& c) { return o << c.templateName << " hit " << c.hit; }

class LethalHit : public EnemyHealth, public ::testing::WithParamInterface<LethalCase> {};

TEST_P(LethalHit, HealthAtExactlyZeroKillsOrExplodes) {
  const LethalCase& c = GetParam();
  // The name is wrapped in a std::string so that == compares text, not pointers. Vehicles are
  // spawned as traffic because an explosion takes them back out of the population's count and
  // list.
  GameObject* go = std::string(c.templateName) == "police" ? Spawn(c.templateName, {30, 0, 0}) : SpawnTraffic(c.templateName, {30, 0, 0});
  Enemy& enemy = EnemyOf(go);
  // The hits in the table only mean "exactly zero" and "just above" if the template starts at 100.
  ASSERT_EQ(enemy.currentHealth, 100);
  enemy.TakeDamage(c.hit);
  EXPECT_EQ(enemy.isDead, c.ends);
  // The two kinds end differently: a vehicle leaves an explosion effect, a character gets its
  // death animation trigger. The surviving cases expect a count of 0 from the same check.
  if (enemy.enemyType == EnemyType::Vehicle)
    EXPECT_EQ(CountNamed("Explosion"), c.ends ? 1 : 0);
  else
    EXPECT_EQ(AnimOf(go).TriggerCount("Die"), c.ends ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Hits, LethalHit,
                         ::testing::Values(LethalCase{"police", 100, true}, LethalCase{"police", 99.9f, false},
                                           LethalCase{"police_car", 100, true}, LethalCase{"police_car", 99.9f, false}));

// ---- Fire

TEST_F(EnemyHealth, AVehicleCatchesFireBelow130AndCarriesOneSmokeEffect) {
  Enemy& sturdy = EnemyOf(SpawnTraffic("traffic_car", {30, 0, 0}));
  // Raised above the template's health so that the threshold can be met exactly: 230 - 100 = 130.
  sturdy.currentHealth = 230;
  sturdy.TakeDamage(100);
  EXPECT_FALSE(sturdy.onFire) << "exactly 130 does not burn";
  EXPECT_EQ(CountNamed("VehicleSmoke"), 0);

  sturdy.TakeDamage(0.1f);
  ASSERT_TRUE(sturdy.onFire) << "129.9 burns";
  ASSERT_TRUE(sturdy.vehicleSmoke);
  // As a child at zero offset the smoke moves with the car.
  EXPECT_EQ(sturdy.vehicleSmoke->transform().Parent(), &sturdy.transform());
  EXPECT_LT(Vec3::Distance(sturdy.vehicleSmoke->transform().GetPosition(), sturdy.transform().GetPosition()), 1e-4f);
  sturdy.TakeDamage(10);
  EXPECT_EQ(CountNamed("VehicleSmoke"), 1) << "a second hit below 130 adds no smoke";

  // A second car starts at 100, already under 130, so a hit of 1 (leaving 99) is enough. Its smoke
  // brings the world's total to two, one for each car.
  Enemy& plain = EnemyOf(SpawnTraffic("traffic_car", {-30, 0, 0}));
  plain.TakeDamage(1);
  EXPECT_TRUE(plain.onFire) << "at the default health the first surviving hit burns";
  EXPECT_EQ(CountNamed("VehicleSmoke"), 2);
}

// ---- Targeting and the attack kind

TEST_F(EnemyHealth, TheFirstHitTurnsACharacterAgainstThePlayerOnceAndAVehicleNever) {
  GameObject* go = Spawn("police", {30, 0, 0});
  Enemy& enemy = EnemyOf(go);
  AICharacterControl& ai = AiOf(go);
  // The switch to false further down proves nothing unless the character starts out wandering.
  ASSERT_TRUE(ai.wondering);
  enemy.TakeDamage(10);
  EXPECT_TRUE(enemy.doOnce);
  EXPECT_FALSE(ai.wondering);
  EXPECT_EQ(enemy.agent->stoppingDistance, 14);
  // The agent speed and the locomotion multiplier are separate values: 1.5 reads back as set,
  // without the 1.3 mixed in.
  EXPECT_EQ(ai.AgentSpeed(), 1.5f);
  EXPECT_EQ(enemy.character->moveSpeedMultiplier, 1.3f);

  // Undo the targeting by hand: a later hit must not do it again.
  enemy.agent->stoppingDistance = 3;
  // Both hand-set values differ from what targeting leaves (14 and false), so a repeat by either
  // kind of hit would show.
  ai.wondering = true;
  enemy.TakeDamage(10);
  enemy.TakeMeleeDamage(10);
  EXPECT_EQ(enemy.agent->stoppingDistance, 3);
  EXPECT_TRUE(ai.wondering);

  Enemy& car = EnemyOf(SpawnTraffic("police_car", {-30, 0, 0}));
  car.TakeDamage(10);
  // The flag is set for a vehicle as well, so the first hit is spent there too; only the
  // pedestrian part is left out.
  EXPECT_TRUE(car.doOnce);
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u) << "a vehicle has no pedestrian parts to target with";
}

struct KindCase {
  const char* what;
  // True is a TakeMeleeDamage call, false a TakeDamage call; an empty list checks the state right
  // after spawning.
  std::vector<bool> meleeHits;  // in order
  bool melee, firearm;
};
std::ostream& operator<<(std::ostream& o, const KindCase& c) { return o << c.what; }

class AttackKind : public EnemyHealth, public ::testing::WithParamInterface<KindCase> {};

TEST_P(AttackKind, TheLastHitChoosesTheAttack) {
  const KindCase& c = GetParam();
  // At 5 a hit, two hits leave 90 of the 100 health, so death plays no part in the result.
  Enemy& enemy = EnemyOf(Spawn("police", {30, 0, 0}));
  int punches = 0;
  for (bool melee : c.meleeHits) {
    if (melee)
      enemy.TakeMeleeDamage(5), ++punches;
    else
      enemy.TakeDamage(5);
  }
  EXPECT_EQ(enemy.meleeAttack, c.melee);
  EXPECT_EQ(enemy.firearmAttack, c.firearm);
  EXPECT_EQ(PlaysOf("punch"), punches) << "every melee hit is heard";
}

// The first case pins the default, a firearm attack. The other two end on opposite kinds, so
// neither the default nor the first hit could explain both results.
INSTANTIATE_TEST_SUITE_P(Sequences, AttackKind,
                         ::testing::Values(KindCase{"no hit yet", {}, false, true},
                                           KindCase{"melee then firearm", {true, false}, false, true},
                                           KindCase{"firearm then melee", {false, true}, true, false}));

// ---- How hits arrive

TEST_F(EnemyHealth, ThePlayersHitsReachTheEnemyAsFirearmMeleeOrBlast) {
  GameObject* go = Spawn("police", {30, 0, 0});
  Enemy& enemy = EnemyOf(go);
  auto* receiver = go->GetComponent<BodyHitReceiver>();
  // Set on the receiver, not on the hit: the shot below goes in with reaction 0 and comes back
  // with 7, because Deliver writes into the DamageInfo it is given.
  receiver->overrideReaction = true;
  receiver->reactionId = 7;
  const Collider& capsule = *enemy.col;
  FakeAttacker gun(Player().transform(), true), fists(Player().transform(), false);

  DamageInfo shot{30, {}, 0};
  ASSERT_TRUE(HitReceiver::Deliver(capsule, shot, &gun));
  EXPECT_EQ(shot.reactionId, 7) << "the kit's reaction override still applies";
  EXPECT_EQ(enemy.currentHealth, 70);
  EXPECT_TRUE(enemy.firearmAttack);

  DamageInfo punch{20, {}, 0};
  HitReceiver::Deliver(capsule, punch, &fists);
  // Health is a running total through this test: 100 - 30 = 70, then 70 - 20 = 50, and the blast
  // of 15 leaves 35.
  EXPECT_EQ(enemy.currentHealth, 50);
  EXPECT_TRUE(enemy.meleeAttack);
  EXPECT_EQ(PlaysOf("punch"), 1);

  // A blast has no attacker to ask: it is a firearm-like hit.
  EXPECT_EQ(HitReceiver::DeliverBlast(go->transform().GetPosition(), 3, 15), 1);
  EXPECT_EQ(enemy.currentHealth, 35);
  EXPECT_TRUE(enemy.firearmAttack);
  EXPECT_FALSE(enemy.meleeAttack);
  EXPECT_EQ(PlaysOf("punch"), 1);

  // Without an Enemy the receiver feeds the explodable prop on its object.
  GameObject* barrel = t.Object("Barrel");
  barrel->transform().SetPosition({-30, 0, 0});
  // Kinematic, so the barrel stays where it is put in a world without a floor.
  barrel->AddComponent<Rigidbody>()->isKinematic = true;
  auto* box = barrel->AddComponent<BoxCollider>();
  auto* prop = barrel->AddComponent<ExplodableObject>();
  barrel->AddComponent<BodyHitReceiver>();
  // One frame lets the components just added start before the hit arrives.
  t.Frames(1);
  DamageInfo onProp{40, {}, 0};
  HitReceiver::Deliver(*box, onProp, &gun);
  EXPECT_EQ(prop->currentHealth, 210);
}

// ---- Death of a character

struct KillCase {
  const char* templateName;
  // Written over the template's own type after spawning, so a case can pair a body with another
  // type. The last case uses this: a police body of type Null advances no kill counter, yet still
  // counts for the population and the star score.
  CharacterType type;
  int police, swat, mafia;
};
std::ostream& operator<<(std::ostream& o, const KillCase& c) { return o << c.templateName << " as " << static_cast<int>(c.type); }

class CharacterDeath : public EnemyHealth, public ::testing::WithParamInterface<KillCase> {};

TEST_P(CharacterDeath, AdvancesOneCounterThePopulationAndTheStarScoreOnce) {
  const KillCase& c = GetParam();
  // Spawned with a population slot, which the death gives back; the count of 5 set below must
  // therefore drop to 4.
  GameObject* go = SpawnTrafficHuman(c.templateName, {30, 0, 10}, 45);
  Enemy& enemy = EnemyOf(go);
  enemy.characterType = c.type;
  Population().currentHumans = 5;
  // Read from the template rather than assumed, so one hit brings each type to exactly 0.
  const float health = enemy.currentHealth;

  enemy.TakeDamage(health);
  Mark();
  EXPECT_EQ(Counters().policeKilled, c.police);
  EXPECT_EQ(Counters().swatKilled, c.swat);
  EXPECT_EQ(Counters().mafiaMembersKilled, c.mafia);
  EXPECT_EQ(Counters().carsExploded, 0);
  EXPECT_EQ(Population().currentHumans, 4);
  EXPECT_EQ(Gm().starScore, 1);
  EXPECT_EQ(Story().progress, 0) << "not a mission enemy";
  // The body goes down.
  EXPECT_EQ(AnimOf(go).TriggerCount("StopMelee"), 1);
  EXPECT_EQ(AnimOf(go).TriggerCount("Die"), 1);
  EXPECT_TRUE(enemy.rb->IsKinematic());
  EXPECT_FALSE(enemy.agent->enabled());
  EXPECT_FALSE(enemy.col->enabled());
  // Either clip may be drawn, so the sum is checked: one death sound, whichever it was.
  EXPECT_EQ(PlaysOf("pedestrian_death_1") + PlaysOf("pedestrian_death_2"), 1);

  // Hits after death lower the health and flash the icon, but nothing is counted again.
  enemy.TakeDamage(50);
  // Health is not clamped at zero: 0 - 50 = -50.
  EXPECT_EQ(enemy.currentHealth, -50);
  EXPECT_EQ(Population().currentHumans, 4);
  EXPECT_EQ(Gm().starScore, 1);
  EXPECT_EQ(Counters().policeKilled + Counters().swatKilled + Counters().mafiaMembersKilled, c.police + c.swat + c.mafia);

  // Silence once the first death clip (1.5 s) has played, loot at 2.5 s, gone at 12 s.
  auto* voice = go->GetComponent<AudioSource>();
  // Each deadline is checked 0.05 s before and after. The times count from the mark set at the
  // lethal hit and must rise, since RunUntil can only move the clock forward.
  RunUntil(1.45);
  EXPECT_TRUE(voice->enabled());
  RunUntil(1.55);
  EXPECT_FALSE(voice->enabled());
  RunUntil(2.45);
  EXPECT_EQ(CountNamed("CashPickup"), 0);
  RunUntil(2.55);
  ASSERT_EQ(CountNamed("CashPickup"), 1);
  const int cash = Named("CashPickup")[0]->GetComponent<PickableItem>()->cashAmount;
  EXPECT_GE(cash, 1);
  EXPECT_LE(cash, 99);
  // A Ref turns empty when its object is destroyed, whereas the raw pointer would dangle after the
  // removal.
  Ref<GameObject> body = go;
  RunUntil(11.95);
  EXPECT_TRUE(body);
  RunUntil(12.05);
  EXPECT_FALSE(body);
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, CharacterDeath,
                         ::testing::Values(KillCase{"police", CharacterType::Police, 1, 0, 0},
                                           KillCase{"swat", CharacterType::Swat, 0, 1, 0},
                                           KillCase{"mafia", CharacterType::Mafia, 0, 0, 1},
                                           KillCase{"police", CharacterType::Null, 0, 0, 0}));

TEST_F(EnemyHealth, LootFollowsItsTableOverManyDrops) {
  GameObject* go = Spawn("mafia", {20, 0, -10}, 30);
  Enemy& enemy = EnemyOf(go);
  const Vec3 at = go->transform().GetPosition();
  constexpr int kDrops = 2000;
  std::map<std::string, int> weapons;
  // The extremes start outside the expected 1 to 99, so a run that finds no money fails the checks
  // at the end.
  int cashDrops = 0, minCash = 1000, maxCash = -1;
  for (int i = 0; i < kDrops; ++i) {
    enemy.DropItem();
    for (GameObject* o : t.world().AllObjects()) {
      // No frame runs inside the loop, so pickups destroyed in earlier rounds may still be listed;
      // without this skip they would be counted again.
      if (o->IsDestroying()) continue;
      const PickableItem* item = o->GetComponent<PickableItem>();
      if (!item) continue;
      const Vec3 p = o->transform().GetPosition();
      if (o->name == "CashPickup") {
        ++cashDrops;
        minCash = std::min(minCash, item->cashAmount);
        maxCash = std::max(maxCash, item->cashAmount);
        EXPECT_LT(Vec3::Distance(p, at + Vec3{0, 0.4f, 0}), 1e-4f);
      } else {
        ++weapons[o->name];
        // The enemy stands at (20, 0, -10) with a yaw of 30, so the weapon belongs at about
        // (19.33, 0.4, -10). An offset turned with the body would land elsewhere and fail.
        EXPECT_LT(Vec3::Distance(p, at + Vec3{-1 / 1.5f, 0.4f, 0}), 1e-4f) << "toward world -x whatever the yaw";
      }
      EXPECT_LT(Quat::Angle(o->transform().GetRotation(), go->transform().GetRotation()), 0.01f);
      t.world().Destroy(o);
    }
  }
  EXPECT_EQ(cashDrops, kDrops) << "every drop carries money";
  EXPECT_EQ(minCash, 1);
  EXPECT_EQ(maxCash, 99);
  // Shares within 0.03 (over 4 standard deviations of 2000 draws for every share).
  const std::map<std::string, double> expected = {
      {"RiflePickup", 0.10}, {"RpgPickup", 0.10}, {"SniperPickup", 0.10}, {"PistolPickup", 0.45}};
  int withWeapon = 0;
  for (const auto& [name, share] : expected) {
    // Indexing the map adds a missing name with a count of 0. A weapon that never drops therefore
    // fails here, on its share, while the size check at the end catches only unexpected names.
    EXPECT_NEAR(weapons[name] / double(kDrops), share, 0.03) << name;
    withWeapon += weapons[name];
  }
  // The rest of the table: 1 - 3 × 0.10 - 0.45 = 0.25.
  EXPECT_NEAR((kDrops - withWeapon) / double(kDrops), 0.25, 0.03) << "no weapon";
  EXPECT_EQ(weapons.size(), expected.size()) << "nothing else is dropped";
}

TEST_F(EnemyHealth, ADropWithoutItsWeaponTemplateStillLeavesMoney) {
  Gm().pickupPistolPrefab = Gm().pickupRifflePrefab = Gm().pickupSniperPrefab = Gm().pickupRpgPrefab = nullptr;
  Enemy& enemy = EnemyOf(Spawn("police", {20, 0, 0}));
  // Three drops in four pick a weapon, so 20 drops are practically certain to reach the empty
  // templates.
  for (int i = 0; i < 20; ++i) enemy.DropItem();
  EXPECT_EQ(CountNamed("CashPickup"), 20);
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
}

// ---- Explosion of a vehicle

struct BlastCase {
  const char* templateName;
  int police, ambulance;
};
std::ostream& operator<<(std::ostream& o, const BlastCase& c) { return o << c.templateName; }

class VehicleExplosion : public EnemyHealth, public ::testing::WithParamInterface<BlastCase> {};

TEST_P(VehicleExplosion, WrecksCountsAndRemovesTheVehicle) {
  const BlastCase& c = GetParam();
  GameObject* car = SpawnTraffic(c.templateName, {40, 0, 0});
  Enemy& enemy = EnemyOf(car);
  std::vector<MeshRenderer*> renderers;
  car->GetComponentsInChildren(renderers);
  // Slot counts are taken before the blast, so the later check shows that each slot was refilled
  // with debris and none added or lost.
  std::vector<size_t> slots;
  for (MeshRenderer* r : renderers) slots.push_back(r->materials.size());
  auto* drive = car->GetComponent<VehicleDriveControl>();
  auto* fittings = car->GetComponent<VehicleFittings>();
  // Wheels and door are held by Ref from here because the drive component that leads to the wheels
  // is gone one frame after the explosion.
  Ref<GameObject> wheels[4] = {&drive->backLeft->gameObject(), &drive->backRight->gameObject(),
                               &drive->frontLeft->gameObject(), &drive->frontRight->gameObject()};
  Ref<GameObject> door = fittings->entryTrigger;
  Population().currentVehicles = 3;

  // Two steps on purpose: 100 - 20 = 80 sets the car on fire, so there is smoke to lose, and the
  // next 80 brings it to exactly 0.
  enemy.TakeDamage(20);
  ASSERT_TRUE(enemy.onFire);
  Ref<GameObject> smoke = enemy.vehicleSmoke;
  enemy.TakeDamage(80);
  Mark();

  EXPECT_TRUE(enemy.isDead);
  EXPECT_EQ(Counters().carsExploded, 1);
  EXPECT_EQ(Counters().policeCarsExploded, c.police);
  EXPECT_EQ(Counters().ambulanceExploded, c.ambulance);
  EXPECT_EQ(Population().currentVehicles, 2);
  EXPECT_TRUE(std::find(Population().activeVehicles.begin(), Population().activeVehicles.end(), Ref<GameObject>(car)) ==
              Population().activeVehicles.end());
  EXPECT_EQ(Gm().starScore, 1);
  EXPECT_EQ(PlaysOf("explosion"), 1);
  ASSERT_EQ(CountNamed("Explosion"), 1);
  EXPECT_LT(Vec3::Distance(Named("Explosion")[0]->transform().GetPosition(), Vec3{40, 0, 0}), 0.01f);
  for (size_t i = 0; i < renderers.size(); ++i)
    EXPECT_EQ(renderers[i]->materials, std::vector<Material*>(slots[i], FindAsset<Material>("debris")));
  std::vector<ModelRenderer*> models;
  car->GetComponentsInChildren(models, true);
  // Without this an empty list would let the loop below pass with nothing checked.
  EXPECT_FALSE(models.empty());
  for (ModelRenderer* m : models) EXPECT_EQ(m->materialOverride, FindAsset<Material>("debris")) << m->gameObject().name << " is not blackened";
  EXPECT_FALSE(car->GetComponent<AudioSource>()->enabled());
  for (const Ref<GameObject>& w : wheels) EXPECT_FALSE(w->ActiveSelf());
  EXPECT_FALSE(door->ActiveSelf()) << "the player can no longer get in";
  EXPECT_FALSE(fittings->enabled());
  EXPECT_FALSE(drive->enabled());
  // The list keeps its four entries but the first has lost its collider. This has to be read
  // before the next frame, which removes the component.
  EXPECT_TRUE(drive->wheels.size() == 4 && !drive->wheels[0].wheelCollider);

  t.Frames(1);
  EXPECT_FALSE(smoke) << "the smoke goes at once";
  EXPECT_EQ(car->GetComponent<VehicleDriveControl>(), nullptr);
  EXPECT_EQ(car->GetComponent<TrafficDriver>(), nullptr);
  auto* body = car->GetComponent<Rigidbody>();
  EXPECT_GT(body->GetVelocity().y, 5) << "thrown up";

  // Further hits change nothing.
  enemy.TakeDamage(100);
  EXPECT_EQ(CountNamed("Explosion"), 1);
  EXPECT_EQ(Counters().carsExploded, 1);
  EXPECT_EQ(Gm().starScore, 1);

  RunUntil(3.95);
  EXPECT_FALSE(body->IsKinematic());
  RunUntil(4.05);
  EXPECT_TRUE(body->IsKinematic()) << "the wreck freezes after 4 s";
  Ref<GameObject> wreck = car;
  RunUntil(9.95);
  EXPECT_TRUE(wreck);
  RunUntil(10.05);
  EXPECT_FALSE(wreck) << "removed after 10 s";
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
}

INSTANTIATE_TEST_SUITE_P(Vehicles, VehicleExplosion,
                         ::testing::Values(BlastCase{"traffic_car", 0, 0}, BlastCase{"police_car", 1, 0},
                                           BlastCase{"ambulance", 0, 1}));

class ExplosionBlast : public EnemyHealth, public ::testing::WithParamInterface<float> {};

// The player stands at the origin and the car on the x axis, so the parameter is the distance
// itself. The limit is strict: 19.9 hurts, 20.0 does not.
TEST_P(ExplosionBlast, HitsThePlayerCloserThan20MetresInAClearLine) {
  const float distance = GetParam();
  Enemy& enemy = EnemyOf(SpawnTraffic("traffic_car", {distance, 0, 0}));
  enemy.TakeDamage(100);
  EXPECT_EQ(DamageTaken(), distance < 20 ? enemy.damageAmount : 0);
}

INSTANTIATE_TEST_SUITE_P(Distances, ExplosionBlast, ::testing::Values(19.9f, 20.0f));

TEST_F(EnemyHealth, AMissionCarAdvancesTheStoryOnceAndKeepsItsBody) {
  GameObject* car = SpawnTraffic("police_car", {40, 0, 0});
  // This component is the only difference from an ordinary police car, whose explosion would be
  // counted, wrecked and removed.
  car->AddComponent<MissionCar>();
  Enemy& enemy = EnemyOf(car);
  const int vehicles = Population().currentVehicles;

  enemy.TakeDamage(100);
  EXPECT_EQ(CountNamed("Explosion"), 1);
  EXPECT_EQ(Story().progress, 1);
  enemy.TakeDamage(100);
  EXPECT_EQ(CountNamed("Explosion"), 1);
  EXPECT_EQ(Story().progress, 1) << "never again";

  Mark();
  // Past the 10 s after which an ordinary wreck is removed.
  RunUntil(11);
  Ref<GameObject> kept = car;
  ASSERT_TRUE(kept);
  EXPECT_NE(car->GetComponent<TrafficDriver>(), nullptr);
  EXPECT_TRUE(car->GetComponent<VehicleFittings>()->CanEnter());
  ASSERT_NE(car->GetComponentInChildren<ModelRenderer>(), nullptr);
  EXPECT_NE(car->GetComponentInChildren<ModelRenderer>()->materialOverride, FindAsset<Material>("debris"));
  EXPECT_EQ(Population().currentVehicles, vehicles);
  EXPECT_EQ(Population().activeVehicles.size(), 1u);
  EXPECT_EQ(Counters().carsExploded + Counters().policeCarsExploded, 0);
  EXPECT_EQ(Gm().starScore, 0);
  EXPECT_EQ(PlaysOf("explosion"), 0);
}

TEST_F(EnemyHealth, EveryHitStopsTheDriverAtOnceAndAgain20SecondsLater) {
  GameObject* car = SpawnTraffic("traffic_car", {40, 0, 0});
  TrafficDriver& driver = *car->GetComponent<TrafficDriver>();
  Enemy& enemy = EnemyOf(car);
  // High enough that hits of 1 neither set the car on fire nor blow it up.
  enemy.currentHealth = 1000;
  enemy.TakeDamage(1);
  Mark();
  EXPECT_EQ(driver.forwardSpeed, 0);
  RunUntil(5);
  // Set by hand so that the next stop is visible; a speed already at 0 would hide it.
  driver.forwardSpeed = 9;
  enemy.TakeDamage(1);  // a second routine, alongside the first
  // Measured rather than taken as 5, because RunUntil stops on the first frame at or past its
  // time.
  const double second = t.world().GameTime() - mark_;
  EXPECT_EQ(driver.forwardSpeed, 0);
  driver.forwardSpeed = 9;
  RunUntil(19.95);
  EXPECT_EQ(driver.forwardSpeed, 9);
  RunUntil(20.05);
  EXPECT_EQ(driver.forwardSpeed, 0) << "the first hit's routine, 20 s on";
  driver.forwardSpeed = 9;
  // The second routine runs on its own clock, at about 25 s from the mark; the stop at 20 s
  // neither cancelled nor replaced it.
  RunUntil(second + 19.95);
  EXPECT_EQ(driver.forwardSpeed, 9);
  RunUntil(second + 20.05);
  EXPECT_EQ(driver.forwardSpeed, 0) << "the second hit's routine";
}

}  // namespace
}  // namespace enemy_test
