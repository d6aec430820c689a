// The front end's own sounds in the shipped game scene: moving traffic near the listener has
// engines (never more than the cap, none once the listener is far away), the player's strikes
// and shots sound once each, and every sound they use is a clip of the scene.

#include <gtest/gtest.h>

#include "app/WorldSounds.h"
#include "platform/character/PlayerAttack.h"
#include "platform/traffic/Vehicle.h"
#include "platform/character/CharacterLocomotion.h"
#include "tests/app/SessionFixture.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

using namespace audio_test;

class WorldSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Http::SetClient(&http);
    t.world().SetAssetsFolder(kAssets.string());
    t.world().LoadObjectsFromFile("scenes/Game.json");
    t.audio().SetBackend(&backend);
    for (const char* name : {"engine_loop", "siren_loop", "footsteps_loop", "pistol_shot", "punch_1"}) {
      auto* clip = static_cast<AudioClip*>(t.world().FindAsset(AudioClip::AssetKind, name));
      ASSERT_NE(clip, nullptr) << name;
      backend.Prepare(*clip);
    }
  }
  void TearDown() override {
    t.audio().SetBackend(nullptr);
    Http::SetClient(nullptr);
  }
  /// Frames with the world sounds updated after each, as the window does.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      t.Frames(1);
      Update();
    }
  }

  /// As the window does, with the listener the audio system last heard from (the main camera).
  void Update() { sounds.Update(t.world(), &t.audio().LastListener().position); }

  GameTestWorld t{session_test::SessionSystems(1)};
  session_test::SameFrameHttp http;
  MixerBackend backend;
  static constexpr size_t kEngines = 3;  // fewer than the scene's vehicles, so the cap shows
  WorldSounds sounds{backend, {kEngines, 3, 4}};
};

TEST_F(WorldSoundsTest, MovingVehiclesNearTheListenerHaveEnginesUpToTheCap) {
  Frames(30);
  std::vector<VehicleDriveControl*> vehicles;
  t.world().FindAll(vehicles);
  ASSERT_GE(vehicles.size(), 2u);
  const Vec3 here = t.audio().LastListener().position;
  struct Case {
    const char* what;
    float distance, speed;
    bool heard;
  };
  const Case cases[] = {
      {"near, driving", 10, 6, true},
      {"near, standing", 10, 0, false},
      {"out of range, driving", WorldSounds::kEngineRange + 5, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (VehicleDriveControl* v : vehicles) v->transform().SetPosition(here + Vec3{0, 0, 500});
    VehicleDriveControl& v = *vehicles.front();
    v.transform().SetPosition(here + Vec3{c.distance, 0, 0});
    v.currentSpeed = c.speed;
    Update();
    EXPECT_EQ(sounds.Sounding(), c.heard ? 1u : 0u);
  }
  // Every vehicle driving close by: only the nearest few are heard, and they sound.
  ASSERT_GT(vehicles.size(), kEngines);
  for (size_t i = 0; i < vehicles.size(); ++i) {
    vehicles[i]->transform().SetPosition(here + Vec3{3 + 2 * float(i), 0, 0});
    vehicles[i]->currentSpeed = 6;
  }
  Update();
  EXPECT_EQ(sounds.Sounding(), kEngines);
  Render(backend.Mixer(), 2048);
  EXPECT_GT(Render(backend.Mixer(), 4800).Rms(), 0.01);
}

TEST_F(WorldSoundsTest, ThePlayersStrikesSoundOnceEach) {
  Frames(90);
  PlayerAttack* attack = nullptr;
  for (GameObject* g : t.world().AllObjects())
    if (auto* a = g->GetComponent<PlayerAttack>()) attack = a;
  ASSERT_NE(attack, nullptr);
  int strikes = 0;
  for (int i = 0; i < 3; ++i) {
    // The scene's music may still be synthesising on the worker (its wait is the machine's
    // speed); a prepared punch never joins it.
    const size_t waiting = backend.Waiting();
    if (attack->Attack()) ++strikes;
    Update();
    EXPECT_LE(backend.Waiting(), waiting) << "strike " << i << " waits for its sound";
    Frames(60);  // past the time between attacks
  }
  ASSERT_GT(strikes, 0);
  // Bare fists at the start: one punch per attack, heard at once.
  EXPECT_EQ(sounds.OneShots(), std::vector<std::string>(size_t(strikes), "punch_1"));
}

// Footsteps: a walker (the player in the shipped scene) is heard when it moved at a walking
// or running pace since the last update, within range of the listener; one that stood, or was
// thrown further than anyone runs, is not.
TEST_F(WorldSoundsTest, AWalkerNearTheListenerHasFootstepsWhileItWalks) {
  std::vector<CharacterLocomotion*> walkers;
  for (int i = 0; i < 600 && walkers.empty(); ++i) {  // the player comes with the game's start
    Frames(1);
    t.world().FindAll(walkers);
  }
  ASSERT_FALSE(walkers.empty());
  std::vector<VehicleDriveControl*> vehicles;
  t.world().FindAll(vehicles);
  const Vec3 here = t.audio().LastListener().position;
  const float dt = t.world().DeltaTime();
  ASSERT_GT(dt, 0) << "the game runs";
  struct Case {
    const char* what;
    float distance, speed;  // metres from the listener, metres a second since the last update
    bool heard;
  };
  const Case cases[] = {
      {"near, walking", 5, 1.5f, true},
      {"near, running", 5, 6, true},
      {"near, standing", 5, 0, false},
      {"out of range, walking", WorldSounds::kWalkerRange + 3, 1.5f, false},
      {"near, thrown", 5, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (VehicleDriveControl* v : vehicles) {  // no engine in earshot
      v->transform().SetPosition(here + Vec3{0, 0, -500});
      v->currentSpeed = 0;
    }
    for (size_t i = 0; i < walkers.size(); ++i) walkers[i]->transform().SetPosition(here + Vec3{float(i) * 3, 0, 400});
    Update();
    Update();  // everyone stood still once: no footsteps
    ASSERT_EQ(sounds.Sounding(), 0u);
    Transform& w = walkers.front()->transform();
    w.SetPosition(here + Vec3{c.distance, 0, 0});
    Update();
    w.SetPosition(here + Vec3{c.distance, 0, c.speed * dt});
    Update();
    EXPECT_EQ(sounds.Sounding(), c.heard ? 1u : 0u);
  }
}

}  // namespace
