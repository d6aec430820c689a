// The pedestrians' walking AI on the game's templates: wandering only picks a new point at
// rest, following tracks the player from the next frame, a disabled agent gives no input, the
// move-speed multiplier sets the walking speed, fast vehicles knock pedestrians down, and the
// death and shot sounds share one source.

#include <algorithm>
#include <cmath>
#include <ostream>

#include "platform/traffic/TrafficKit.h"
#include "tests/combat/EnemyFixture.h"

namespace enemy_test {
namespace {

class Pedestrian : public EnemyWorld {
 protected:
  static NavMeshAgent& AgentOf(GameObject* go) { return *AiOf(go).agent(); }
  static float Planar(Vec3 a, Vec3 b) { return Vec3::Distance({a.x, 0, a.z}, {b.x, 0, b.z}); }

  /// A body tagged "Vehicle" floating beside `target` on its -x side, moving toward it.
  GameObject* VehicleTowards(GameObject* target, float speed) {
    GameObject* car = t.Object("Car");
    car->tag = "Vehicle";
    car->transform().SetPosition(target->transform().GetPosition() + Vec3{-1.2f, 0.9f, 0});
    auto* body = car->AddComponent<Rigidbody>();
    body->mass = 1200;
    body->useGravity = false;
    car->AddComponent<BoxCollider>()->size = {1, 1, 1};
    body->SetVelocity({speed, 0, 0});
    return car;
  }
  /// What a contact with a moving vehicle delivers, for the bookkeeping cases.
  static Collision HitBy(GameObject* vehicle, Vec3 relativeVelocity) {
    Collision c;
    c.collider = vehicle->GetComponent<Collider>();
    c.rigidbody = vehicle->GetComponent<Rigidbody>();
    c.transform = &vehicle->transform();
    c.gameObject = vehicle;
    c.relativeVelocity = relativeVelocity;
    c.otherVelocity = relativeVelocity;  // the walker stands still
    return c;
  }
  GameObject* ParkedVehicle(bool withBody) {
    GameObject* car = t.Object("Parked");
    car->tag = "Vehicle";
    car->transform().SetPosition({80, 0, 80});
    if (withBody) car->AddComponent<Rigidbody>()->isKinematic = true;
    car->AddComponent<BoxCollider>();
    return car;
  }
};

// ---- Walking

TEST_F(Pedestrian, WanderingPicksANewPointOnlyOnceAtRest) {
  WalkableGround();
  GameObject* go = Spawn("pedestrian", {0, 0, 20});
  NavMeshAgent& agent = AgentOf(go);
  agent.speed = 12;  // 90 m legs in seconds rather than minutes
  const Vec3 start = go->transform().GetPosition();
  int picks = 0;
  float farthest = 0;
  for (int frame = 0; frame < 60 * 40; ++frame) {
    const float speedBefore = agent.DesiredVelocity().Magnitude();
    const Vec3 before = agent.GetDestination();
    t.Frames(1);
    if (Vec3::Distance(agent.GetDestination(), before) > 0.01f) {
      ++picks;
      EXPECT_LT(speedBefore, 0.1f) << "a new point while still moving, frame " << frame;
    }
    farthest = std::max(farthest, Planar(go->transform().GetPosition(), start));
  }
  EXPECT_GE(picks, 3);
  EXPECT_GT(farthest, 10) << "the agent walks the body";
}

TEST_F(Pedestrian, FollowingPutsTheDestinationOnThePlayerFromTheNextFrame) {
  WalkableGround();
  PlacePlayer({10, 0, -5});
  GameObject* go = Spawn("pedestrian", {0, 0, 20});
  t.Frames(2);
  NavMeshAgent& agent = AgentOf(go);
  agent.SetStopped(true);
  AiOf(go).wondering = false;
  t.Frames(1);
  EXPECT_LT(Planar(agent.GetDestination(), Player().GetPosition()), 0.2f);
  EXPECT_FALSE(agent.IsStopped());
  PlacePlayer({-20, 0, 0});
  t.Frames(1);
  EXPECT_LT(Planar(agent.GetDestination(), Player().GetPosition()), 0.2f) << "every frame";
}

// Leaving for the menu destroys the player a second before the menu loads; a follower in that
// second must not fail every frame.
TEST_F(Pedestrian, AFollowerStandsWhileThePlayerIsGone) {
  WalkableGround();
  PlacePlayer({10, 0, -5});
  GameObject* go = Spawn("pedestrian", {0, 0, 20});
  t.Frames(2);
  AiOf(go).wondering = false;
  t.Frames(1);
  const Vec3 lastSeen = AgentOf(go).GetDestination();
  t.world().Destroy(&Player().gameObject());
  t.Frames(30);
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
  EXPECT_LT(Planar(AgentOf(go).GetDestination(), lastSeen), 0.01f);
}

TEST_F(Pedestrian, ADisabledAgentGivesTheLocomotionNoInputAtAll) {
  WalkableGround();
  GameObject* go = Spawn("pedestrian", {0, 0, 20});
  Animator& anim = AnimOf(go);
  // "Forward" is what a Move sets, the zero vector included.
  anim.SetFloat("Forward", 7);
  t.Frames(1);
  ASSERT_NE(anim.GetFloat("Forward"), 7) << "an enabled agent feeds the locomotion every frame";
  anim.SetFloat("Forward", 7);
  AgentOf(go).SetEnabled(false);
  t.Frames(3);
  EXPECT_EQ(anim.GetFloat("Forward"), 7);
}

TEST_F(Pedestrian, TheMoveSpeedMultiplierScalesTheWalk) {
  WalkableGround();
  PlacePlayer({0, 0, -80});
  GameObject* slow = Spawn("pedestrian", {-4, 0, 40});
  GameObject* fast = Spawn("pedestrian", {4, 0, 40});
  for (GameObject* go : {slow, fast}) {
    AiOf(go).wondering = false;
    AgentOf(go).speed = 2;
  }
  AiOf(fast).character()->moveSpeedMultiplier = 1.3f;
  t.Frames(30);  // up to speed
  const float slowStart = slow->transform().GetPosition().z, fastStart = fast->transform().GetPosition().z;
  Mark();
  RunUntil(5);
  const float slowWalk = slowStart - slow->transform().GetPosition().z;
  const float fastWalk = fastStart - fast->transform().GetPosition().z;
  ASSERT_GT(slowWalk, 8);
  EXPECT_NEAR(fastWalk / slowWalk, 1.3f, 0.05f);
  EXPECT_EQ(AiOf(fast).AgentSpeed(), 2) << "the speed others set reads back unscaled";
}

// ---- Run over

struct RunOverCase {
  float speed;
  bool knocked;
};
std::ostream& operator<<(std::ostream& o, const RunOverCase& c) { return o << c.speed << " m/s"; }

class RunOver : public Pedestrian, public ::testing::WithParamInterface<RunOverCase> {};

TEST_P(RunOver, AVehicleFasterThan10KnocksAPedestrianDownAndFreesItsSlotOnce) {
  const RunOverCase& c = GetParam();
  PlacePlayer({0, 0, -60});
  Wall({0, -0.5f, 0}, {200, 1, 200});
  GameObject* go = SpawnTrafficHuman("pedestrian", {0, 0, 0});
  Population().currentHumans = 3;
  Ref<GameObject> body = go;
  Ref<AICharacterControl> ai = go->GetComponent<AICharacterControl>();
  VehicleTowards(go, c.speed);
  for (int frame = 0; frame < 20 && ai; ++frame) t.Frames(1);
  Mark();  // the knock-down, if any, was in the last frame
  t.Frames(1);

  EXPECT_EQ(go->GetComponent<AICharacterControl>() == nullptr, c.knocked);
  EXPECT_EQ(go->GetComponent<CharacterLocomotion>() == nullptr, c.knocked);
  EXPECT_EQ(AnimOf(go).TriggerCount("Die"), c.knocked ? 1 : 0);
  EXPECT_EQ(go->GetComponent<NavMeshAgent>()->enabled(), !c.knocked);
  EXPECT_EQ(PlaysOf("pedestrian_death_1") + PlaysOf("pedestrian_death_2"), c.knocked ? 1 : 0);
  EXPECT_EQ(Population().currentHumans, c.knocked ? 2 : 3);
  if (!c.knocked) return;
  EXPECT_FALSE(go->GetComponent<Rigidbody>()->IsKinematic()) << "thrown, not walked any more";

  // Hit again while lying there: nothing more is counted.
  VehicleTowards(go, 20);
  RunUntil(9.9);
  EXPECT_EQ(Population().currentHumans, 2);
  EXPECT_TRUE(body);
  RunUntil(10.1);
  EXPECT_FALSE(body) << "removed 10 s after";
  EXPECT_EQ(Gm().starScore, 0) << "not a kill";
  EXPECT_EQ(CountNamed("CashPickup"), 0);
}

INSTANTIATE_TEST_SUITE_P(Speeds, RunOver, ::testing::Values(RunOverCase{10.0f, false}, RunOverCase{10.1f, true}));

// The vehicle's own speed decides, not the closing speed: a walker stepping toward a slow car
// or away from a fast one changes the one and not the other.
struct OwnSpeedCase {
  const char* name;
  float car, walker;  // m/s along +x; the car comes from the walker's -x side
  bool knocked;
};
void PrintTo(const OwnSpeedCase& c, std::ostream* os) { *os << c.name; }

class RunOverSpeed : public Pedestrian, public ::testing::WithParamInterface<OwnSpeedCase> {};

TEST_P(RunOverSpeed, IsTheVehiclesOwnSpeed) {
  const OwnSpeedCase& c = GetParam();
  PlacePlayer({0, 0, -60});
  GameObject* go = Spawn("pedestrian", {0, 0, 0});
  Ref<AICharacterControl> ai = go->GetComponent<AICharacterControl>();
  ai->agent()->SetEnabled(false);  // moved by hand below, at its kinematic body's pace
  Rigidbody& car = *VehicleTowards(go, c.car)->GetComponent<Rigidbody>();
  bool touched = false;
  for (int frame = 0; frame < 30 && ai; ++frame) {
    go->transform().SetPosition(go->transform().GetPosition() + Vec3{c.walker / 60, 0, 0});
    t.Frames(1);
    touched |= car.GetVelocity().x < c.car - 0.01f || !ai;
  }
  ASSERT_TRUE(touched) << "the car never reached the walker";
  EXPECT_EQ(go->GetComponent<AICharacterControl>() == nullptr, c.knocked);
}

INSTANTIATE_TEST_SUITE_P(Speeds, RunOverSpeed,
                         ::testing::Values(OwnSpeedCase{"SlowCarClosingFast", 9.5f, -1.0f, false},
                                           OwnSpeedCase{"FastCarClosingSlow", 12.0f, 3.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Below the run-over speed a 1200 kg car meets a 70 kg person, not a post: the walker steps
// out of its path (to the side it stands on) and the car goes on, a little slower.
class ShovedAside : public Pedestrian, public ::testing::WithParamInterface<float> {};

TEST_P(ShovedAside, ByACarBelowTheRunOverSpeedThatGoesOn) {
  const float walkerSide = GetParam();  // metres off the car's centre line (+z)
  PlacePlayer({0, 0, -60});
  Population().currentHumans = 3;
  GameObject* go = Spawn("pedestrian", {0, 0, walkerSide});
  GameObject* car = VehicleTowards(go, 8);
  car->transform().SetPosition({-1.2f, 0.9f, 0});
  Rigidbody& body = *car->GetComponent<Rigidbody>();
  float slowest = 8;
  for (int frame = 0; frame < 60; ++frame) {
    t.Frames(1);
    slowest = std::min(slowest, body.GetVelocity().x);
  }
  const Vec3 walker = go->transform().GetPosition();
  EXPECT_NE(go->GetComponent<AICharacterControl>(), nullptr) << "not run over";
  EXPECT_EQ(Population().currentHumans, 3);
  EXPECT_NEAR(slowest, 8 * 1200 / 1270.0f, 0.3f) << "the car bounced or stopped dead";
  EXPECT_GT(car->transform().GetPosition().x, walker.x + 3) << "the car did not get past";
  EXPECT_GE(std::abs(walker.z), 0.5f + 0.3f) << "the walker is still in the car's path";
  if (walkerSide != 0) {
    EXPECT_GT(walker.z * walkerSide, 0) << "shoved across the car's path";
  }
}

INSTANTIATE_TEST_SUITE_P(Sides, ShovedAside, ::testing::Values(0.0f, 0.3f, -0.4f));

TEST_F(Pedestrian, OnlyAVehicleWithABodyRunsAPedestrianOver) {
  GameObject* go = Spawn("pedestrian", {30, 0, 0});
  AICharacterControl& ai = AiOf(go);
  ai.OnCollisionEnter(HitBy(ParkedVehicle(false), {30, 0, 0}));
  GameObject* wall = Wall({80, 0, -80}, {1, 1, 1});
  ai.OnCollisionEnter(HitBy(wall, {30, 0, 0}));
  t.Frames(1);
  EXPECT_NE(go->GetComponent<AICharacterControl>(), nullptr);
  EXPECT_EQ(AnimOf(go).TriggerCount("Die"), 0);
}

TEST_F(Pedestrian, ARunOverEnemyGivesItsSlotBackOnceEvenWhenShotDeadAfter) {
  GameObject* go = SpawnTrafficHuman("police", {30, 0, 0});
  Enemy& enemy = EnemyOf(go);
  Population().currentHumans = 3;
  AiOf(go).OnCollisionEnter(HitBy(ParkedVehicle(true), {12, 0, 0}));
  EXPECT_EQ(Population().currentHumans, 2);
  EXPECT_TRUE(enemy.IsRunOver());
  EXPECT_EQ(Gm().starScore, 0);
  t.Frames(1);

  // Out of the fight: a mission enemy's every-frame targeting and the player nearby do nothing.
  PlacePlayer({31, 0, 0});
  enemy.SetShootingTarget();
  t.Frames(2);
  EXPECT_EQ(AnimOf(go).TriggerCount("PistolShoot"), 0);

  enemy.TakeDamage(100);
  EXPECT_TRUE(enemy.isDead);
  EXPECT_EQ(Population().currentHumans, 2) << "given back once";
  EXPECT_EQ(Counters().policeKilled, 1) << "shooting it dead is a kill";
  EXPECT_EQ(Gm().starScore, 1);
  Mark();
  RunUntil(3);
  EXPECT_EQ(CountNamed("CashPickup"), 1);
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
}

// The traffic spawner forgets a pedestrian whose agent is off without counting it down: with
// run-overs and deaths among what it spawned, the count still equals the pedestrians walking.
TEST_F(Pedestrian, TheSpawnersCountMatchesTheWalkingThroughRunOversAndDeaths) {
  auto* net = t.Object("Roads")->AddComponent<RoadNetwork>();
  for (int i = 0; i < 24; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 24;
    net->sidewalkPoints.push_back({90 * std::cos(a), 0, 90 * std::sin(a)});
  }
  net->Rebuild();
  Population().maxHumans = 6;
  Population().humansPrefabs = {&t.world().GetTemplate("templates/pedestrian.json"), &t.world().GetTemplate("templates/police.json")};
  t.Object("Spawner")->AddComponent<TrafficSpawner>();
  GameObject* car = ParkedVehicle(true);

  auto walking = [&] {
    int n = 0;
    for (const Ref<GameObject>& h : t.world().Find("Spawner")->GetComponent<TrafficSpawner>()->SpawnedHumans())
      n += h && !h->IsDestroying() && h->GetComponentInChildren<NavMeshAgent>()->enabled();
    return n;
  };
  int runOver = 0, killed = 0;
  for (int step = 0; step < 48; ++step) {
    t.Frames(20);
    ASSERT_EQ(Population().currentHumans, walking()) << "step " << step;
    ASSERT_LE(Population().currentHumans, Population().maxHumans);
    // Every other step, end one walker: run over, shot, or run over and then shot.
    if (step % 2) continue;
    for (const Ref<GameObject>& h : t.world().Find("Spawner")->GetComponent<TrafficSpawner>()->SpawnedHumans()) {
      GameObject* go = h.Get();
      if (!go || go->IsDestroying() || !go->GetComponentInChildren<NavMeshAgent>()->enabled()) continue;
      Enemy* enemy = go->GetComponent<Enemy>();
      if (!enemy || step % 4 == 0) {
        AiOf(go).OnCollisionEnter(HitBy(car, {15, 0, 0}));
        ++runOver;
      }
      if (enemy) {
        enemy->TakeDamage(1000);
        ++killed;
      }
      break;
    }
  }
  EXPECT_GT(runOver, 6);
  EXPECT_GT(killed, 6);
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
}

// ---- Sounds

TEST_F(Pedestrian, TheDeathSoundIsDrawnUniformly) {
  AICharacterControl& ai = AiOf(Spawn("pedestrian", {30, 0, 0}));
  ASSERT_EQ(ai.deathSoundClips.size(), 2u);
  constexpr int kDraws = 2000;
  for (int i = 0; i < kDraws; ++i) ai.PlayDeathAudio();
  // Within four standard deviations (0.011) of one half.
  EXPECT_NEAR(PlaysOf("pedestrian_death_1") / double(kDraws), 0.5, 0.045);
  EXPECT_EQ(PlaysOf("pedestrian_death_1") + PlaysOf("pedestrian_death_2"), kDraws);
}

TEST_F(Pedestrian, TheShotCutsOffTheDeathSoundAndTheReverse) {
  GameObject* go = Spawn("pedestrian", {30, 0, 0});
  AICharacterControl& ai = AiOf(go);
  ai.PlayDeathAudio();
  ai.PlayShootAudio();
  ai.PlayDeathAudio();
  const auto& plays = t.audio().Plays();
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].end, AudioEnd::Replaced);
  EXPECT_EQ(plays[1].clipName, "pistol_shot");
  EXPECT_EQ(plays[1].end, AudioEnd::Replaced);
  EXPECT_EQ(plays[2].end, AudioEnd::Playing);
  for (const AudioPlayRecord& p : plays) EXPECT_EQ(p.source.Get(), go->GetComponent<AudioSource>());
}

}  // namespace
}  // namespace enemy_test
