// The population manager at the creation of the game scene: limits and view distance from the
// store, the far clip of the player's camera, `player` and the registration.

#include <gtest/gtest.h>

#include <optional>

#include "core/SaveKeys.h"
#include "platform/physics/Camera.h"
#include "platform/traffic/TrafficKit.h"
#include "presentation/AIContoller.h"
#include "runtime/physics/PhysicsSystem.h"
#include "tests/support/TestWorld.h"

namespace {

/// Loads the scene part the manager needs: the camera rig the configured `player` points at, a
/// separate follow camera, the vehicle camera and the manager, all created by one load.
AIContoller* Load(TestWorld& t, const std::string& name = "Population") {
  t.LoadJson(R"({"objects": [
    {"name": "Rig)" + name + R"(", "components": [{"type": "Camera"}]},
    {"name": "Follow)" + name + R"(", "components": [{"type": "Camera"}, {"type": "PlayerCamera"}]},
    {"name": "Drive)" + name + R"(", "components": [{"type": "Camera"}, {"type": "VehicleCamera", "enabled": false}]},
    {"name": ")" + name + R"(", "components": [{"type": "AIContoller", "player": "Rig)" + name + R"(",
      "playerCamera": "Follow)" + name + R"(", "vehicleCamera": "Drive)" + name + R"("}]}]})");
  return t.world().Find(name)->GetComponent<AIContoller>();
}

void Register(TestWorld& t) {
  RegisterPhysicsTypes(t.world());
  RegisterTrafficTypes(t.world());
  t.world().RegisterComponent<AIContoller>();
}

TEST(AIContollerTest, LoadsTheStoredLimitsAndAppliesTheViewDistance) {
  struct Case {
    const char* level;
    std::optional<int> vehicles, humans, view;
    int maxVehicles, maxHumans, viewDistance;
  };
  const Case cases[] = {
      {"nothing stored", {}, {}, {}, 20, 8, 150},
      {"ultra", 12, 10, 360, 12, 10, 360},
      {"lowest", 4, 2, 60, 4, 2, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    TestWorld w;
    Register(w);
    if (c.vehicles) w.prefs().SetInt(SaveKeys::VehicleCount, *c.vehicles);
    if (c.humans) w.prefs().SetInt(SaveKeys::HumanCount, *c.humans);
    if (c.view) w.prefs().SetInt(SaveKeys::ViewDistance, *c.view);
    AIContoller* ai = Load(w);
    EXPECT_EQ(ai->maxVehicles, c.maxVehicles);
    EXPECT_EQ(ai->maxHumans, c.maxHumans);
    EXPECT_EQ(ai->viewDistance, c.viewDistance);
    // The configured `player` (the rig) gets the view distance, then `player` becomes the follow camera.
    EXPECT_EQ(w.world().Find("RigPopulation")->GetComponent<Camera>()->farClipPlane, static_cast<float>(c.viewDistance));
    EXPECT_EQ(w.world().Find("FollowPopulation")->GetComponent<Camera>()->farClipPlane, 1000.0f);
    EXPECT_EQ(ai->player.Get(), &w.world().Find("FollowPopulation")->transform());
    EXPECT_EQ(AIContoller::manager.Get(), ai);
    EXPECT_EQ(TrafficPopulation::Active(), ai);
  }
}

TEST(AIContollerTest, EveryNewInstanceTakesTheSlotAndADestroyedOneLeavesItEmpty) {
  TestWorld t;
  Register(t);
  AIContoller* first = Load(t, "First");
  AIContoller* second = Load(t, "Second");
  EXPECT_EQ(AIContoller::manager.Get(), second);
  EXPECT_EQ(TrafficPopulation::Active(), second);
  EXPECT_NE(first, second);
  t.world().Destroy(&second->gameObject());
  t.Frames(1);
  EXPECT_EQ(AIContoller::manager.Get(), nullptr);
  EXPECT_EQ(TrafficPopulation::Active(), nullptr);
}

}  // namespace
