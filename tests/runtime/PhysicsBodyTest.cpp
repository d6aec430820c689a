// Rigid bodies: stepping on scaled time, transform write-back and follow, compound bodies,
// forces, and colliders that change after they were added.

#include <functional>

#include "tests/runtime/PhysicsFixture.h"

namespace {

constexpr float kDt = PhysicsSystem::kFixedStep;

class PhysicsBodies : public PhysicsFixture {
 protected:
  /// A ground slab whose top is at y = 0.
  void Ground() { Box(At("ground", {0, -0.5f, 0}), {100, 1, 100}); }
  bool HitsAt(Vec3 origin, Collider* expected) {
    RaycastHit hit;
    return CastZ(origin, hit, 50) && hit.collider == expected;
  }
};

TEST_F(PhysicsBodies, TimeScaleZeroFreezesBodiesAndResumes) {
  GameObject* ball = At("ball", {0, 10, 0});
  ball->AddComponent<SphereCollider>();
  Rigidbody* rb = Body(ball);
  t.Frames(10);
  Vec3 p = ball->transform().GetPosition();
  const Vec3 v = rb->GetVelocity();
  ASSERT_LT(v.y, -1.0f);
  const long long steps = physics.StepCount();

  t.world().SetTimeScale(0);
  t.Frames(30);
  EXPECT_EQ(ball->transform().GetPosition(), p);
  EXPECT_EQ(rb->GetVelocity(), v);
  EXPECT_EQ(physics.StepCount(), steps);

  // Moved while paused: queries see it at once, and it stays put.
  ball->transform().SetPosition({0, 10, 20});
  t.Frames(1);
  RaycastHit hit;
  ASSERT_TRUE(CastZ({0, 10, 0}, hit));
  EXPECT_EQ(hit.rigidbody, rb);
  EXPECT_NEAR(hit.distance, 19.5f, 1e-3f);
  EXPECT_EQ(ball->transform().GetPosition(), (Vec3{0, 10, 20}));

  t.world().SetTimeScale(0.5f);  // half speed: one step every other frame
  t.Frames(4);
  EXPECT_EQ(physics.StepCount(), steps + 2);
  EXPECT_LT(ball->transform().GetPosition().y, 10);
}

TEST_F(PhysicsBodies, DynamicBodyWritesBackAndCarriesItsChildren) {
  Ground();
  GameObject* crate = At("crate", {2, 3, 0});
  Box(crate);
  Body(crate);
  GameObject* lamp = At("lamp", {0, 1, 0}, &crate->transform());
  t.Seconds(2);
  const Vec3 p = crate->transform().GetPosition();
  EXPECT_NEAR(p.y, 0.5f, 0.03f);  // resting on the ground
  EXPECT_NEAR(p.x, 2, 1e-3f);
  EXPECT_NEAR(lamp->transform().GetPosition().y, p.y + 1, 1e-3f);
  EXPECT_LT(Quat::Angle(crate->transform().GetRotation(), Quat::Identity()), 0.5f);
}

TEST_F(PhysicsBodies, GameplayTeleportIsHonouredAndNotUndone) {
  Ground();
  GameObject* player = At("player", {0, 1, 0});
  player->AddComponent<CapsuleCollider>();
  Rigidbody* rb = Body(player);
  rb->freezeRotation = true;
  t.Seconds(1);
  ASSERT_NEAR(player->transform().GetPosition().y, 1, 0.03f);

  player->transform().SetPosition({30, 1, -20});
  player->transform().SetEulerAngles({0, 90, 0});  // characters turn by setting the rotation
  t.Frames(30);
  Vec3 p = player->transform().GetPosition();
  EXPECT_NEAR(p.x, 30, 1e-3f);
  EXPECT_NEAR(p.z, -20, 1e-3f);
  EXPECT_NEAR(p.y, 1, 0.03f);
  EXPECT_LT(Quat::Angle(player->transform().GetRotation(), Quat::Euler(0, 90, 0)), 0.1f);

  rb->MovePosition({-5, 1, 0});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({-5, 1, -10}, Vec3::Forward(), hit, 20));
  EXPECT_EQ(hit.transform, &player->transform());
}

TEST_F(PhysicsBodies, KinematicBodyFollowsItsTransformAndPushesDynamicOnes) {
  GameObject* door = At("door", {0, 0, 0});
  BoxCollider* doorBox = Box(door, {2, 2, 0.5f});
  Body(door, true);
  GameObject* crate = At("crate", {0, 0, 2});
  Box(crate);
  Rigidbody* crateBody = Body(crate, false, false);

  for (int i = 0; i < 60; ++i) {
    door->transform().SetPosition(door->transform().GetPosition() + Vec3{0, 0, 4 * kDt});  // 4 m/s
    t.Frames(1);
  }
  EXPECT_NEAR(door->transform().GetPosition().z, 4, 1e-3f);  // the body never writes a kinematic transform
  EXPECT_TRUE(HitsAt({0, 0, -20}, doorBox));
  RaycastHit hit;
  ASSERT_TRUE(CastZ({0, 0, -20}, hit));
  EXPECT_NEAR(hit.distance, 23.75f, 1e-3f);
  EXPECT_GT(crate->transform().GetPosition().z, 4.7f);  // pushed ahead of the door
  EXPECT_GT(crateBody->GetVelocity().z, 3.0f);
}

TEST_F(PhysicsBodies, CompoundBodyFollowsItsChildCollidersAsTheyChange) {
  GameObject* truck = At("truck", {0, 0, 10});
  Rigidbody* rb = Body(truck, false, false);
  GameObject* left = At("left", {-3, 0, 0}, &truck->transform());
  GameObject* right = At("right", {3, 0, 0}, &truck->transform());
  BoxCollider* leftBox = Box(left);
  BoxCollider* rightBox = Box(right);
  EXPECT_TRUE(HitsAt({-3, 0, 0}, leftBox));
  EXPECT_TRUE(HitsAt({3, 0, 0}, rightBox));
  RaycastHit hit;
  EXPECT_FALSE(CastZ({0, 0, 0}, hit));

  // The body moves as one: both children travel with it.
  rb->SetVelocity({0, 5, 0});
  t.Frames(60);
  EXPECT_NEAR(left->transform().GetPosition().y, 5, 0.01f);
  EXPECT_TRUE(HitsAt({3, 5, 0}, rightBox));
  EXPECT_EQ(rightBox->AttachedRigidbody(), rb);
  rb->SetVelocity({});

  // A child collider switched off leaves the shape; one added later joins it.
  rightBox->SetEnabled(false);
  GameObject* cab = At("cab", {0, 0, 0}, &truck->transform());
  BoxCollider* cabBox = Box(cab, {2, 2, 2});
  t.Frames(1);
  EXPECT_FALSE(HitsAt({3, 5, 0}, rightBox));
  ASSERT_TRUE(CastZ({0, 5, 0}, hit));
  EXPECT_EQ(hit.collider, cabBox);
  EXPECT_EQ(hit.rigidbody, rb);

  // A child moved out of the body becomes static and stays behind when the body moves.
  left->transform().SetParent(nullptr);
  rb->SetVelocity({0, 0, 5});
  t.Frames(60);
  EXPECT_EQ(leftBox->AttachedRigidbody(), nullptr);
  ASSERT_TRUE(CastZ({-3, 5, 0}, hit, 50));
  EXPECT_EQ(hit.collider, leftBox);
  EXPECT_EQ(hit.transform, &left->transform());
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
  ASSERT_TRUE(CastZ({0, 5, 0}, hit, 50));
  EXPECT_NEAR(hit.distance, 14, 0.02f);  // the cab moved on 5 m
}

// Each force mode changes velocity by its own rule; mass is set after AddComponent, as
// gameplay code does, so the body must pick it up.
struct ForceCase {
  const char* name;
  ForceMode mode;
  float expectedDeltaV;  // after one frame, for 10 units on a 2 kg body
};
void PrintTo(const ForceCase& c, std::ostream* os) { *os << c.name; }

class PhysicsForces : public PhysicsFixture, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(PhysicsForces, ModeSetsTheVelocityChange) {
  const ForceCase c = GetParam();
  GameObject* go = At("puck", {});
  Box(go);
  Rigidbody* rb = Body(go, false, false);
  t.Frames(1);  // built with the default mass
  rb->mass = 2;
  rb->AddForce({10, 0, 0}, c.mode);
  t.Frames(1);
  EXPECT_NEAR(rb->GetVelocity().x, c.expectedDeltaV, 1e-4f);
  t.Frames(1);  // continuous modes act for one step only
  EXPECT_NEAR(rb->GetVelocity().x, c.expectedDeltaV, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhysicsForces,
                         ::testing::Values(ForceCase{"Force", ForceMode::Force, 10.0f / 2 * kDt},
                                           ForceCase{"Acceleration", ForceMode::Acceleration, 10.0f * kDt},
                                           ForceCase{"Impulse", ForceMode::Impulse, 10.0f / 2},
                                           ForceCase{"VelocityChange", ForceMode::VelocityChange, 10.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsBodies, FreezeRotationKeepsABodyUprightUnderTorque) {
  for (bool freeze : {false, true}) {
    GameObject* go = At(freeze ? "frozen" : "free", {freeze ? 5.0f : -5.0f, 0, 0});
    Box(go);
    Rigidbody* rb = Body(go, false, false);
    rb->freezeRotation = freeze;
    rb->angularDrag = 0;
    rb->AddTorque({0, 2, 0}, ForceMode::VelocityChange);
    t.Frames(30);
    float turned = Quat::Angle(go->transform().GetRotation(), Quat::Identity());
    if (freeze)
      EXPECT_LT(turned, 1e-3f);
    else
      EXPECT_NEAR(turned, 2 * 30 * kDt * Mathf::Rad2Deg, 1.0f);
  }
}

TEST_F(PhysicsBodies, MeshColliderBelowADynamicBodyWarnsAndStaysStaticFollowingItsTransform) {
  GameObject* car = At("car", {0, 0, 10});
  Box(car);
  Rigidbody* rb = Body(car);
  GameObject* shell = At("shell", {0, 0, 5}, &car->transform());
  auto* mesh = shell->AddComponent<MeshCollider>();
  mesh->vertices = {{-3, -1, 0}, {3, -1, 0}, {0, 1, 0}};
  mesh->triangles = {0, 1, 2};
  RaycastHit hit;
  ASSERT_TRUE(CastZ({1.2f, -0.2f, 0}, hit));
  EXPECT_EQ(hit.collider, mesh);
  EXPECT_EQ(hit.transform, &shell->transform());
  EXPECT_EQ(hit.rigidbody, nullptr);
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 1u);

  t.Frames(30);  // the car falls; the mesh is no part of the body but follows its moving transform
  EXPECT_LT(car->transform().GetPosition().y, -1);
  EXPECT_NEAR(rb->GetVelocity().y, -9.81f * 0.5f, 0.1f);
  const float y = shell->transform().GetPosition().y;
  ASSERT_TRUE(CastZ({1.2f, y - 0.2f, 0}, hit));
  EXPECT_EQ(hit.collider, mesh);
  EXPECT_NEAR(hit.distance, 15, 1e-3f);
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 1u);
}

TEST_F(PhysicsBodies, StaticColliderMovedByGameplayFollowsAndThenEveryMove) {
  for (int i = 0; i < 200; ++i) Box(At("post" + std::to_string(i), {float(i) * 3, 50, 0}));
  GameObject* gate = At("gate", {0, 0, 10});
  BoxCollider* gateBox = Box(gate, {4, 2, 1});
  t.Frames(1);
  ASSERT_TRUE(HitsAt({0, 0, 0}, gateBox));

  gate->transform().SetPosition({20, 0, 10});
  // Resting colliders are checked a bounded number per step: 201 of them take 4 steps.
  t.Frames(4);
  EXPECT_TRUE(HitsAt({20, 0, 0}, gateBox));
  EXPECT_FALSE(HitsAt({0, 0, 0}, gateBox));
  // Once seen moving it is followed every step.
  gate->transform().SetPosition({40, 0, 10});
  t.Frames(1);
  EXPECT_TRUE(HitsAt({40, 0, 0}, gateBox));
  gateBox->size = {12, 2, 1};
  t.Frames(1);
  EXPECT_TRUE(HitsAt({45, 0, 0}, gateBox));
}

// Colliders follow moves made anywhere above them, not only on their own object: a parent, a
// grandparent, the object between a collider and its body, or the body's own parent.
TEST_F(PhysicsBodies, CollidersFollowMovesMadeAboveThem) {
  struct Case {
    const char* name;
    bool body;  // the collider's owner has a (gravity-free) body
    std::function<void(Transform& top, Transform& middle)> move;
    Vec3 seenFrom;  // a ray along +z from here hits the collider after the move...
    Vec3 notFrom;   // ...and misses it from here (where it was)
  };
  const Case cases[] = {
      {"static, its parent moved", false, [](Transform& top, Transform&) { top.SetPosition({6, 0, 0}); }, {8, 0, 0}, {2, 0, 0}},
      {"static, its grandparent turned", false,
       [](Transform& top, Transform&) { top.SetRotation(Quat::Euler(0, 0, 90)); }, {0, 2, 0}, {2, 0, 0}},
      {"static, its parent scaled", false, [](Transform&, Transform& middle) { middle.SetLocalScale({3, 1, 1}); }, {5, 0, 0},
       {2, 0, 0}},
      {"in a body, the object between moved", true,
       [](Transform&, Transform& middle) { middle.SetLocalPosition({2, 3, 0}); }, {4, 3, 0}, {2, 0, 0}},
      {"in a body, the body's parent moved", true, [](Transform& top, Transform&) { top.SetPosition({0, -4, 0}); },
       {2, -4, 0}, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // top (at the origin) / holder (body or not) / middle / collider, 10 m ahead at x = 2
    GameObject* top = At("top", {});
    GameObject* holder = At("holder", {0, 0, 10}, &top->transform());
    if (c.body) Body(holder, false, false);
    GameObject* middle = At("middle", {}, &holder->transform());
    BoxCollider* box = Box(At("box", {2, 0, 0}, &middle->transform()));
    t.Frames(2);
    ASSERT_TRUE(HitsAt({2, 0, 0}, box));
    c.move(top->transform(), middle->transform());
    t.Frames(5);  // a resting static collider is looked at within a few steps
    EXPECT_TRUE(HitsAt(c.seenFrom, box));
    EXPECT_FALSE(HitsAt(c.notFrom, box));
    t.world().Destroy(top);
    t.Frames(1);
  }
}

TEST_F(PhysicsBodies, SwitchingKinematicAndScaleRebuildTheBody) {
  GameObject* crate = At("crate", {0, 0, 10});
  BoxCollider* box = Box(crate);
  Rigidbody* rb = Body(crate, true);
  t.Frames(10);
  EXPECT_EQ(crate->transform().GetPosition().y, 0);
  rb->SetKinematic(false);
  t.Frames(10);
  EXPECT_LT(crate->transform().GetPosition().y, -0.1f);

  rb->isKinematic = true;  // a plain field write takes effect too
  crate->transform().SetPosition({0, 0, 10});
  t.Frames(10);
  EXPECT_EQ(crate->transform().GetPosition().y, 0);
  EXPECT_TRUE(HitsAt({0, 0, 0}, box));

  crate->transform().SetLocalScale({1, 1, 6});
  t.Frames(1);
  RaycastHit hit;
  ASSERT_TRUE(CastZ({}, hit));
  EXPECT_NEAR(hit.distance, 7, 1e-3f);
}

// Bodies and colliders removed leave their storage (Bullet's blocks, the body's backend and its
// lists) to the ones made next: a body made after others went must move exactly as one made in
// a fresh world.
struct Departed {
  const char* what;
  std::function<GameObject*(TestWorld&)> make;
};

GameObject* NewBox(TestWorld& t, const char* name, Vec3 at, Vec3 size, Transform* parent = nullptr, bool trigger = false) {
  GameObject* go = t.Object(name);
  if (parent) go->transform().SetParent(parent, false);
  go->transform().SetLocalPosition(at);
  auto* c = go->AddComponent<BoxCollider>();
  c->size = size;
  c->isTrigger = trigger;
  return go;
}

/// A tilted box with a trigger dropped onto a slab: where it is, frame by frame.
std::vector<Vec3> DropProbe(TestWorld& t) {
  NewBox(t, "ground", {0, -0.5f, 0}, {100, 1, 100});
  GameObject* probe = NewBox(t, "probe", {0.3f, 3, -0.2f}, {1, 0.5f, 2});
  probe->transform().SetRotation(Quat::Euler(12, 30, 7));
  NewBox(t, "sensor", {0, 0.5f, 0}, {1.5f, 0.5f, 1.5f}, &probe->transform(), true);
  probe->AddComponent<Rigidbody>()->mass = 3;
  std::vector<Vec3> path;
  for (int i = 0; i < 90; ++i) {
    t.Frames(1);
    path.push_back(probe->transform().GetPosition());
    path.push_back(probe->transform().Forward());
  }
  return path;
}

TEST(PhysicsReuse, ABodyMadeAfterOthersWereRemovedMovesAsInAFreshWorld) {
  std::vector<Vec3> fresh;
  {
    TestWorld t;
    PhysicsSystem physics(t.world());
    fresh = DropProbe(t);
  }
  const Departed cases[] = {
      {"a kinematic body with a trigger and frozen rotation",
       [](TestWorld& t) {
         GameObject* go = NewBox(t, "kinematic", {5, 1, 0}, {2, 2, 2});
         NewBox(t, "zone", {0, 1, 0}, {3, 1, 3}, &go->transform(), true);
         auto* rb = go->AddComponent<Rigidbody>();
         rb->isKinematic = true;
         rb->freezeRotation = true;
         return go;
       }},
      {"a heavy compound body without gravity, spinning",
       [](TestWorld& t) {
         GameObject* go = NewBox(t, "compound", {-4, 2, 1}, {1, 1, 1});
         NewBox(t, "arm", {1.5f, 0, 0}, {2, 0.3f, 0.3f}, &go->transform());
         NewBox(t, "leg", {0, -1, 0.5f}, {0.3f, 1.5f, 0.3f}, &go->transform());
         auto* rb = go->AddComponent<Rigidbody>();
         rb->mass = 500;
         rb->useGravity = false;
         rb->angularDrag = 2;
         rb->AddTorque({0, 50, 20});
         return go;
       }},
      {"a falling body under a static trigger",
       [](TestWorld& t) {
         GameObject* go = NewBox(t, "static zone", {0, 1, 0}, {4, 2, 4}, nullptr, true);
         GameObject* body = NewBox(t, "dropped", {0, 4, 0}, {1, 1, 1}, &go->transform());
         body->AddComponent<Rigidbody>()->mass = 20;
         return go;
       }},
  };
  for (const Departed& d : cases) {
    TestWorld t;
    PhysicsSystem physics(t.world());
    GameObject* earlier = d.make(t);
    t.Frames(20);
    t.world().Destroy(earlier);
    t.Frames(1);
    ASSERT_EQ(physics.BodyCount(), 0u) << d.what;
    EXPECT_EQ(DropProbe(t), fresh) << d.what;
  }
}

}  // namespace
