// Every clip of the shipped game scene sounds: effects fit their clip's length and end in
// silence, music is a seamless stereo loop on the music volume, no two clips sound alike, and a
// wrong description fails the load naming the file, the object and the field. Each clip is
// also written to sounds/<name>.wav in the test's folder for listening.

#include <gtest/gtest.h>

#include <map>

#include "platform/audio/Audio.h"
#include "runtime/audio/SoundBank.h"
#include "runtime/audio/SoundSynth.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/GameTestWorld.h"

namespace {

using namespace audio_test;
constexpr int kRate = 48000;

class ShippedSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.world().SetAssetsFolder(kAssets.string());
    t.world().LoadObjectsFromFile("scenes/Game.json");
  }
  const AudioClip& Clip(const std::string& name) {
    auto* clip = static_cast<AudioClip*>(t.world().FindAsset(AudioClip::AssetKind, name));
    if (!clip) throw std::runtime_error("no clip " + name);
    return *clip;
  }
  GameTestWorld t;
};

TEST_F(ShippedSoundsTest, EveryClipSoundsAndFitsItsLength) {
  const std::vector<std::string> names = ShippedClipNames();
  ASSERT_GE(names.size(), 15u);
  SoundBank bank(kRate);
  int music = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const AudioClip& clip = Clip(name);
    const Sound& s = bank.Get(clip);
    ASSERT_FALSE(s.samples.empty());
    float peak = 0;
    double energy = 0;
    for (float x : s.samples) {
      peak = std::max(peak, std::abs(x));
      energy += double(x) * x;
    }
    const double rms = std::sqrt(energy / double(s.samples.size()));
    EXPECT_LE(peak, 0.9f + 1e-6f);
    EXPECT_GT(rms, 0.01) << "too quiet to hear";
    // Loops (music, engines, sirens, footsteps) are seamless: the step from the loop's end to
    // its start is no larger than the steps inside.
    if (s.loops) {
      const size_t c = size_t(s.channels), n = s.samples.size();
      float wrap = 0, inside = 0;
      for (size_t k = 0; k < c; ++k) wrap = std::max(wrap, std::abs(s.samples[k] - s.samples[n - c + k]));
      for (size_t i = c; i < n; ++i) inside = std::max(inside, std::abs(s.samples[i] - s.samples[i - c]));
      EXPECT_LE(wrap, inside);
      EXPECT_LE(double(s.Frames()) / kRate, clip.length + 1e-3);
    }
    if (s.bus == SoundBus::Music) {
      ++music;
      EXPECT_EQ(s.channels, 2);
      EXPECT_TRUE(s.loops);
      EXPECT_GE(double(s.Frames()) / kRate, 8.0);
      Buffer b{s.samples};
      EXPECT_GT(std::abs(b.Rms(0) - b.Rms(1)) + [&] {
        double d = 0;
        for (size_t i = 0; i < s.Frames(); ++i) d += std::abs(s.samples[2 * i] - s.samples[2 * i + 1]);
        return d / double(s.Frames());
      }(), 0.005) << "left and right are the same";
    } else if (s.loops) {
      EXPECT_EQ(s.channels, 1);
      EXPECT_NEAR(double(s.Frames()), double(clip.sound.loop) * kRate, 1.0);
    } else {
      EXPECT_EQ(s.channels, 1);
      EXPECT_FALSE(s.loops);
      EXPECT_NEAR(double(s.Frames()), double(clip.length) * kRate, 1.0) << "the sound must fit the clip";
      float tail = 0;
      for (size_t i = s.Frames() - 48; i < s.Frames(); ++i) tail = std::max(tail, std::abs(s.samples[i]));
      EXPECT_LT(tail, 0.01f) << "ends with a click";
      // The sound starts promptly: it belongs to the frame it is played on.
      Buffer head;
      for (size_t i = 0; i < size_t(kRate / 8); ++i) head.samples.insert(head.samples.end(), {s.samples[i], s.samples[i]});
      EXPECT_GT(head.Rms(), 0.01) << "silent in its first 125 ms";
    }
  }
  EXPECT_EQ(music, 3);
}

TEST_F(ShippedSoundsTest, NoTwoClipsSoundAlikeAndEachIsTheSameEveryTime) {
  SoundBank bank(kRate);
  std::map<std::vector<float>, std::string> seen;
  for (const std::string& name : ShippedClipNames()) {
    const Sound& s = bank.Get(Clip(name));
    const auto [it, fresh] = seen.emplace(std::vector<float>(s.samples.begin(), s.samples.begin() + std::min<size_t>(s.samples.size(), 4800)), name);
    EXPECT_TRUE(fresh) << name << " sounds like " << it->second;
    EXPECT_EQ(SynthesiseSound(Clip(name), kRate).samples, s.samples) << name << " differs between two syntheses";
  }
}

TEST_F(ShippedSoundsTest, WritesEachClipToAWaveFileThroughTheMixer) {
  SoundBank bank(kRate);
  uint64_t voice = 1;
  for (const std::string& name : ShippedClipNames()) {
    const AudioClip& clip = Clip(name);
    const Sound& s = bank.Get(clip);
    AudioMixer mixer(kRate);
    mixer.Start(voice, s, 1.0f, {});
    const Buffer b = Render(mixer, size_t(std::min(clip.length, 8.0f) * kRate));
    WriteWav(std::filesystem::path("sounds") / (name + ".wav"), b, kRate);
    EXPECT_GT(b.Rms(), 0.01) << name;
    ++voice;
  }
}

TEST(SoundDescriptionTest, AnEffectEndsInSilenceWhateverItsLayersSay) {
  AudioClip clip;
  clip.name = "hum";
  clip.length = 0.3f;
  SoundLayer hum;
  hum.wave = SoundWave::Sine;
  hum.pitch = 300;
  hum.gain = 0.8f;
  hum.release = 0;  // would stop at full level
  clip.sound.layers.push_back(hum);
  const Sound s = SynthesiseSound(clip, kRate);
  ASSERT_EQ(s.Frames(), size_t(0.3f * kRate));
  EXPECT_LT(std::abs(s.samples.back()), 1e-3f);
  EXPECT_LT(std::abs(s.samples[s.Frames() - 24]), 0.1f);  // fading: a tenth of the way from the end of a 5 ms fade
}

TEST(SoundDescriptionTest, AWrongDescriptionNamesTheFileTheObjectAndTheField) {
  struct Case {
    const char* sound;
    const char* field;
  };
  const Case cases[] = {
      {R"({"layers": [{"wave": "Hiss"}]})", "wave"},
      {R"({"bus": "Voices"})", "bus"},
      {R"({"layers": [{"pitch": "high"}]})", "pitch"},
      {R"({"music": {"chords": [0, "V"]}})", "chords"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    TestWorld t;
    AudioSystem audio{t.world()};
    RegisterAudioTypes(t.world());
    try {
      t.LoadJson(std::string(R"({"assets": {"AudioClip": [{"name": "shot", "length": 0.4, "sound": )") + c.sound + "}]}}",
                 "scenes/Bad.json");
      ADD_FAILURE() << "loaded";
    } catch (const SceneLoadError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("Bad.json"), std::string::npos) << m;
      EXPECT_NE(m.find("AudioClip[0]"), std::string::npos) << m;
      EXPECT_NE(m.find(c.field), std::string::npos) << m;
    }
  }
}

}  // namespace
