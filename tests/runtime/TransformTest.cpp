// Transforms and rotation conventions: local and world placement, reparenting, look-at, Euler angles.

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/TestWorld.h"

namespace {

// Checks rotations, vectors, transform hierarchies, random draws and change stamps against results
// worked out by hand. Vectors are compared per component within a small tolerance, since chained
// rotations leave rounding errors, and exact comparison is kept for values that must be identical.
// The hierarchy tests build small parent and child chains in a TestWorld and read placements back
// in local and world terms. Random tests set the seed first, so their draws are the same on every
// run.
void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(RotationTest, EulerAnglesFollowTheEngineConventions) {
  // Yaw turns forward toward +x; pitch 90 looks straight down; Euler angles round-trip.
  ExpectNear(Quat::Euler(0, 90, 0) * Vec3::Forward(), Vec3::Right());
  ExpectNear(Quat::Euler(90, 0, 0) * Vec3::Forward(), Vec3::Down());
  ExpectNear(Quat::Euler(0, 0, 90) * Vec3::Right(), Vec3::Up());
  // At a pitch of 90 or -90, yaw and roll turn about the same line, so different angles can
  // describe one rotation. The loop therefore compares the rotations and not the angles.
  const Vec3 cases[] = {{10, 20, 30}, {-90, 0, 0}, {90, 45, 0}, {0, 270, 0}, {45, 135, 350}};
  for (Vec3 e : cases) {
    Quat q = Quat::Euler(e);
    Quat back = Quat::Euler(q.EulerAngles());
    EXPECT_LT(Quat::Angle(q, back), 0.05f) << e.x << "," << e.y << "," << e.z;
  }
  Vec3 yawOnly = Quat::Euler(0, 250, 0).EulerAngles();
  // A pure yaw comes back as 250 and not as the equivalent -110.
  EXPECT_NEAR(yawOnly.y, 250, 1e-3);
}

TEST(RotationTest, LookRotationAndSlerp) {
  // The direction need not have unit length: (1, 0, 1) is accepted as it stands.
  Quat q = Quat::LookRotation({1, 0, 1});
  ExpectNear(q * Vec3::Forward(), Vec3(1, 0, 1).Normalized());
  ExpectNear(q * Vec3::Up(), Vec3::Up());
  Quat down = Quat::LookRotation(Vec3::Down());  // parallel to up must not degenerate
  ExpectNear(down * Vec3::Forward(), Vec3::Down());
  Quat a = Quat::Euler(0, 0, 0), b = Quat::Euler(0, 90, 0);
  // Halfway between yaw 0 and yaw 90 is yaw 45.
  EXPECT_NEAR(Quat::Angle(Quat::Slerp(a, b, 0.5f), Quat::Euler(0, 45, 0)), 0, 0.05f);
  EXPECT_EQ(Quat::Slerp(a, b, 2.0f), Quat::Slerp(a, b, 1.0f));  // factor clamped
}

TEST(VectorTest, MoveTowardsNeverOvershoots) {
  // A step of 3 toward a point 10 away gives 3, and toward a point 1 away it stops on the point.
  // With no distance left, a division by the length would give NaN, which the comparison would
  // reject.
  ExpectNear(Vec3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0});
  ExpectNear(Vec3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), {1, 0, 0});
  ExpectNear(Vec3::MoveTowards({5, 5, 5}, {5, 5, 5}, 3), {5, 5, 5});
}

TEST(TransformTest, ChildFollowsParentAndReparentKeepsWorldPlacement) {
  TestWorld t;
  GameObject* parent = t.Object("parent");
  GameObject* child = t.Object("child");
  parent->transform().SetPosition({10, 0, 0});
  parent->transform().SetRotation(Quat::Euler(0, 90, 0));
  // Passing false keeps the local values as they are, so the child takes its placement from the
  // new parent.
  child->transform().SetParent(&parent->transform(), false);
  child->transform().SetLocalPosition({0, 0, 2});  // 2 m ahead of the parent = +x in world
  ExpectNear(child->transform().GetPosition(), {12, 0, 0});
  ExpectNear(child->transform().Forward(), Vec3::Right());

  GameObject* other = t.Object("other");
  other->transform().SetPosition({0, 5, 0});
  other->transform().SetLocalScale({2, 2, 2});
  child->transform().SetParent(&other->transform());  // keeps world placement
  ExpectNear(child->transform().GetPosition(), {12, 0, 0});
  ExpectNear(child->transform().Forward(), Vec3::Right());
  // Relative to other, the point is (12, -5, 0), and the scale of 2 halves it to (6, -2.5, 0). The
  // local position has to change like this for the world position to stay put.
  ExpectNear(other->transform().InverseTransformPoint({12, 0, 0}), child->transform().GetLocalPosition());
  EXPECT_EQ(&child->transform().Root(), &other->transform());

  child->transform().SetParent(nullptr);
  ExpectNear(child->transform().GetLocalPosition(), {12, 0, 0});
  // A parent cannot become its own descendant's child.
  other->transform().SetParent(&parent->transform());
  // Other is already below parent, so this request would close a loop. It is refused and parent
  // stays a root.
  parent->transform().SetParent(&other->transform());
  EXPECT_EQ(parent->transform().Parent(), nullptr);
}

TEST(TransformTest, LookAtAndRotateAboutOwnAxes) {
  TestWorld t;
  Transform& tr = t.Object("o")->transform();
  tr.SetPosition({0, 0, 0});
  tr.LookAt({0, 10, 10});  // pitches up toward the point
  ExpectNear(tr.Forward(), Vec3(0, 1, 1).Normalized());
  tr.SetRotation(Quat::Euler(0, 90, 0));
  // The axis is given in the object's own space. After the yaw its right points to -z, and the
  // roll carries up onto the old left, which is +z.
  tr.Rotate(Vec3::Forward(), 90);  // own forward is world +x: roll about it
  ExpectNear(tr.Forward(), Vec3::Right());
  ExpectNear(tr.Up(), Vec3(0, 0, 1), 1e-4f);
}

TEST(RandomTest, SeededSequencesRepeatAndRangesHoldTheirBounds) {
  Random::SetSeed(42);
  std::vector<int> first;
  for (int i = 0; i < 50; ++i) first.push_back(Random::Range(0, 100));
  // Setting the same seed again restarts the sequence from its first draw.
  Random::SetSeed(42);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Random::Range(0, 100), first[i]);

  struct Case { int lo, hi; };
  // The range {0, 1} can only give 0, while {3, 3} and {7, 2} are empty.
  for (Case c : {Case{0, 1}, Case{0, 6}, Case{-5, 5}, Case{1, 100}, Case{3, 3}, Case{7, 2}}) {
    int seenLo = INT32_MAX, seenHi = INT32_MIN;
    // For the widest range, 1 to 99, the chance that 2000 uniform draws miss a given end is about
    // one in a billion, so both bounds can be expected to appear.
    for (int i = 0; i < 2000; ++i) {
      int v = Random::Range(c.lo, c.hi);
      seenLo = std::min(seenLo, v);
      seenHi = std::max(seenHi, v);
    }
    if (c.hi <= c.lo) {
      EXPECT_EQ(seenLo, c.lo);  // an empty range yields its lower bound
      EXPECT_EQ(seenHi, c.lo);
    } else {
      EXPECT_EQ(seenLo, c.lo) << c.lo << ".." << c.hi;
      EXPECT_EQ(seenHi, c.hi - 1) << "upper bound is exclusive";
    }
  }
  for (int i = 0; i < 1000; ++i) EXPECT_LE(Random::InsideUnitSphere().SqrMagnitude(), 1.0f);
  for (int i = 0; i < 1000; ++i) {
    float f = Random::Range(2.0f, 3.0f);
    EXPECT_GE(f, 2.0f);
    // Unlike the integer form, the float range is allowed to return its upper bound.
    EXPECT_LE(f, 3.0f);
  }
}

TEST(RandomTest, IntegerDrawsAreUniform) {
  Random::SetSeed(7);
  int counts[6] = {};
  const int n = 60000;
  for (int i = 0; i < n; ++i) ++counts[Random::Range(0, 6)];
  // The expected count is 10000 and the margin 500, over five times the standard deviation of
  // about 91, so an even generator has ample room.
  for (int c : counts) EXPECT_NEAR(c, n / 6, n / 6 * 0.05);  // within 5 %
}

// Every way of changing a placement moves the change clock on, for the transform and every
// transform below it; reading does not.
TEST(TransformStampTest, EveryChangeAndNoReadMovesTheStamp) {
  TestWorld t;
  GameObject* parent = t.Object("parent");
  GameObject* child = t.Object("child");
  GameObject* other = t.Object("other");
  child->transform().SetParent(&parent->transform());
  struct Case {
    const char* name;
    std::function<void()> act;
    bool changes;
  };
  Transform& p = parent->transform();
  Transform& c = child->transform();
  // The cases run in order on the same transforms, so each one starts from what the previous one
  // left. Each setter is given a value that differs from the current one, so a real change takes
  // place.
  const Case cases[] = {
      {"SetPosition", [&] { p.SetPosition({1, 2, 3}); }, true},
      {"SetRotation", [&] { p.SetRotation(Quat::Euler(0, 30, 0)); }, true},
      {"SetPositionAndRotation", [&] { p.SetPositionAndRotation({0, 1, 0}, Quat::Identity()); }, true},
      {"SetEulerAngles", [&] { p.SetEulerAngles({0, 45, 0}); }, true},
      {"SetLocalPosition", [&] { p.SetLocalPosition({4, 0, 0}); }, true},
      {"SetLocalRotation", [&] { p.SetLocalRotation(Quat::Euler(10, 0, 0)); }, true},
      {"SetLocalEulerAngles", [&] { p.SetLocalEulerAngles({0, 0, 5}); }, true},
      {"SetLocalScale", [&] { p.SetLocalScale({2, 2, 2}); }, true},
      {"Rotate (self)", [&] { p.Rotate({0, 10, 0}); }, true},
      {"Rotate (world)", [&] { p.Rotate({0, 1, 0}, 10, Space::World); }, true},
      {"LookAt", [&] { p.LookAt({5, 0, 9}); }, true},
      {"SetParent", [&] { p.SetParent(&other->transform()); }, true},
      {"reads", [&] {
         (void)p.GetPosition(), (void)p.GetRotation(), (void)p.Forward(), (void)c.TransformPoint({1, 0, 0});
       }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The clock is shared by all transforms, so a stamp above this value can only come from a
    // change made during the act.
    const uint64_t before = Transform::ChangeClock();
    const uint64_t own = p.ChangeStamp();
    k.act();
    EXPECT_EQ(p.ChangeStamp() > own, k.changes);
    EXPECT_EQ(c.ChainStamp() > before, k.changes) << "the child's chain sees its parent's change";
    // The child's own stamp stays still while its chain stamp moves, so code that depends on world
    // placement has to read ChainStamp.
    EXPECT_EQ(c.ChangeStamp() > before, false) << "the child itself did not change";
  }
}

}  // namespace
