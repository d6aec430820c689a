// The mixer rendering into a buffer: a shot is heard in the frames after its play, farther
// sources are quieter and pan to their side, a stop fades without a click, the volumes, pause
// and focus scale the right voices, and rendering never allocates.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/audio/Audio.h"
#include "runtime/audio/MixerBackend.h"
#include "runtime/audio/SoundBank.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/GameTestWorld.h"

namespace {
// Allocations made on a thread while it is marked as the audio thread.
thread_local bool t_countAllocations = false;
std::atomic<long long> g_audioAllocations{0};
}  // namespace

// Replacements of the global functions pair malloc with free; GCC, seeing through the inlined
// operator new, takes that for a mismatch at -O2.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (t_countAllocations) g_audioAllocations.fetch_add(1);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace audio_test;
constexpr int kRate = 48000;

/// A steady sine tone, looped: its own largest step is small and known.
Sound Tone(float hz, float amplitude, SoundBus bus = SoundBus::Effects) {
  Sound s;
  s.loops = true;
  s.bus = bus;
  const size_t frames = kRate;  // a whole number of periods for the hz used here
  for (size_t i = 0; i < frames; ++i) s.samples.push_back(amplitude * std::sin(2 * 3.14159265f * hz * float(i) / kRate));
  return s;
}

AudioPlace At(Vec3 p) { return {true, p}; }

class AudioMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.world().SetAssetsFolder(kAssets.string());
    t.world().LoadObjectsFromFile("scenes/Game.json");
  }
  const Sound& Shipped(const std::string& name) {
    return bank.Get(*static_cast<AudioClip*>(t.world().FindAsset(AudioClip::AssetKind, name)));
  }
  GameTestWorld t;
  SoundBank bank{kRate};
  AudioMixer mixer{kRate};
};

TEST_F(AudioMixerTest, AShotIsHeardInTheFramesAfterItsPlayAndEndsWithItsClip) {
  const Sound& shot = Shipped("pistol_shot");
  EXPECT_EQ(Render(mixer, 2048).Rms(), 0.0);
  mixer.Start(7, shot, 1.0f, At({0, 0, 6}));
  const Buffer b = Render(mixer, kRate / 2);
  EXPECT_GT(b.Rms(0, 0, kRate / 20), 0.05) << "the first 50 ms";
  EXPECT_LT(b.Rms(0, kRate * 2 / 5 - 480, kRate * 2 / 5), 0.01) << "the clip's last 10 ms";
  EXPECT_EQ(mixer.VoiceSound(7), nullptr) << "the voice outlived its sound";
  EXPECT_EQ(Render(mixer, 1024).Rms(), 0.0);
}

TEST_F(AudioMixerTest, FartherSourcesAreQuieterAndPanToTheirSide) {
  const Sound tone = Tone(200, 0.3f);
  struct Case {
    const char* what;
    Vec3 position;
    Vec3 listenerRight;
    int louder;  // -1 left, 0 even, 1 right
  };
  const Case cases[] = {
      {"right, near", {5, 0, 0}, {1, 0, 0}, 1},      {"right, mid", {20, 0, 0}, {1, 0, 0}, 1},
      {"right, far", {60, 0, 0}, {1, 0, 0}, 1},      {"right, edge", {100, 0, 0}, {1, 0, 0}, 1},
      {"left, near", {-5, 0, 0}, {1, 0, 0}, -1},     {"ahead", {0, 0, 10}, {1, 0, 0}, 0},
      {"turned round", {5, 0, 0}, {-1, 0, 0}, -1},
  };
  double previousRight = 1e9;
  uint64_t voice = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioMixer m(kRate);
    m.Listen({{0, 0, 0}, c.listenerRight, false});
    m.Start(voice++, tone, 1.0f, At(c.position));
    Render(m, 1024);  // past the start's ramp
    const Buffer b = Render(m, 4800);
    const double l = b.Rms(0), r = b.Rms(1);
    EXPECT_GT(l + r, 0.0);
    if (c.louder == 1) {
      EXPECT_GT(r, 2 * l);
    } else if (c.louder == -1) {
      EXPECT_GT(l, 2 * r);
    } else {
      EXPECT_NEAR(l, r, 1e-3);
    }
    if (c.position.x > 0 && c.listenerRight.x > 0) {
      EXPECT_LT(r, previousRight) << "not quieter than the nearer source";
      previousRight = r;
    }
  }
  // Beyond hearing: silent; a flat voice the same distance away sounds full and even.
  AudioMixer m(kRate);
  m.Start(1, tone, 1.0f, At({0, 0, AudioMixer::kFarDistance + 5}));
  m.Start(2, tone, 1.0f, {false, {0, 0, AudioMixer::kFarDistance + 5}});
  Render(m, 1024);
  const Buffer b = Render(m, 4800);
  EXPECT_NEAR(b.Rms(0), 0.3 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(b.Rms(0), b.Rms(1), 1e-4);
}

TEST_F(AudioMixerTest, AStopFadesOutWithoutAClick) {
  // The tone's own largest step is about 0.5 * 2 pi * 220 / 48000 = 0.014.
  const Sound tone = Tone(220, 0.5f);
  for (int block : {64, 512, 1024, 2000}) {
    for (int offset : {0, 100, 333}) {
      SCOPED_TRACE(testing::Message() << "block " << block << ", stop after " << offset);
      AudioMixer m(kRate);
      m.Start(1, tone, 1.0f, {});
      Buffer b = Render(m, size_t(4096 + offset), block);
      m.Stop(1);
      b.Append(Render(m, 4096, block));
      EXPECT_LT(b.MaxStep(), 0.03f);
      EXPECT_EQ(m.VoiceSound(1), nullptr);
      const size_t stopped = 4096 + size_t(offset) + size_t(std::min(block, AudioMixer::kRampFrames));
      EXPECT_EQ(b.Rms(0, stopped, b.Frames()), 0.0) << "sounds on after its stop";
    }
  }
  // Moving a voice far across the stage in one step ramps too.
  AudioMixer m(kRate);
  m.Start(1, tone, 1.0f, At({3, 0, 0}));
  Buffer b = Render(m, 4096);
  m.Move(1, {-3, 0, 0});
  b.Append(Render(m, 4096));
  EXPECT_LT(b.MaxStep(), 0.03f);
}

TEST_F(AudioMixerTest, VolumesPauseAndFocusScaleTheirVoices) {
  const Sound effect = Tone(300, 0.2f, SoundBus::Effects);
  const Sound music = Tone(150, 0.2f, SoundBus::Music);
  struct Case {
    const char* what;
    float master, effects, musicVolume;
    bool focused, paused;
    double effectScale, musicScale;
  };
  const Case cases[] = {
      {"defaults", 1, 1, 1, true, false, 1, 1},
      {"half master", 0.5f, 1, 1, true, false, 0.5, 0.5},
      {"effects off", 1, 0, 1, true, false, 0, 1},
      {"quiet music", 1, 1, 0.25f, true, false, 1, 0.25},
      {"out of focus", 1, 1, 1, false, false, 0, 0},
      {"paused: music plays on", 1, 1, 1, true, true, 0, 1},
  };
  const double full = 0.2 / std::sqrt(2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool isMusic : {false, true}) {
      AudioMixer m(kRate);
      m.SetVolumes(c.master, c.effects, c.musicVolume);
      m.SetFocused(c.focused);
      m.Listen({{}, {1, 0, 0}, c.paused});
      m.Start(1, isMusic ? music : effect, 1.0f, {});
      Render(m, 1024);
      const Buffer b = Render(m, 4800);
      EXPECT_NEAR(b.Rms(0), full * (isMusic ? c.musicScale : c.effectScale), 0.004) << (isMusic ? "music" : "effect");
    }
  }
  // A paused effect holds its place and goes on from there.
  const Sound& explosion = Shipped("explosion");
  AudioMixer m(kRate);
  m.Start(1, explosion, 1.0f, {});
  Render(m, kRate / 2);
  m.Listen({{}, {1, 0, 0}, true});
  Render(m, kRate * 5);  // longer than the whole clip
  EXPECT_EQ(m.VoiceSound(1), &explosion);
  m.Listen({{}, {1, 0, 0}, false});
  EXPECT_GT(Render(m, kRate / 2).Rms(), 0.01);
}

TEST_F(AudioMixerTest, RenderingNeverAllocates) {
  std::vector<const Sound*> sounds;
  for (const std::string& name : ShippedClipNames()) sounds.push_back(&Shipped(name));
  std::vector<float> out(2 * 1024);
  long long before = g_audioAllocations.load();
  uint64_t voice = 1;
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 4; ++k, ++voice) {
      mixer.Start(voice, *sounds[voice % sounds.size()], 0.8f, At({float(k) * 7 - 10, 0, float(round)}));
      mixer.Move(voice - 1, {float(round), 0, 3});
    }
    if (round % 3 == 0) mixer.Stop(voice - 5);
    mixer.Listen({{float(round), 0, 0}, {1, 0, 0}, round % 10 == 9});
    mixer.SetVolumes(1, 0.9f, 0.7f);
    mixer.SetFocused(round % 7 != 6);
    t_countAllocations = true;
    mixer.Render(out.data(), 1024);
    t_countAllocations = false;
  }
  EXPECT_GE(mixer.ActiveVoices(), 32);
  EXPECT_EQ(g_audioAllocations.load() - before, 0);
}

}  // namespace

namespace {

TEST_F(AudioMixerTest, AFirstPlayWaitsForItsSoundAndAStopWhileWaitingCancelsIt) {
  MixerBackend b(kRate);
  const auto& music = *static_cast<AudioClip*>(t.world().FindAsset(AudioClip::AssetKind, "music_downtown"));
  const auto& explosion = *static_cast<AudioClip*>(t.world().FindAsset(AudioClip::AssetKind, "explosion"));
  b.Start(1, music, 1.0f, {});
  b.Start(2, explosion, 1.0f, {});
  EXPECT_EQ(b.Waiting(), 2u);
  b.Stop(2);
  const Sound& sound = b.Prepare(music);
  b.Prepare(explosion);
  b.Listen({});
  EXPECT_EQ(b.Waiting(), 0u);
  Render(b.Mixer(), 1024);
  EXPECT_EQ(b.Mixer().VoiceSound(1), &sound);
  EXPECT_EQ(b.Mixer().VoiceSound(2), nullptr) << "stopped before its sound was ready";
  // Once ready, a play starts at once.
  b.Start(3, explosion, 1.0f, {});
  EXPECT_EQ(b.Waiting(), 0u);
}

}  // namespace
