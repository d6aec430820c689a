// Combat where it meets the shipped game scene's content: characters nested under a mission's
// objects, a corpse among live enemies, a driver who got in through the vehicle kit, and a
// vehicle nested under a group.

#include <gtest/gtest.h>

#include <string>

#include "combat/AICharacterControl.h"
#include "combat/Enemy.h"
#include "core/GameManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/character/PlayerAttack.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/character/Ragdoll.h"
#include "platform/character/WeaponInventory.h"
#include "platform/physics/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelRenderer.h"
#include "platform/traffic/VehicleEntry.h"
#include "tests/app/SessionFixture.h"

namespace {

// Runs each test against the shipped game scene, freshly loaded, with enemies, cars and tornadoes
// either taken from it by path or spawned from templates. A test arranges positions and health,
// triggers one event such as a hit or a blast, steps frames by hand and reads back health,
// components or object lifetime. The parameterised suites derive from the same fixture and so
// share its helpers, not its state. An error logged during a test fails it at tear-down, even when
// its own checks passed.
class ShippedCombat : public ::testing::Test {
 protected:
  // The seed, assets folder and HTTP client are set before the load, so the scene's objects
  // already find them when they start in the two frames that follow.
  ShippedCombat() {
    Random::SetSeed(11);
    t.world().SetAssetsFolder(session_test::kAssets.string());
    Http::SetClient(&http);
    t.world().LoadObjectsFromFile("scenes/Game.json");
    t.Frames(2);
  }
  ~ShippedCombat() override {
    // The client is a global pointer to a member of this fixture. Members die in reverse order, so
    // http goes before the world t; clearing the pointer here keeps the world's own teardown from
    // reaching a destroyed client.
    if (Http::Client() == &http) Http::SetClient(nullptr);
  }
  void TearDown() override {
    for (const std::string& m : t.log().Messages(LogLevel::Error)) ADD_FAILURE() << "error logged: " << m;
  }

  /// An object by its path from a root object ("StoryMissions/Mission4/Objects/Swat0").
  GameObject& At(const std::string& path) {
    // Without a slash, find gives npos and substr then takes the whole path, so "ParkedCar2" is
    // matched as a root itself. "StoryMissions/Mission4/Objects" splits into the root
    // "StoryMissions" and the rest "Mission4/Objects".
    const size_t slash = path.find('/');
    const std::string root = path.substr(0, slash);
    for (GameObject* g : t.world().AllObjects()) {
      if (g->name != root || g->transform().Parent() || g->IsDestroying()) continue;
      if (slash == std::string::npos) return *g;
      // A root with the right name but without the child does not end the search; a later root of
      // the same name may still have it.
      if (Transform* found = g->transform().Find(path.substr(slash + 1))) return found->gameObject();
    }
    throw std::runtime_error("no object " + path);
  }
  /// Switches a mission's objects on, as the storyline does when the mission runs.
  GameObject& MissionObjects(int mission) {
    GameObject& objects = At("StoryMissions/Mission" + std::to_string(mission) + "/Objects");
    objects.SetActive(true);
    t.Frames(2);
    return objects;
  }
  // Each spawn also steps the whole world by one frame, so anything spawned earlier has moved on
  // by the time the next object appears. Take "before" readings with that in mind.
  GameObject* Spawn(const std::string& templateName, Vec3 at, Quat rotation = Quat::Identity()) {
    GameObject* go = t.world().Instantiate(t.world().GetTemplate("templates/" + templateName + ".json"), at, rotation);
    t.Frames(1);
    return go;
  }
  PlayerCharacter& Player() { return *PlayerCharacter::Instance(); }
  PlayerHealth& Health() { return *Player().gameObject().GetComponent<PlayerHealth>(); }
  void RunSeconds(double s) {
    // Counts game time and may overshoot by part of a frame. Game time has to advance with the
    // frames, or the loop does not end.
    const double end = t.world().GameTime() + s;
    while (t.world().GameTime() < end) t.Frames(1);
  }
  int Warnings(const std::string& part) {
    int n = 0;
    // Adds one per matching message, however often the text occurs within it.
    for (const std::string& m : t.log().Messages(LogLevel::Warning)) n += m.find(part) != std::string::npos;
    return n;
  }

  GameTestWorld t{session_test::SessionSystems(11)};
  session_test::SameFrameHttp http;
};

// ---- A death silences only the dying character

TEST_F(ShippedCombat, AMissionEnemysDeathSilencesItselfAndNotItsCompanions) {
  MissionObjects(4);
  const char* group = "StoryMissions/Mission4/Objects/";
  Enemy& dying = *At(std::string(group) + "Swat0").GetComponent<Enemy>();
  dying.TakeDamage(10000);
  ASSERT_TRUE(dying.isDead);
  RunSeconds(3);  // past the first death clip
  EXPECT_FALSE(dying.gameObject().GetComponent<AudioSource>()->enabled());
  for (const char* name : {"Swat1", "Swat2", "Police0"}) {
    GameObject& companion = At(std::string(group) + name);
    EXPECT_TRUE(companion.GetComponent<AudioSource>()->enabled()) << name << " was silenced";
    // Having each companion shoot aloud backs up the enabled check: the warning count below must
    // stay at zero over the whole test.
    companion.GetComponent<AICharacterControl>()->PlayShootAudio();
  }
  EXPECT_EQ(Warnings("plays nothing"), 0);
}

// ---- The tornado finds the character a collider belongs to

TEST_F(ShippedCombat, TheTornadoHurtsNestedMissionEnemiesAndFreeOnesAlike) {
  MissionObjects(4);
  Enemy& nested = *At("StoryMissions/Mission4/Objects/Swat1").GetComponent<Enemy>();
  // At 60 m apart the two enemies stay out of each other's tornado, so each reading reflects a
  // single tornado.
  Enemy& free = *Spawn("police", nested.transform().GetPosition() + Vec3{60, 0, 0})->GetComponent<Enemy>();
  for (Enemy* e : {&nested, &free}) {
    SCOPED_TRACE(e->gameObject().name);
    e->currentHealth = 1000;  // survives, so the damage reads back
    Spawn("tornado", e->transform().GetPosition(), Quat::Euler(-90, 0, 0));
    t.Frames(2);
    // One hit leaves 890; a miss would leave 1000 and a double count 780.
    EXPECT_FLOAT_EQ(e->currentHealth, 1000 - 110) << "one hit of 110 for its one Human collider";
  }
}

// ---- A corpse takes no more hits

struct CorpseCase {
  const char* attack;
  bool shot;  // pistol held; otherwise bare fists
  float deadAt, liveAt;  // metres in front of the chest along the attack
};
void PrintTo(const CorpseCase& c, std::ostream* os) { *os << c.attack; }

class CorpseHit : public ShippedCombat, public ::testing::WithParamInterface<CorpseCase> {};

TEST_P(CorpseHit, PassesThroughTheCorpseToTheLiveEnemyBehind) {
  const CorpseCase& c = GetParam();
  WeaponInventory& inventory = *Player().gameObject().GetComponent<WeaponInventory>();
  if (c.shot)
    inventory.Equip(0, 0, true);
  else
    inventory.UnequipCurrent(0, true);
  t.Frames(2);
  PlayerAttack& attack = *Player().gameObject().GetComponent<PlayerAttack>();
  // Confirms the stance first, since a shot case fought with fists would test the wrong attack.
  ASSERT_EQ(attack.IsArmed(), c.shot);

  // Along the camera's aim for a shot, straight ahead of the chest for a punch.
  const Vec3 chest = Player().GetPosition() + Vec3{0, attack.chestHeight, 0};
  Vec3 from = chest, along = Player().transform().Forward();
  along.y = 0;
  along = along.Normalized();
  if (c.shot && Camera::Main()) {
    Ray aim = Camera::Main()->ViewportPointToRay({0.5f, 0.5f, 0});
    along = aim.direction.Normalized();
    // Projects the chest onto the aim ray, so distances count from beside the player and not from
    // the camera. If the chest lies 3 m along the ray, from is the point at 3 m, and the enemies
    // at 5 and 9 stand 8 and 12 m from the ray's origin. The dot product is a distance only
    // because along is normalised.
    from = aim.origin + along * Vec3::Dot(chest - aim.origin, along);
  }
  // Subtracted from each spawn point, this puts the enemy's origin 1.2 m below the line of attack,
  // so that the line passes through the torso and not the feet.
  const Vec3 torso{0, 1.2f, 0};
  Enemy& corpse = *Spawn("police", from + along * c.deadAt - torso)->GetComponent<Enemy>();
  Enemy& live = *Spawn("police", from + along * c.liveAt - torso)->GetComponent<Enemy>();
  for (Enemy* e : {&corpse, &live}) e->gameObject().transform().SetRotation(Player().transform().GetRotation());
  corpse.TakeDamage(100);
  ASSERT_TRUE(corpse.isDead);
  // Read after the killing blow, so the comparison below sees only what happens to the corpse from
  // here on.
  const float corpseHealth = corpse.currentHealth, liveHealth = live.currentHealth;
  t.Frames(2);

  // No frame runs between the attack and the checks, so the damage must land within this call.
  ASSERT_TRUE(attack.Attack());
  EXPECT_EQ(corpse.currentHealth, corpseHealth) << "the corpse took the " << c.attack;
  EXPECT_LT(live.currentHealth, liveHealth) << "the live enemy behind was not reached";
}

INSTANTIATE_TEST_SUITE_P(Attacks, CorpseHit,
                         ::testing::Values(CorpseCase{"shot", true, 5, 9}, CorpseCase{"punch", false, 0.45f, 0.95f}),
                         [](const auto& info) { return std::string(info.param.attack); });

// ---- A driver can be hurt

enum class DriverHit { Shot, NearbyBlast, OwnCarBlast };

class Driver : public ShippedCombat, public ::testing::WithParamInterface<DriverHit> {};

TEST_P(Driver, TakesATwelfthOfAHitWithAClearLine) {
  GameObject& car = At("ParkedCar2");
  VehicleEntryControl& entry = *Player().gameObject().GetComponent<VehicleEntryControl>();
  // Stands the player at the door, 0.8 m below its pivot, so that the enter key finds this car.
  Player().transform().SetPosition(car.transform().Find("Door")->GetPosition() - Vec3{0, 0.8f, 0});
  t.Frames(3);
  t.PressKey(VehicleKeys::EnterExit);
  t.Frames(2);
  ASSERT_TRUE(entry.IsDriving()) << "not in through the kit";
  ASSERT_TRUE(Player().IsInVehicle());

  const Vec3 side = car.transform().Right() * -10.0f;  // 10 m off the driver's door, in the open
  // Read ahead of the switch because two of the cases spawn something, which already runs a frame.
  const int before = Health().currentHealth;
  switch (GetParam()) {
    case DriverHit::Shot: {
      Enemy& shooter = *Spawn("police", car.transform().GetPosition() + side)->GetComponent<Enemy>();
      shooter.DamagePlayer();
      break;
    }
    case DriverHit::NearbyBlast:
      Spawn("traffic_car", car.transform().GetPosition() + side)->GetComponent<Enemy>()->TakeDamage(10000);
      break;
    case DriverHit::OwnCarBlast:
      car.GetComponent<Enemy>()->TakeDamage(10000);
      break;
  }
  // Integer division: a hit of 20 costs the driver 1 point. An unreduced hit would show 20 and a
  // blocked one 0.
  EXPECT_EQ(before - Health().currentHealth, 20 / 12);
}

std::string HitName(const ::testing::TestParamInfo<DriverHit>& info) {
  // Indexed by the enum's value, so the order must match DriverHit.
  static const char* const names[] = {"Shot", "NearbyBlast", "OwnCarBlast"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Hits, Driver, ::testing::Values(DriverHit::Shot, DriverHit::NearbyBlast, DriverHit::OwnCarBlast),
                         HitName);

// ---- A vehicle nested under a group is its own root

TEST_F(ShippedCombat, AVehicleInAMissionGroupKnocksThePlayerDownAndExplodesAlone) {
  GameObject& objects = MissionObjects(2);
  const Vec3 spot = Player().GetPosition() + Vec3{0, 0, 30};
  GameObject* car = Spawn("parked_car", spot);
  // Passing true keeps the car's world position, so it still stands at spot when the player is
  // placed 3.5 m ahead of it.
  car->transform().SetParent(&objects.transform(), true);
  t.Frames(1);

  // Driving into the player at 6 m/s: the hit zone reads the car's own body.
  Player().transform().SetPosition(spot + Vec3{0, 0, 3.5f});
  car->GetComponent<Rigidbody>()->SetVelocity({0, 0, 6});
  bool knocked = false;
  // Stops at the first frame with an active ragdoll, so a knockdown that ends early still counts.
  for (int frame = 0; frame < 30 && !knocked; ++frame) {
    t.Frames(1);
    knocked = Player().gameObject().GetComponent<Ragdoll>()->IsActive();
  }
  EXPECT_TRUE(knocked);

  // These references turn false once their object is destroyed, so they can be checked after the
  // wreck is gone, when the raw car pointer must no longer be used.
  Ref<GameObject> group = &At("StoryMissions");
  Ref<GameObject> wreck = car;
  car->GetComponent<Enemy>()->TakeDamage(10000);
  // Without this, a missing debris material would equal an unset override and the next check would
  // pass for nothing.
  ASSERT_NE(GameManager::instance->debrisMaterial, nullptr);
  EXPECT_EQ(car->transform().Find("Shell")->gameObject().GetComponent<ModelRenderer>()->materialOverride,
            GameManager::instance->debrisMaterial);
  RunSeconds(10.5);
  EXPECT_FALSE(wreck) << "the wreck is removed";
  EXPECT_TRUE(group) << "the group the car sat in went with it";
}

}  // namespace
