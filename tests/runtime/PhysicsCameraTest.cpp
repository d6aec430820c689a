// Cameras: viewport rays for perspective and orthographic views, and the main camera.

#include <gtest/gtest.h>

#include "platform/physics/Camera.h"
#include "tests/support/TestWorld.h"

namespace {

struct ViewportCase {
  const char* name;
  bool orthographic;
  float size;  // field of view in degrees, or orthographic size
  Vec3 viewport;
  Vec3 origin;     // expected, world
  Vec3 direction;  // expected, world (unit)
};
void PrintTo(const ViewportCase& c, std::ostream* os) { *os << c.name; }

class PhysicsCameraRay : public ::testing::TestWithParam<ViewportCase> {};

// A camera at (1, 2, 3) turned to look along +x, aspect 2, near plane 0.5.
TEST_P(PhysicsCameraRay, RayStartsOnTheNearPlaneThroughTheViewportPoint) {
  const ViewportCase c = GetParam();
  TestWorld t;
  GameObject* go = t.Object("cam");
  go->transform().SetPosition({1, 2, 3});
  go->transform().SetEulerAngles({0, 90, 0});
  auto* cam = go->AddComponent<Camera>();
  cam->orthographic = c.orthographic;
  (c.orthographic ? cam->orthographicSize : cam->fieldOfView) = c.size;
  cam->aspect = 2;
  cam->nearClipPlane = 0.5f;

  Ray r = cam->ViewportPointToRay(c.viewport);
  EXPECT_NEAR(r.origin.x, c.origin.x, 1e-4f);
  EXPECT_NEAR(r.origin.y, c.origin.y, 1e-4f);
  EXPECT_NEAR(r.origin.z, c.origin.z, 1e-4f);
  Vec3 d = r.direction.Normalized();
  EXPECT_NEAR(d.x, c.direction.x, 1e-4f);
  EXPECT_NEAR(d.y, c.direction.y, 1e-4f);
  EXPECT_NEAR(d.z, c.direction.z, 1e-4f);
}

// Camera right is world -z after the turn, camera up stays world +y.
const float kS = 1 / std::sqrt(6.0f);  // (1, 0.5, 1) normalised, for a 90 degree view with aspect 2
INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsCameraRay,
    ::testing::Values(
        ViewportCase{"PerspectiveCentre", false, 90, {0.5f, 0.5f, 7}, {1.5f, 2, 3}, {1, 0, 0}},
        ViewportCase{"PerspectiveTopRight", false, 90, {1, 1, 0}, {1.5f, 2.5f, 2}, {kS, kS, -2 * kS}},
        ViewportCase{"PerspectiveBottomLeft", false, 90, {0, 0, 0}, {1.5f, 1.5f, 4}, {kS, -kS, 2 * kS}},
        ViewportCase{"OrthographicCentre", true, 5, {0.5f, 0.5f, 0}, {1.5f, 2, 3}, {1, 0, 0}},
        ViewportCase{"OrthographicTopRight", true, 5, {1, 1, 0}, {1.5f, 7, -7}, {1, 0, 0}},
        ViewportCase{"OrthographicMirrored", true, -5, {1, 1, 0}, {1.5f, -3, 13}, {1, 0, 0}},
        ViewportCase{"OrthographicMirroredQuarter", true, -4, {0.75f, 0.25f, 0}, {1.5f, 4, 7}, {1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsCamera, MainIsTheEarliestEnabledCameraOnAnActiveTaggedObject) {
  TestWorld t;
  EXPECT_EQ(Camera::Main(), nullptr);
  auto make = [&](const char* name, const char* tag) {
    GameObject* go = t.Object(name);
    go->tag = tag;
    return go->AddComponent<Camera>();
  };
  make("untagged", "Untagged");
  Camera* off = make("off", "MainCamera");
  off->SetEnabled(false);
  Camera* hidden = make("hidden", "MainCamera");
  hidden->gameObject().SetActive(false);
  Camera* first = make("first", "MainCamera");
  Camera* second = make("second", "MainCamera");
  EXPECT_EQ(Camera::Main(), first);

  first->gameObject().SetActive(false);
  EXPECT_EQ(Camera::Main(), second);
  off->SetEnabled(true);
  EXPECT_EQ(Camera::Main(), second);
  Destroy(&second->gameObject());
  EXPECT_EQ(Camera::Main(), off);  // a camera being destroyed is no longer the main one
  t.Frames(1);
  EXPECT_EQ(Camera::Main(), off);
}

}  // namespace
