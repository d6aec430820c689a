// Audio sources and the recording system: one clip per source, replacing and stopping, the end
// of a clip in game time, the backend's voices, and clips and sources from a scene file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kits/audio/AudioSystem.h"
#include "platform/audio/Audio.h"
#include "tests/support/TestWorld.h"

namespace {

/// The backend interface as a journal: "start <voice> <clip>", "stop <voice>".
struct JournalBackend : AudioBackend {
  // Calls are kept in the order they arrive, so a test can check that an old voice stops before
  // the next one starts.
  std::vector<std::string> calls;
  void Start(uint64_t voice, const AudioClip& clip, float volume, const AudioPlace&) override {
    // fmt writes a volume of 1.0f as "1", which is why the expected strings below end in
    // "explosion 1" and "coin 1".
    calls.push_back(fmt::format("start {} {} {}", voice, clip.name, volume));
  }
  void Stop(uint64_t voice) override { calls.push_back(fmt::format("stop {}", voice)); }
};

AudioClip MakeClip(const char* name, float length) {
  AudioClip c;
  c.name = name;
  c.length = length;
  return c;
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = t.Object("AudioManager")->AddComponent<AudioSource>();
    t.Frames(1);
  }
  // A view of the system's own records, not a copy. The tests call it again after each step
  // instead of holding a span across a new play.
  std::span<const AudioPlayRecord> Plays() { return audio.Plays(); }

  // The order of these members matters: the audio system is built from the world and the backend,
  // so both must be declared before it. Destruction runs in reverse, so both also outlive it.
  TestWorld t;
  JournalBackend backend;
  AudioSystem audio{t.world(), &backend};
  AudioClip explosion = MakeClip("explosion", 2.0f);
  AudioClip coin = MakeClip("coin", 0.5f);
  AudioSource* source = nullptr;
};

TEST_F(AudioTest, PlayingAnotherClipReplacesTheOnePlaying) {
  source->SetClip(&explosion);
  source->Play();
  const double firstAt = t.world().GameTime();
  const long long firstFrame = t.world().FrameCount();
  t.Frames(6);
  source->SetClip(&coin);  // stops the explosion at once
  EXPECT_FALSE(source->IsPlaying());
  source->Play();
  // No frame has run since SetClip, so this is also the game time at which the explosion was cut.
  // The endTime check below relies on that.
  const double secondAt = t.world().GameTime();
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_EQ(source->Clip(), &coin);

  ASSERT_EQ(Plays().size(), 2u);
  EXPECT_EQ(Plays()[0].clipName, "explosion");
  EXPECT_EQ(Plays()[0].sourceObject, "AudioManager");
  EXPECT_EQ(Plays()[0].startFrame, firstFrame);
  EXPECT_DOUBLE_EQ(Plays()[0].startTime, firstAt);
  EXPECT_EQ(Plays()[0].end, AudioEnd::Replaced);
  EXPECT_DOUBLE_EQ(Plays()[0].endTime, secondAt) << "cut when the clip was changed";
  EXPECT_EQ(Plays()[1].clipName, "coin");
  EXPECT_EQ(Plays()[1].end, AudioEnd::Playing);
  ASSERT_EQ(audio.Sounding().size(), 1u);
  EXPECT_EQ(audio.Sounding()[0]->clipName, "coin");

  const auto v1 = Plays()[0].voice, v2 = Plays()[1].voice;
  // The whole journal is compared, so the explosion's voice must be stopped exactly once, by
  // SetClip and before the coin starts. The voice numbers come from the records because the test
  // assumes no particular numbering.
  EXPECT_EQ(backend.calls, (std::vector<std::string>{fmt::format("start {} explosion 1", v1), fmt::format("stop {}", v1),
                                                      fmt::format("start {} coin 1", v2)}));
}

TEST_F(AudioTest, TwoPlaysInOneFrameLeaveOnlyTheSecondSounding) {
  AudioClip whip = MakeClip("whip", 1.0f);
  source->SetClip(&coin);
  source->Play();
  source->SetClip(&whip);
  source->Play();
  source->Play();  // the same clip again starts it over
  // One record per Play call (coin, whip, whip): a restart of the same clip gets a record and a
  // voice of its own.
  ASSERT_EQ(Plays().size(), 3u);
  EXPECT_EQ(Plays()[0].end, AudioEnd::Replaced);
  EXPECT_EQ(Plays()[1].end, AudioEnd::Replaced);
  EXPECT_DOUBLE_EQ(Plays()[0].endTime, Plays()[0].startTime) << "heard for no time at all";
  ASSERT_EQ(audio.Sounding().size(), 1u);
  EXPECT_EQ(audio.Sounding()[0]->voice, Plays()[2].voice);
}

// The play lasts 2 s of game time, spent here as 1.0, then 0 while paused, then 0.95. That makes
// 1.95, still playing; another 0.1 makes 2.05, past the end.
TEST_F(AudioTest, APlayEndsWhenItsClipsLengthHasPassedInGameTime) {
  source->SetClip(&explosion);  // 2 s
  source->Play();
  const double start = t.world().GameTime();
  t.Seconds(1.0);
  EXPECT_TRUE(source->IsPlaying());

  t.world().SetTimeScale(0);  // paused: game time stands still, so does the clip
  // Longer than the whole clip, so a source that kept counting while paused would be found
  // finished here.
  t.Seconds(5.0);
  EXPECT_TRUE(source->IsPlaying());
  t.world().SetTimeScale(1);

  t.Seconds(0.95);
  EXPECT_TRUE(source->IsPlaying());
  t.Seconds(0.1);
  EXPECT_FALSE(source->IsPlaying());
  ASSERT_EQ(Plays().size(), 1u);
  EXPECT_EQ(Plays()[0].end, AudioEnd::Finished);
  // The recorded end is exactly start plus length, not the time of the later frame in which the
  // end was noticed.
  EXPECT_DOUBLE_EQ(Plays()[0].endTime, start + 2.0);
  EXPECT_TRUE(audio.Sounding().empty());
  EXPECT_EQ(backend.calls.back(), fmt::format("stop {}", Plays()[0].voice)) << "the backend hears of the end";

  // Playing after the end is a fresh play, not a replacement.
  source->Play();
  EXPECT_EQ(Plays()[0].end, AudioEnd::Finished);
  EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioTest, StopAndDeactivationEndThePlay) {
  struct Case {
    const char* what;
    void (*end)(AudioSource&);
  } cases[] = {{"Stop", [](AudioSource& s) { s.Stop(); }},
               {"disabled", [](AudioSource& s) { s.SetEnabled(false); }},
               {"object deactivated", [](AudioSource& s) { s.gameObject().SetActive(false); }}};
  for (const Case& c : cases) {
    // The case before may have left the source disabled or its object inactive, and Play would
    // then be refused, so both are switched back on first.
    source->gameObject().SetActive(true);
    source->SetEnabled(true);
    source->SetClip(&explosion);
    source->Play();
    t.Frames(1);
    c.end(*source);
    EXPECT_FALSE(source->IsPlaying()) << c.what;
    // Records pile up over the cases, so the newest one is the play this case ended.
    EXPECT_EQ(Plays().back().end, AudioEnd::Stopped) << c.what;
    EXPECT_TRUE(audio.Sounding().empty()) << c.what;
  }
}

TEST_F(AudioTest, NothingToPlayWarnsAndRecordsNothing) {
  source->Play();  // no clip
  source->SetClip(&coin);
  source->SetEnabled(false);
  source->Play();  // disabled
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_TRUE(Plays().empty());
  // One warning for the missing clip and one for the disabled source; setting the clip adds none.
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 2u);
}

// Uses a world of its own and an audio system without a backend, which shows that recording plays
// does not depend on one.
TEST(AudioSceneTest, ClipsAndSourcesLoadFromASceneFile) {
  TestWorld t;
  AudioSystem audio{t.world()};
  // Must come before the load, since the JSON refers to both AudioClip and AudioSource by type
  // name.
  RegisterAudioTypes(t.world());
  t.LoadJson(R"({
    "assets": {"AudioClip": [{"name": "track1", "length": 95.5, "file": "music/track1.ogg"}]},
    "objects": [{"name": "InGameMusic", "components": [{"type": "AudioSource", "clip": "track1", "volume": 0.4}]}]})");
  auto* clip = static_cast<AudioClip*>(t.world().FindAsset(AudioClip::AssetKind, "track1"));
  ASSERT_NE(clip, nullptr);
  EXPECT_FLOAT_EQ(clip->length, 95.5f);
  EXPECT_EQ(clip->file, "music/track1.ogg");

  auto* music = t.world().Find("InGameMusic")->GetComponent<AudioSource>();
  EXPECT_EQ(music->Clip(), clip);
  music->Play();
  ASSERT_EQ(audio.Plays().size(), 1u);
  EXPECT_EQ(audio.Plays()[0].clip, clip);
  EXPECT_EQ(audio.Plays()[0].sourceObject, "InGameMusic");
  EXPECT_FLOAT_EQ(audio.Plays()[0].volume, 0.4f);
  // A play that is still sounding already holds the time it is due to end. Cutting it short
  // overwrites that value, as the replacement test shows.
  EXPECT_DOUBLE_EQ(audio.Plays()[0].endTime, t.world().GameTime() + 95.5);
}

// One endless play is started first, then more short ones than the system keeps. The old finished
// records must go while the oldest one, still sounding, stays at the front.
TEST_F(AudioTest, ALongRunKeepsTheLatestPlaysAndEveryPlayStillSounding) {
  AudioSource* music = t.Object("Music")->AddComponent<AudioSource>();
  AudioClip loop = MakeClip("loop", 1e6f);
  t.Frames(1);
  music->SetClip(&loop);
  music->Play();
  source->SetClip(&coin);
  // Twice the limit and ten more, so records have to be dropped however large the limit is. With a
  // limit of 100 this would be 210 coins.
  const size_t coins = AudioSystem::kPlaysKept * 2 + 10;
  for (size_t i = 0; i < coins; ++i) source->Play();  // each replaces the one before
  t.Frames(1);

  EXPECT_LE(Plays().size(), AudioSystem::kPlaysKept);
  // The extra one is the music's own play. Kept and forgotten records together must account for
  // every play started.
  EXPECT_EQ(Plays().size() + audio.ForgottenPlays(), coins + 1);
  EXPECT_EQ(Plays().front().clipName, "loop") << "a play still sounding is never forgotten";
  // Voices rise in the order of starting, so strictly rising numbers prove that dropping records
  // neither reorders nor repeats the rest.
  for (size_t i = 1; i < Plays().size(); ++i) ASSERT_LT(Plays()[i - 1].voice, Plays()[i].voice) << "in the order started";
  EXPECT_EQ(Plays().back().end, AudioEnd::Playing);
  EXPECT_EQ(Plays()[Plays().size() - 2].end, AudioEnd::Replaced);

  // The sounding list still finds each record after the older ones were dropped.
  music->Stop();
  EXPECT_EQ(Plays().front().end, AudioEnd::Stopped);
  ASSERT_EQ(audio.Sounding().size(), 1u);
  EXPECT_EQ(audio.Sounding()[0]->voice, Plays().back().voice);
}

}  // namespace
