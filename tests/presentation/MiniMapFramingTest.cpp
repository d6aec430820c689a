// The minimap in the shipped game scene frames the ring far markers are pulled in to: a
// marker on the ring lies wholly inside the minimap camera's picture, in every direction the
// camera may face, and the ring sits just inside the edge (the streets near the player stay
// large enough to read).

#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/Camera.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

class MiniMapFramingTest : public ShippedSceneFixture {};

TEST_F(MiniMapFramingTest, AFarShopMarkerLiesJustInsideTheMinimapsEdgeWhateverWayTheCameraFaces) {
  t.prefs().SetInt("Graphics", 0);
  Open(kGame);
  t.Seconds(1.0);
  CloseInterstitial();
  const Vec3 shop = Named("Shop Entrance").transform().GetPosition();
  GameObject& marker = Named("ShopMarker");
  const float markerHalf = 4;  // the shop marker's quad is 8 m wide
  GameObject& cameraObject = Named("MiniMap Camera");
  const Camera& camera = *cameraObject.GetComponent<Camera>();
  // The player far from the shop in eight directions; the main camera turned each way.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const float a = static_cast<float>(i) * 3.14159265f / 4;
    Player().transform().SetPosition({shop.x + 400 * std::cos(a), Player().transform().GetPosition().y, shop.z + 400 * std::sin(a)});
    Named("Main Camera").transform().SetRotation(Quat::Euler(10, static_cast<float>(i) * 45 + 20, 0));
    t.Frames(2);
    const Transform& view = cameraObject.transform();
    const Vec3 d = marker.transform().GetPosition() - view.GetPosition();
    const float across = std::fabs(Vec3::Dot(d, view.Right()));
    const float along = std::fabs(Vec3::Dot(d, view.Up()));
    const float half = std::fabs(camera.orthographicSize);
    EXPECT_LE(std::max(across, along) + markerHalf, half) << "the ring's marker falls off the minimap's edge";
  }
  const float half = std::fabs(camera.orthographicSize);
  EXPECT_LE(half, 90 + markerHalf + 10) << "the minimap shows far more than the ring: its streets shrink";
}

}  // namespace
