// Trigger and collision hooks: who receives them, when leaves are reported, and the
// relative velocity of a collision.

#include "tests/runtime/PhysicsFixture.h"

namespace {

class PhysicsContacts : public PhysicsFixture {
 protected:
  /// A static trigger zone 4 m wide centred at z = 10, logging what it sees.
  GameObject* Zone() {
    GameObject* zone = At("zone", {0, 0, 10});
    Box(zone, {4, 4, 4}, true);
    Log(zone);
    return zone;
  }
  /// A kinematic walker with a collider on its own object.
  GameObject* Walker(const std::string& name, Vec3 position) {
    GameObject* go = At(name, position);
    Body(go, true);
    Box(go, {0.5f, 1.8f, 0.5f});
    Log(go);
    return go;
  }
};

TEST_F(PhysicsContacts, TriggerEnterAndLeaveReachBothSidesAndTheBodyOnce) {
  Zone();
  GameObject* car = At("car", {0, 0, 0});
  Rigidbody* rb = Body(car, false, false);
  Log(car);
  GameObject* bumper = At("bumper", {0, 0, 1}, &car->transform());
  Box(bumper);
  Log(bumper);
  rb->SetVelocity({0, 0, 10});
  Walker("walker", {1.5f, 0, 10});  // beside the car's path; its object hears each hook once

  t.Frames(1);
  EXPECT_EQ(Count("zone:enter:walker"), 1u);
  EXPECT_EQ(Count("walker:enter:zone"), 1u);

  t.Seconds(2);  // the car crosses the zone
  for (const char* e : {"zone:enter:bumper", "bumper:enter:zone", "car:enter:zone", "zone:exit:bumper",
                        "bumper:exit:zone", "car:exit:zone"})
    EXPECT_EQ(Count(e), 1u) << e;
  EXPECT_EQ(Count("walker:enter:zone"), 1u);
  EXPECT_EQ(Count("walker:exit:zone"), 0u);
  // The leave comes after the enter for each receiver.
  auto at = [&](const std::string& e) { return std::find(journal.begin(), journal.end(), e) - journal.begin(); };
  EXPECT_LT(at("car:enter:zone"), at("car:exit:zone"));
}

// A trigger below a moving body (flagged right after it was added) keeps its place on it, the
// side a car's door is on, however the body is turned when it is made, and is no solid part.
struct BodyTriggerCase {
  const char* name;
  float yaw;         // degrees, the body's heading when made
  const char* meets;  // the post on the door's side
  const char* misses;
};
void PrintTo(const BodyTriggerCase& c, std::ostream* os) { *os << c.name; }

class PhysicsBodyTrigger : public PhysicsContacts, public ::testing::WithParamInterface<BodyTriggerCase> {};

TEST_P(PhysicsBodyTrigger, ATriggerOnABodyMeetsWhatIsBesideItsPlaceOnTheBody) {
  const BodyTriggerCase c = GetParam();
  for (float x : {3.0f, -3.0f}) {
    GameObject* post = At(x > 0 ? "east" : "west", {x, 0, 6});
    Box(post, {1, 2, 1});
    Log(post);
  }
  GameObject* car = At("car", {0, 0, 0});
  car->transform().SetRotation(Quat::Euler(0, c.yaw, 0));
  Box(car, {1.8f, 1.4f, 1.0f});
  Rigidbody* rb = Body(car, false, false);
  GameObject* door = At("door", {3, 0, 0}, &car->transform());
  Box(door, {1, 1, 1}, true);
  Log(door);
  t.Frames(1);
  rb->SetVelocity({0, 0, 6});
  t.Seconds(2);  // the car passes between the posts
  EXPECT_EQ(Count(std::string("door:enter:") + c.meets), 1u);
  EXPECT_EQ(Count(std::string("door:exit:") + c.meets), 1u);
  EXPECT_EQ(Count(std::string("door:enter:") + c.misses), 0u);
  // A trigger is no solid part: the car went by undisturbed.
  EXPECT_NEAR(car->transform().GetPosition().x, 0, 1e-3f);
  EXPECT_NEAR(car->transform().GetPosition().z, 12, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhysicsBodyTrigger,
                         ::testing::Values(BodyTriggerCase{"HeadingNorth", 0, "east", "west"},
                                           BodyTriggerCase{"HeadingSouth", 180, "west", "east"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsContacts, SwitchingOffInsideATriggerReportsTheLeaveToTheTriggerOnly) {
  Zone();
  GameObject* walker = Walker("walker", {0, 0, 10});
  t.Frames(1);
  ASSERT_EQ(Count("zone:enter:walker"), 1u);

  walker->SetActive(false);
  EXPECT_EQ(Count("zone:exit:walker"), 1u);  // right away, while the collider still exists
  EXPECT_EQ(Count("walker:exit:zone"), 0u);
  t.Frames(5);
  EXPECT_EQ(journal.size(), 3u);  // no ghost contacts while away

  walker->SetActive(true);
  t.Frames(1);
  EXPECT_EQ(Count("zone:enter:walker"), 2u);

  walker->GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_EQ(Count("zone:exit:walker"), 2u);
  walker->GetComponent<BoxCollider>()->SetEnabled(true);
  t.Frames(1);
  EXPECT_EQ(Count("zone:enter:walker"), 3u);
  EXPECT_EQ(Count("walker:enter:zone"), 3u);
}

TEST_F(PhysicsContacts, DestroyingInsideATriggerReportsTheLeaveToTheTriggerOnly) {
  GameObject* zone = Zone();
  GameObject* walker = Walker("walker", {-1, 0, 10});
  GameObject* other = Walker("other", {1, 0, 10});
  t.Frames(1);
  ASSERT_EQ(Count("zone:enter:walker"), 1u);

  Destroy(walker);
  t.Frames(1);
  EXPECT_EQ(Count("zone:exit:walker"), 1u);
  EXPECT_EQ(Count("walker:exit:zone"), 0u);
  EXPECT_EQ(Count("zone:exit:other"), 0u);

  // A trigger destroyed with things inside: they hear of it, the trigger does not.
  Destroy(zone);
  t.Frames(1);
  EXPECT_EQ(Count("other:exit:zone"), 1u);
  EXPECT_EQ(Count("zone:exit:other"), 0u);
  EXPECT_NE(other->GetComponent<BoxCollider>()->backend, nullptr);
}

TEST_F(PhysicsContacts, ColliderTakenOutByAnEarlierHookOfTheSameStepHearsNothingAndIsNotHeardOf) {
  GameObject* zone = Zone();
  GameObject* first = Walker("first", {-1, 0, 10});
  GameObject* second = Walker("second", {1, 0, 10});
  // A blast zone: the first thing entering takes everyone inside out of the scene.
  zone->GetComponent<ContactLog>()->onEnter = [&](Collider&) {
    first->SetActive(false);
    second->SetActive(false);
  };
  t.Frames(3);
  // Whichever pair comes first in handle order is delivered; the other collider is gone by then.
  ASSERT_EQ(Count("zone:enter:first") + Count("zone:enter:second"), 1u);
  const std::string in = Count("zone:enter:first") ? "first" : "second";
  const std::string out = in == "first" ? "second" : "first";
  EXPECT_EQ(Count("zone:exit:" + in), 1u);
  for (const std::string& e : journal) EXPECT_EQ(e.find(out), std::string::npos) << e;
}

TEST_F(PhysicsContacts, AThrowingHookIsLoggedAndTheOtherReceiversStillHearIt) {
  GameObject* zone = Zone();
  zone->GetComponent<ContactLog>()->throwOnEnter = true;
  Log(zone);  // a second recorder after the throwing one
  Walker("walker", {0, 0, 10});
  t.Frames(1);
  EXPECT_EQ(Count("zone:enter:walker"), 2u);
  EXPECT_EQ(Count("walker:enter:zone"), 1u);
  auto errors = t.log().Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("OnTriggerEnter"), std::string::npos);
  EXPECT_NE(errors[0].find("contact hook failed"), std::string::npos);
}

// A body reaching a pedestrian-sized box at just under and over 10 m/s: both sides hear
// one enter, and the relative velocity is the closing speed (other side relative to this).
struct ImpactCase {
  const char* name;
  float speed;
  bool targetKinematic;  // false: static box
  bool moverKinematic;   // true: a kinematic mover driven by its transform hits a dynamic pedestrian
};
void PrintTo(const ImpactCase& c, std::ostream* os) { *os << c.name; }

class PhysicsImpact : public PhysicsFixture, public ::testing::WithParamInterface<ImpactCase> {};

TEST_P(PhysicsImpact, RelativeVelocityIsTheClosingSpeedAtFirstContact) {
  constexpr float kSpeedTolerance = 0.05f;  // m/s
  const ImpactCase c = GetParam();
  GameObject* ped = At("ped", {0, 0.9f, 6});
  Box(ped, {0.6f, 1.8f, 0.4f});
  Rigidbody* pedBody = nullptr;
  if (c.moverKinematic)
    pedBody = Body(ped, false, false);
  else if (c.targetKinematic)
    pedBody = Body(ped, true);
  ContactLog* pedLog = Log(ped);

  GameObject* mover = At("mover", {0, 0.9f, 0});
  Box(mover, {1.8f, 1.4f, 1.0f});
  Rigidbody* moverBody = Body(mover, c.moverKinematic, false);
  ContactLog* moverLog = Log(mover);
  if (!c.moverKinematic) moverBody->SetVelocity({0, 0, c.speed});

  for (int frame = 0; frame < 60; ++frame) {
    if (c.moverKinematic) mover->transform().SetPosition(mover->transform().GetPosition() + Vec3{0, 0, c.speed / 60});
    t.Frames(1);
  }
  ASSERT_EQ(pedLog->collisions.size(), 1u);
  ASSERT_EQ(moverLog->collisions.size(), 1u);
  const Collision& seenByPed = pedLog->collisions[0];
  const Collision& seenByMover = moverLog->collisions[0];
  EXPECT_NEAR(seenByPed.relativeVelocity.z, c.speed, kSpeedTolerance);
  EXPECT_NEAR(seenByPed.relativeVelocity.x, 0, kSpeedTolerance);
  EXPECT_NEAR(seenByMover.relativeVelocity.z, -c.speed, kSpeedTolerance);
  EXPECT_EQ(seenByPed.relativeVelocity.Magnitude() > 10, c.speed > 10);
  // Each side's own speed at first contact, before the solver has slowed it.
  EXPECT_NEAR(seenByPed.otherVelocity.z, c.speed, kSpeedTolerance);
  EXPECT_NEAR(seenByMover.otherVelocity.Magnitude(), 0, kSpeedTolerance);

  EXPECT_EQ(seenByPed.collider, mover->GetComponent<BoxCollider>());
  EXPECT_EQ(seenByPed.rigidbody, moverBody);
  EXPECT_EQ(seenByPed.gameObject, mover);
  EXPECT_EQ(seenByMover.rigidbody, pedBody);
  EXPECT_EQ(seenByMover.transform, &ped->transform());
  EXPECT_NEAR(seenByPed.point.z, 5.8f, 0.2f);  // the pedestrian's front face
}

INSTANTIATE_TEST_SUITE_P(Cases, PhysicsImpact,
                         ::testing::Values(ImpactCase{"StaticSlow", 9.9f, false, false},
                                           ImpactCase{"StaticFast", 10.1f, false, false},
                                           ImpactCase{"KinematicSlow", 9.9f, true, false},
                                           ImpactCase{"KinematicFast", 10.1f, true, false},
                                           ImpactCase{"KinematicMoverFast", 10.1f, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
