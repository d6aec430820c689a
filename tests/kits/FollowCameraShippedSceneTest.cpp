// The follow cameras of the shipped game scene as a player meets them: the pointer pitches the
// aim within its limits, the centre of the view passes beside the player's body (so the
// crosshair reddens on what stands ahead), walls and cars pull the camera in so the player stays
// in sight and it eases back out, a jump moves the player up the view, and the vehicle camera
// turns with the pointer and eases back behind the car.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "combat/CrosshairColor.h"
#include "core/SaveKeys.h"
#include "platform/Prefs.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/traffic/TrafficCameras.h"
#include "platform/traffic/TrafficPopulation.h"
#include "platform/traffic/Vehicle.h"
#include "platform/traffic/VehicleEntry.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

float PitchOf(Vec3 v) { return std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)) * Mathf::Rad2Deg; }
float YawOf(Vec3 v) { return std::atan2(v.x, v.z) * Mathf::Rad2Deg; }

class FollowCameraShippedSceneTest : public ShippedSceneFixture {
 protected:
  void SetUp() override {
    Prefs::SetInt(SaveKeys::BubbleIntroShowed, 1);  // the introduction's camera would be the main one
    Open(kGame);
    CloseInterstitial();
    t.Frames(2);
    pc = PlayerCharacter::Instance();
    ASSERT_NE(pc, nullptr);
    cam = Camera::Main();
    ASSERT_NE(cam, nullptr);
    follow = cam->gameObject().GetComponent<PlayerCamera>();
    ASSERT_NE(follow, nullptr) << "the main camera is not the player camera";
  }

  /// Puts the player at a spot, heading and aim pitch, and lets the camera settle there.
  void Place(Vec3 at, float yaw, float pitch, int frames = 3) {
    pc->transform().SetPositionAndRotation(at, Quat::Euler(0, yaw, 0));
    if (Rigidbody* rb = pc->Body()) rb->SetVelocity(Vec3::Zero());
    pc->aimPitch = pitch;
    follow->Snap();
    t.Frames(frames);
  }

  /// Every collider the ray passes through within `range`, nearest first.
  static std::vector<Collider*> AllAlong(Ray ray, float range) {
    std::vector<Collider*> out;
    const Vec3 dir = ray.direction.Normalized();
    Vec3 from = ray.origin;
    float left = range;
    RaycastHit hit;
    while (left > 0 && Physics::Raycast(from, dir, hit, left, kDefaultRaycastLayers)) {
      out.push_back(hit.collider);
      from = hit.point + dir * 0.02f;
      left -= hit.distance + 0.02f;
    }
    return out;
  }

  bool OwnedByPlayer(const Collider& c) const { return c.transform().IsChildOf(pc->transform()); }

  /// The city's buildings (box colliders named Building_*).
  std::vector<BoxCollider*> Buildings() {
    std::vector<BoxCollider*> boxes, out;
    t.world().FindAll(boxes);
    for (BoxCollider* b : boxes)
      if (b->gameObject().name.starts_with("Building_")) out.push_back(b);
    return out;
  }
  static bool Inside(const BoxCollider& box, Vec3 p, float margin = 0) {
    const Vec3 l = box.transform().InverseTransformPoint(p) - box.center;
    return std::fabs(l.x) < box.size.x / 2 + margin && std::fabs(l.y) < box.size.y / 2 + margin &&
           std::fabs(l.z) < box.size.z / 2 + margin;
  }
  /// A tall, deep building near the start, with its centre and half sizes in the world.
  BoxCollider* BigBuildingNear(Vec3 p) {
    BoxCollider* best = nullptr;
    float bestDistance = 1e9f;
    for (BoxCollider* b : Buildings()) {
      if (b->size.x < 12 || b->size.z < 12 || b->size.y < 8) continue;
      const float d = Vec3::Distance(b->transform().GetPosition(), p);
      if (d < bestDistance) bestDistance = d, best = b;
    }
    return best;
  }

  /// True when nothing but the player stands between the camera and the player's head.
  bool SeesThePlayer() {
    const Vec3 eye = cam->transform().GetPosition();
    const Vec3 head = pc->GetPosition() + Vec3::Up() * 1.5f;
    for (Collider* c : AllAlong({eye, head - eye}, Vec3::Distance(eye, head)))
      if (!OwnedByPlayer(*c)) return false;
    return true;
  }

  PlayerCharacter* pc = nullptr;
  Camera* cam = nullptr;
  PlayerCamera* follow = nullptr;
};

TEST_F(FollowCameraShippedSceneTest, ThePointerPitchesTheAimWithinItsLimitsAndTheCameraLooksAlongIt) {
  const float rest = pc->aimPitch;
  const Vec3 start = pc->GetPosition();
  struct Case {
    const char* what;
    float pointerY;  // pixels over ten frames, up positive
    float expected;  // aim pitch after it
  };
  // 0.1 axis units a pixel, turnRate degrees a unit.
  const float perPixel = 0.1f * pc->turnRate;
  const Case cases[] = {
      {"a little up", 20, rest + 20 * perPixel},
      {"a little down", -20, rest - 20 * perPixel},
      {"far up stops at the upper limit", 2000, pc->maxAimPitch},
      {"far down stops at the lower limit", -2000, pc->minAimPitch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(start, 0, rest);
    for (int i = 0; i < 10; ++i) t.input().MovePointer(t.world().FrameCount() + 1 + i, {0, c.pointerY / 10});
    t.Frames(12);
    EXPECT_NEAR(pc->aimPitch, c.expected, 0.01f);
    EXPECT_NEAR(PitchOf(cam->transform().Forward()), pc->aimPitch, 0.5f) << "the camera does not look along the aim";
    EXPECT_NEAR(PitchOf(cam->ViewportPointToRay({0.5f, 0.5f, 0}).direction), pc->aimPitch, 0.5f);
  }
}

TEST_F(FollowCameraShippedSceneTest, TheCentreRayPassesBesideThePlayersBodyAtEveryPitchAndHeading) {
  const Vec3 start = pc->GetPosition();
  for (float yaw : {0.0f, 90.0f, 225.0f})
    for (float pitch : {pc->minAimPitch, -30.0f, pc->aimPitch, 0.0f, 25.0f, pc->maxAimPitch}) {
      SCOPED_TRACE("heading " + std::to_string(yaw) + ", pitch " + std::to_string(pitch));
      Place(start, yaw, pitch);
      const Ray centre = cam->ViewportPointToRay({0.5f, 0.5f, 0});
      for (Collider* c : AllAlong(centre, 60)) EXPECT_FALSE(OwnedByPlayer(*c)) << "the centre ray meets the player's " << c->gameObject().name;
    }
}

TEST_F(FollowCameraShippedSceneTest, TheCrosshairReddensOnACarStandingOnTheCentreRayAhead) {
  Place(pc->GetPosition(), 0, pc->aimPitch);
  CrosshairColor* crosshair = CrosshairColor::instance.Get();
  ASSERT_NE(crosshair, nullptr);
  ASSERT_FALSE(crosshair->crosshairs.empty());
  const Ray centre = cam->ViewportPointToRay({0.5f, 0.5f, 0});
  const Vec3 dir = centre.direction.Normalized();
  const Vec3 ahead = centre.origin + dir * 14.0f;
  TrafficPopulation* pop = TrafficPopulation::Active();
  ASSERT_NE(pop, nullptr);
  ASSERT_FALSE(pop->VehicleTemplates().empty());
  GameObject* car = t.world().Instantiate(*pop->VehicleTemplates().front(), {ahead.x, 0, ahead.z}, Quat::Euler(0, 90, 0));
  car->GetComponent<TrafficDriver>()->SetEnabled(false);
  t.Frames(3);
  const Color red{1, 0, 0, 1};
  EXPECT_EQ(crosshair->crosshairs.front()->color, red) << "the crosshair stays white on a car in its line";
}

TEST_F(FollowCameraShippedSceneTest, WallsAndCarsPullTheCameraInSoThePlayerStaysInSightAndItEasesBackOut) {
  BoxCollider* building = BigBuildingNear(pc->GetPosition());
  ASSERT_NE(building, nullptr);
  const Vec3 c = building->transform().TransformPoint(building->center);
  const float hx = building->size.x / 2, hz = building->size.z / 2;
  ASSERT_EQ(building->transform().GetRotation(), Quat::Identity()) << "the case spots assume unrotated buildings";
  struct Case {
    const char* what;
    Vec3 at;
    float yaw, pitch;
    std::function<void()> arrange;
  };
  GameObject* car = nullptr;
  const Case cases[] = {
      // Facing away from the wall, so the wanted place lies inside the building.
      {"back to a wall", {c.x, 0, c.z - hz - 0.7f}, 180, -3.5f, nullptr},
      // Just past the corner, looking away diagonally: the wanted place is behind the corner.
      {"at a corner", {c.x + hx + 0.8f, 0, c.z - hz - 0.8f}, 135, -3.5f, nullptr},
      {"at a corner, looking up", {c.x + hx + 0.8f, 0, c.z - hz - 0.8f}, 150, 30, nullptr},
      {"a car behind, looking up", {c.x + hx + 6, 0, c.z - hz - 6}, 0, 15,
       [&] {
         car = t.world().Instantiate(*TrafficPopulation::Active()->VehicleTemplates().front(),
                                     {c.x + hx + 6, 0, c.z - hz - 9.5f}, Quat::Euler(0, 90, 0));
         car->GetComponent<TrafficDriver>()->SetEnabled(false);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.arrange) k.arrange();
    Place(k.at, k.yaw, k.pitch);
    const Vec3 eye = cam->transform().GetPosition();
    for (BoxCollider* b : Buildings()) EXPECT_FALSE(Inside(*b, eye)) << "the camera is inside " << b->gameObject().name;
    EXPECT_TRUE(SeesThePlayer()) << "the camera at " << eye.x << ", " << eye.y << ", " << eye.z << " does not see the player";
    EXPECT_LT(follow->CurrentDistance(), follow->distance - 0.5f) << "the camera was not pulled in";
    if (car) {
      t.world().Destroy(car);
      car = nullptr;
      t.Frames(1);
    }
  }
  // Out in the open it goes back to its distance, gently.
  const Vec3 open{c.x + hx + 4, 0, c.z - hz - 4};
  Place({c.x, 0, c.z - hz - 0.7f}, 180, -3.5f);
  const float pulled = follow->CurrentDistance();
  pc->transform().SetPositionAndRotation(open, Quat::Euler(0, 135, 0));
  t.Frames(1);
  EXPECT_LT(follow->CurrentDistance(), pulled + 1.0f) << "it jumped back out at once";
  t.Seconds(3);
  EXPECT_NEAR(follow->CurrentDistance(), follow->distance, 0.1f);
}

TEST_F(FollowCameraShippedSceneTest, AtABuildingsCornerTheCameraStaysBackWithThePlayerInSight) {
  BoxCollider* building = BigBuildingNear(pc->GetPosition());
  ASSERT_NE(building, nullptr);
  ASSERT_EQ(building->transform().GetRotation(), Quat::Identity()) << "the case spots assume unrotated buildings";
  // Spots from the building's south-east corner (east +x, north +z); the capsule's radius is 0.3,
  // so 0.31 from a face is touching it.
  const Vec3 corner = building->transform().TransformPoint(building->center) +
                      Vec3{building->size.x / 2, 0, -building->size.z / 2};
  struct Case {
    const char* what;
    float east, north, yaw;
  };
  const Case cases[] = {
      {"touching the south face, walking to the corner (the wall on the left)", -0.5f, -0.31f, 90},
      {"touching the south face, walking from the corner (the wall on the right)", -0.5f, -0.31f, 270},
      {"touching the south face, facing it", -0.5f, -0.31f, 0},
      {"touching the south face, turned from it and the corner", -0.5f, -0.31f, 210},
      {"touching the east face, walking to the corner (the wall on the right)", 0.31f, 0.5f, 180},
      {"touching the east face, walking from the corner (the wall on the left)", 0.31f, 0.5f, 0},
      {"touching the east face, turned from it to the corner", 0.31f, 0.5f, 225},
      {"touching the east face, looking past the corner's far side", 0.31f, 0.5f, 60},
      {"just past the corner, the shoulder over it", 0.31f, -0.35f, 180},
      {"just past the corner the other way, the shoulder over it", 0.35f, -0.31f, 270},
      {"beside the east face, looking past the corner's far side", 0.6f, 0.5f, 60},
  };
  for (const Case& k : cases)
    for (float pitch : {pc->minAimPitch, pc->aimPitch, pc->maxAimPitch}) {
      SCOPED_TRACE(std::string(k.what) + ", pitch " + std::to_string(pitch));
      Place(corner + Vec3{k.east, -corner.y, k.north}, k.yaw, pitch);
      const Vec3 eye = cam->transform().GetPosition();
      const Vec3 head = pc->GetPosition() + Vec3::Up() * 1.5f, chest = pc->GetPosition() + Vec3::Up() * 0.9f;
      for (BoxCollider* b : Buildings()) EXPECT_FALSE(Inside(*b, eye, 0.2f)) << "the camera is in " << b->gameObject().name;
      // Closer than this the near plane cuts the figure away or the camera is inside it.
      EXPECT_GT(Vec3::Distance(eye, head), 1.2f) << "the camera is pulled into the player";
      for (Vec3 part : {head, chest})
        for (Collider* c : AllAlong({eye, part - eye}, Vec3::Distance(eye, part)))
          EXPECT_TRUE(OwnedByPlayer(*c)) << c->gameObject().name << " stands between the camera and the player";
    }
}

TEST_F(FollowCameraShippedSceneTest, AJumpCarriesThePlayerUpTheViewAndTheCameraCatchesUpAfter) {
  const Vec3 start = pc->GetPosition();
  Place(start, 0, pc->aimPitch, 30);
  ASSERT_TRUE(pc->IsGrounded());
  // How far up the view (degrees) the player's head is.
  auto headElevation = [&] {
    const Vec3 local = cam->transform().GetRotation().Inverse() * (pc->GetPosition() + Vec3::Up() * 1.5f - cam->transform().GetPosition());
    return PitchOf({0, local.y, local.z});
  };
  const float atRest = headElevation();
  const float camRest = cam->transform().GetPosition().y;
  pc->Jump();
  float highest = atRest, bodyTop = start.y, camAtBodyTop = camRest;
  for (int i = 0; i < 90; ++i) {
    t.Frames(1);
    highest = std::max(highest, headElevation());
    if (pc->GetPosition().y > bodyTop) bodyTop = pc->GetPosition().y, camAtBodyTop = cam->transform().GetPosition().y;
  }
  ASSERT_GT(bodyTop - start.y, 0.8f) << "no jump";
  EXPECT_GT(highest - atRest, 4.0f) << "the player stays put in the view while jumping";
  EXPECT_LT(camAtBodyTop - camRest, (bodyTop - start.y) * 0.9f) << "the camera rises with the body rigidly";
  t.Seconds(1.5);
  EXPECT_NEAR(headElevation(), atRest, 0.5f) << "the camera did not catch up after landing";
}

TEST_F(FollowCameraShippedSceneTest, TheVehicleCameraTurnsWithThePointerAndEasesBackBehindTheCar) {
  TrafficPopulation* pop = TrafficPopulation::Active();
  ASSERT_NE(pop, nullptr);
  const Vec3 at = pc->GetPosition() + Vec3{-4, 0, 8};
  GameObject* car = t.world().Instantiate(*pop->VehicleTemplates().front(), at, Quat::Euler(0, 0, 0));
  t.Frames(2);
  auto* entry = pc->gameObject().GetComponent<VehicleEntryControl>();
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->GetIn(*car->GetComponent<VehicleFittings>()));
  t.Frames(3);
  Camera* main = Camera::Main();
  ASSERT_NE(main, nullptr);
  VehicleCamera* inCar = main->gameObject().GetComponent<VehicleCamera>();
  ASSERT_NE(inCar, nullptr) << "driving, the main camera is not the vehicle camera";
  auto yawFromCar = [&] { return Mathf::WrapAngle(YawOf(main->transform().Forward()) - car->transform().GetEulerAngles().y); };
  EXPECT_NEAR(yawFromCar(), 0, 1.0f);
  for (int i = 0; i < 10; ++i) t.input().MovePointer(t.world().FrameCount() + 1 + i, {10, 4});
  t.Frames(12);
  EXPECT_NEAR(yawFromCar(), 100 * 0.1f * pc->turnRate, 2.0f) << "the pointer does not turn the vehicle camera";
  EXPECT_GT(PitchOf(main->transform().Forward()), inCar->restPitch + 2) << "the pointer does not pitch it";
  t.Frames(20);  // resting, not yet long enough to ease back
  EXPECT_GT(std::fabs(yawFromCar()), 5.0f);
  t.Seconds(4);
  EXPECT_NEAR(yawFromCar(), 0, 1.0f) << "it did not ease back behind the car";
  EXPECT_NEAR(PitchOf(main->transform().Forward()), inCar->restPitch, 1.0f);
}

}  // namespace

