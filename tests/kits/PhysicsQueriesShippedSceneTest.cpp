// Ray queries over the shipped city with its traffic and crowd under way: the nearest hit is
// the nearest (nothing is hit before it, it is hit again just past it), and the yes-or-no
// query without a hit agrees with it for every ray, long or short, down or across.

#include <gtest/gtest.h>

#include <string>

#include "core/SaveKeys.h"
#include "platform/Prefs.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "presentation/AIContoller.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

/// Half the side of the square the rays start over (the city is about 600 m across).
constexpr float kReach = 290;
constexpr int kSteps = 24;
/// Metres around a hit's distance for the shorter and longer casts.
constexpr float kSlack = 0.01f;

struct RayFamily {
  const char* name;
  float height;     // start above the ground
  Vec3 direction;
  float length;
  uint32_t mask;
  QueryTriggers triggers;
  int minHits;      // rays of the grid that must hit something (the ground is under all of it)
};
void PrintTo(const RayFamily& f, std::ostream* os) { *os << f.name; }

class PhysicsQueriesShippedSceneTest : public ShippedSceneFixture, public ::testing::WithParamInterface<RayFamily> {
 protected:
  void SetUp() override {
    Prefs::SetInt(SaveKeys::BubbleIntroShowed, 1);
    Open(kGame);
    CloseInterstitial();
    t.Frames(240);  // cars and pedestrians spawn and move: the moving bodies' tree is busy
    ASSERT_GT(AIContoller::manager->currentVehicles, 0);
    ASSERT_GT(AIContoller::manager->currentHumans, 0);
  }
};

TEST_P(PhysicsQueriesShippedSceneTest, TheNearestHitIsNearestAndTheYesOrNoQueryAgrees) {
  const RayFamily f = GetParam();
  int hits = 0;
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j) {
      const Vec3 o{-kReach + 2 * kReach * i / kSteps, f.height, -kReach + 2 * kReach * j / kSteps};
      SCOPED_TRACE(testing::Message() << "from " << o.x << ", " << o.y << ", " << o.z);
      RaycastHit hit;
      const bool nearest = Physics::Raycast(o, f.direction, hit, f.length, f.mask, f.triggers);
      EXPECT_EQ(Physics::Raycast(o, f.direction, f.length, f.mask, f.triggers), nearest);
      if (!nearest) continue;
      hits += 1;
      EXPECT_LE(hit.distance, f.length);
      EXPECT_GE(hit.point.y, -kSlack) << "below the ground's top";
      if (hit.distance > kSlack) {
        EXPECT_FALSE(Physics::Raycast(o, f.direction, hit.distance - kSlack, f.mask, f.triggers))
            << "something before the nearest hit on " << hit.collider->gameObject().name;
        RaycastHit shorter;
        EXPECT_FALSE(Physics::Raycast(o, f.direction, shorter, hit.distance - kSlack, f.mask, f.triggers));
      }
      RaycastHit again;
      ASSERT_TRUE(Physics::Raycast(o, f.direction, again, hit.distance + kSlack, f.mask, f.triggers));
      EXPECT_EQ(again.collider, hit.collider);
      EXPECT_FLOAT_EQ(again.distance, hit.distance);
    }
  EXPECT_GE(hits, f.minHits);
}

constexpr int kGrid = (kSteps + 1) * (kSteps + 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsQueriesShippedSceneTest,
    ::testing::Values(RayFamily{"DownFromAbove", 60, Vec3::Down(), 70, kDefaultRaycastLayers, QueryTriggers::Ignore, kGrid},
                      RayFamily{"DownAtAWheel", 0.35f, Vec3::Down(), 0.6f, kDefaultRaycastLayers, QueryTriggers::Ignore, kGrid},
                      RayFamily{"DownWithTriggers", 3, Vec3::Down(), 4, kAllLayers, QueryTriggers::Collide, kGrid},
                      RayFamily{"DownAndInfinite", 60, Vec3::Down(), kInfinity, kDefaultRaycastLayers, QueryTriggers::Ignore, kGrid},
                      RayFamily{"AcrossEast", 1, Vec3::Right(), 120, kDefaultRaycastLayers, QueryTriggers::Ignore, 1},
                      RayFamily{"AcrossNorthWest", 0.8f, Vec3(-1, 0, 1).Normalized(), 120, kDefaultRaycastLayers,
                                QueryTriggers::Collide, 1},
                      RayFamily{"SlantingDown", 20, Vec3(1, -0.3f, 0.5f).Normalized(), 150, kDefaultRaycastLayers,
                                QueryTriggers::Ignore, kGrid / 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
