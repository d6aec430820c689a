// The shipped game scene through the mixer backend: the music voice follows the tracks the
// music component draws and falls silent at its stop, a pedestrian's shot sounds from its
// side of the main camera, and the sound manager's effects are flat.

#include <gtest/gtest.h>

#include "combat/AICharacterControl.h"
#include "platform/physics/Camera.h"
#include "presentation/AudioManager.h"
#include "presentation/InGameMusic.h"
#include "runtime/audio/MixerBackend.h"
#include "tests/app/SessionFixture.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

using namespace audio_test;

class GameSceneSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Http::SetClient(&http);
    t.world().SetAssetsFolder(kAssets.string());
    t.world().LoadObjectsFromFile("scenes/Game.json");
    t.audio().SetBackend(&backend);
    // Every clip's sound ready before play, as after the scene's first seconds in the window.
    for (const std::string& name : ShippedClipNames())
      backend.Prepare(*static_cast<AudioClip*>(t.world().FindAsset(AudioClip::AssetKind, name)));
    t.Frames(30);
  }
  void TearDown() override {
    t.audio().SetBackend(nullptr);
    Http::SetClient(nullptr);
  }
  /// The last play on the music's source.
  const AudioPlayRecord* LastMusicPlay() {
    const AudioPlayRecord* last = nullptr;
    for (const AudioPlayRecord& p : t.audio().Plays())
      if (p.sourceObject == "InGameMusic") last = &p;
    return last;
  }

  GameTestWorld t{session_test::SessionSystems(1)};
  session_test::SameFrameHttp http;
  MixerBackend backend;
};

TEST_F(GameSceneSoundTest, TheMusicFollowsTheTracksInTheirOrderAndStopsWithTheMusic) {
  std::vector<uint64_t> earlier;
  for (int track = 0; track < 5; ++track) {
    SCOPED_TRACE(track);
    const AudioPlayRecord* play = LastMusicPlay();
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(play->end, AudioEnd::Playing);
    const Buffer b = Render(backend.Mixer(), 4800);
    EXPECT_EQ(backend.Mixer().VoiceSound(play->voice), &backend.Prepare(*play->clip)) << play->clipName;
    EXPECT_EQ(backend.Prepare(*play->clip).bus, SoundBus::Music);
    for (uint64_t v : earlier) EXPECT_EQ(backend.Mixer().VoiceSound(v), nullptr) << "an earlier track sounds on";
    EXPECT_GT(b.Rms(), 0.01);
    earlier.push_back(play->voice);
    InGameMusic::instance->SetRandomTrack();
    t.Frames(1);
  }
  InGameMusic::instance->StopMusic();
  t.Frames(1);
  Render(backend.Mixer(), 1024);
  for (uint64_t v : earlier) EXPECT_EQ(backend.Mixer().VoiceSound(v), nullptr);
  backend.SetVolumes(1, 0, 1);  // only music could be heard now
  Render(backend.Mixer(), 1024);
  EXPECT_EQ(Render(backend.Mixer(), 4800).Rms(), 0.0);
}

TEST_F(GameSceneSoundTest, APedestriansShotSoundsFromItsSideAndTheEffectsAreFlat) {
  InGameMusic::instance->StopMusic();
  std::vector<AICharacterControl*> walkers;
  for (int i = 0; i < 600 && walkers.empty(); ++i) {
    t.Frames(1);
    t.world().FindAll(walkers);
  }
  ASSERT_FALSE(walkers.empty()) << "no pedestrian in the scene";
  const AudioListener& listener = t.audio().LastListener();
  // The listener is a main camera of the scene (the bubble introduction's while it runs).
  bool onACamera = false;
  for (GameObject* g : t.world().AllObjects()) {
    Camera* c = g->GetComponent<Camera>();
    if (c && c->IsActiveAndEnabled() && g->CompareTag("MainCamera") && g->transform().GetPosition() == listener.position &&
        g->transform().Right() == listener.right)
      onACamera = true;
  }
  EXPECT_TRUE(onACamera) << "the listener is on no main camera";
  struct Case {
    const char* what;
    float side;  // metres along the camera's right
  };
  for (const Case& c : {Case{"right", 8}, Case{"left", -8}}) {
    SCOPED_TRACE(c.what);
    Render(backend.Mixer(), 4800);  // what sounded before
    AICharacterControl& walker = *walkers.front();
    walker.transform().SetPosition(listener.position + listener.right * c.side);
    walker.PlayShootAudio();
    t.Frames(1);
    const Buffer b = Render(backend.Mixer(), 4800);
    const double near = c.side > 0 ? b.Rms(1) : b.Rms(0), far = c.side > 0 ? b.Rms(0) : b.Rms(1);
    EXPECT_GT(near, 0.02);
    EXPECT_GT(near, 2 * far);
    walker.gameObject().GetComponent<AudioSource>()->Stop();
    t.Frames(1);
  }
  Render(backend.Mixer(), 4800);
  AudioManager::instance->ExplosionAudio();
  t.Frames(1);
  const Buffer b = Render(backend.Mixer(), 4800);
  EXPECT_GT(b.Rms(0), 0.02);
  EXPECT_NEAR(b.Rms(0), b.Rms(1), 1e-4);
}

}  // namespace
