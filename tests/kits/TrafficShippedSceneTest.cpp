// Traffic and getting into cars in the shipped game scene: cars are placed inside the distance
// at which vehicles are switched off and out of the camera's sight, so a walking player meets
// cars that drive; the get-in key works anywhere within reach of a car's body, says so on the
// screen, and getting out leaves the player where it works again.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/SaveKeys.h"
#include "platform/Prefs.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/traffic/TrafficSpawner.h"
#include "platform/traffic/Vehicle.h"
#include "platform/traffic/VehicleEntry.h"
#include "presentation/AIContoller.h"
#include "presentation/MobileOptimization.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

// SetUp stores the intro key before it opens the game scene, then closes the interstitial and runs
// two frames before looking up the player and its vehicle entry control. A failed assertion there
// keeps the test body from running, so the tests use both pointers unchecked. One test walks the
// player and watches the active vehicles; the other places cars and drives the entry control by
// key, comparing its state with the prompt and the touch control.
class TrafficShippedSceneTest : public ShippedSceneFixture {
 protected:
  void SetUp() override {
    Prefs::SetInt(SaveKeys::BubbleIntroShowed, 1);
    Open(kGame);
    CloseInterstitial();
    t.Frames(2);
    pc = PlayerCharacter::Instance();
    ASSERT_NE(pc, nullptr);
    entry = pc->gameObject().GetComponent<VehicleEntryControl>();
    ASSERT_NE(entry, nullptr);
  }
  PlayerCharacter* pc = nullptr;
  VehicleEntryControl* entry = nullptr;
};

TEST_F(TrafficShippedSceneTest, WithinAMinuteOfWalkingCarsDrivePastWithinFortyMetres) {
  ASSERT_NE(MobileOptimization::instance.Get(), nullptr);
  const float switchOff = MobileOptimization::instance->vehicleDistanceField;
  float nearestMoving = 1e9f;
  int spawnedFar = 0, seen = 0;
  std::vector<const GameObject*> known;
  // Walks the pavement: forward, turning a quarter now and then.
  for (int second = 0; second < 60; ++second) {
    if (second % 15 == 0) {
      // Ten pointer moves of 30 are queued for ten successive frames starting with the next, 300
      // in all, at seconds 0, 15, 30 and 45. They take effect while the frames below run.
      for (int i = 0; i < 10; ++i) t.input().MovePointer(t.world().FrameCount() + 1 + i, {30, 0});
    }
    // The key is held for 60 frames, the same number the loop below steps through, so the walk
    // goes on without a gap.
    t.PressKey(KeyCode::W, 60);
    for (int f = 0; f < 60; ++f) {
      t.Frames(1);
      const Vec3 here = pc->GetPosition();
      for (const Ref<GameObject>& v : AIContoller::manager->activeVehicles) {
        const GameObject* go = v.Get();
        // A reference whose car is gone yields null and is skipped.
        if (!go) continue;
        const float d = Vec3::Distance(go->transform().GetPosition(), here);
        if (std::find(known.begin(), known.end(), go) == known.end()) {
          known.push_back(go);
          ++seen;
          // The distance is judged only in the frame a car is first seen, so one that later drives
          // out of range does not count as placed too far away.
          spawnedFar += d >= switchOff;
        }
        const auto* drive = go->GetComponent<VehicleDriveControl>();
        // The absolute value lets a reversing car count; parked, crawling and inactive ones do
        // not.
        if (go->ActiveInHierarchy() && drive && std::fabs(drive->currentSpeed) > 2 && d < nearestMoving) nearestMoving = d;
      }
    }
  }
  EXPECT_GT(seen, 0) << "no traffic at all";
  EXPECT_EQ(spawnedFar, 0) << "cars placed where they are switched off";
  EXPECT_LT(nearestMoving, 40.0f) << "no car drove within 40 m of the walking player";
}

TEST_F(TrafficShippedSceneTest, GetInWorksWithinReachOfEveryCarsBodyShowsAPromptAndWorksAgainAfterGettingOut) {
  GameObject* prompt = &Named("GetInPrompt");
  const UiText* touch = Named("PlayerControls").transform().Find("EnterVehicle")->gameObject().GetComponent<UiText>();
  ASSERT_NE(touch, nullptr);
  // Fixed once before the loop, because the cases move the player about and each car should stand
  // in the same place.
  const Vec3 spot = pc->GetPosition() + Vec3{-4, 0, 10};
  for (const Template* tpl : AIContoller::manager->VehicleTemplates()) {
    GameObject* car = t.world().Instantiate(*tpl, spot, Quat::Euler(0, 90, 0));
    // With its driver off and no throttle or steering, the car stays put while the player is
    // placed around it.
    car->GetComponent<TrafficDriver>()->SetEnabled(false);
    car->GetComponent<VehicleDriveControl>()->SetInput(0, 0, true);
    auto* fittings = car->GetComponent<VehicleFittings>();
    t.Frames(2);
    struct Case {
      const char* what;
      Vec3 local;  // from the car, in its own axes
      bool gets;
    };
    const BoxCollider* box = car->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    // Offsets start from the body's sides, so they fit cars of different sizes: for a car 2 m
    // wide, the far door case stands 3.3 m from the middle. A gap of 2.3 m is within reach and 2.8
    // m is not. The corner case is 2 m out on both axes, about 2.83 m diagonally, so it fails
    // although each axis alone would pass.
    const float hx = box->size.x / 2, hz = box->size.z / 2;
    const Case cases[] = {
        {"at the driver's door", {-hx - 0.5f, 0, 0}, true},
        {"by the far door", {hx + 2.3f, 0, 0}, true},
        {"at the back of the driver's side", {-hx - 2.3f, 0, -hz + 0.2f}, true},
        {"behind the boot", {0, 0, -hz - 2.3f}, true},
        {"beyond reach of the side", {-hx - 2.8f, 0, 0}, false},
        {"beyond reach of a corner", {-hx - 2.0f, 0, hz + 2.0f}, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(tpl->Name() + std::string(": ") + c.what);
      // The small lift keeps the player from starting in the ground, and clearing the velocity
      // next stops motion from the previous case carrying it off the spot.
      pc->transform().SetPosition(car->transform().TransformPoint(c.local) + Vec3{0, 0.05f, 0});
      pc->Body()->SetVelocity(Vec3::Zero());
      t.Frames(2);
      EXPECT_EQ(entry->NearbyVehicle() == fittings, c.gets);
      EXPECT_EQ(prompt->ActiveSelf(), c.gets);
      if (c.gets) {
        EXPECT_EQ(prompt->GetComponent<UiText>()->text, "F  Get in");
      }
      EXPECT_EQ(touch->color == entry->litColor, c.gets) << "the touch control is not lit exactly when it works";
      // The key is pressed in the out-of-reach cases too, where it must do nothing.
      t.PressKey(VehicleKeys::EnterExit);
      t.Frames(1);
      EXPECT_EQ(entry->IsDriving(), c.gets);
      if (!entry->IsDriving()) continue;
      EXPECT_FALSE(prompt->ActiveSelf()) << "the prompt shows while driving";
      t.PressKey(VehicleKeys::EnterExit);
      t.Frames(3);
      ASSERT_FALSE(entry->IsDriving());
      // Checked after getting out by key, before the player is moved again, so it tests the very
      // place where the car let the player out.
      EXPECT_EQ(entry->NearbyVehicle(), fittings) << "got out where getting in again does not work";
      t.PressKey(VehicleKeys::EnterExit);
      t.Frames(1);
      EXPECT_TRUE(entry->IsDriving()) << "the key does not get in again where the player got out";
      // The player must be on foot again before the next case moves it, and before the car is
      // destroyed after the last one.
      entry->GetOut();
      t.Frames(1);
    }
    t.world().Destroy(car);
    t.Frames(1);
  }
}

}  // namespace
