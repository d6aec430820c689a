// The game's sound: one-shot effects on one source (a new effect cuts off the one playing),
// punch variants, music tracks drawn one after another on game time until the music is
// stopped for good, the required clip lists checked when the scene loads, and the slots.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "presentation/AudioManager.h"
#include "presentation/InGameMusic.h"
#include "presentation/SoundTypes.h"
#include "tests/support/GameTestWorld.h"

namespace {

// Runs AudioManager and InGameMusic in a two-object scene built from JSON and judges them by the
// play records the audio system keeps. The clips are loaded first, then Open loads the scene and
// runs the frame in which the music starts. Tests then call the managers through their static
// instance slots and read, per source object, which clip played, when it started and how it ended.
constexpr const char* kAssets = R"({"assets": {"AudioClip": [
  {"name": "explosion", "length": 2}, {"name": "coin", "length": 0.5}, {"name": "cash", "length": 0.6},
  {"name": "weapon", "length": 0.7}, {"name": "gameOver", "length": 3}, {"name": "whip", "length": 0.3},
  {"name": "punchA", "length": 0.2}, {"name": "punchB", "length": 0.2}, {"name": "punchC", "length": 0.2},
  {"name": "trackA", "length": 4}, {"name": "trackB", "length": 6}]}})";

// Both arguments are pasted in as raw JSON arrays, so callers pass the brackets and quotes, and
// "[]" gives an empty list.
std::string SoundScene(const std::string& punches, const std::string& tracks) {
  return R"({"objects": [
    {"name": "Sound", "components": [{"type": "AudioSource"}, {"type": "AudioManager",
      "explosionClip": "explosion", "coinEarnedClip": "coin", "cashEarnedClip": "cash", "weaponEarnedClip": "weapon",
      "gameOverClip": "gameOver", "quickWhipSound": "whip", "punchClips": )" +
         punches + R"(}]},
    {"name": "Music", "components": [{"type": "AudioSource"}, {"type": "InGameMusic", "musicTracks": )" + tracks + R"(}]}]})";
}

class SoundTest : public ::testing::Test {
 protected:
  // Types and clips go in before any scene refers to them. The scene is left to each test, which
  // picks its own lists or expects the load to fail.
  SoundTest() {
    RegisterSoundTypes(t.world());
    t.LoadJson(kAssets, "assets.json");
  }
  /// Loads the scene and runs the frame in which it starts.
  void Open(const std::string& punches = R"(["punchA"])", const std::string& tracks = R"(["trackA", "trackB"])") {
    // A second call adds another pair of objects beside the first rather than replacing it.
    t.LoadJson(SoundScene(punches, tracks), "Sound.json");
    t.Frames(1);
  }
  AudioManager& Sound() { return *AudioManager::instance; }
  InGameMusic& Music() { return *InGameMusic::instance; }
  /// Plays on one object's source, in order.
  std::vector<const AudioPlayRecord*> PlaysOn(const std::string& object) {
    // The pointers refer to the audio system's own records, so tests fetch a new list after the
    // frames they run.
    std::vector<const AudioPlayRecord*> plays;
    for (const auto& p : t.audio().Plays())
      if (p.sourceObject == object) plays.push_back(&p);
    return plays;
  }

  GameTestWorld t;
};

struct EffectCase {
  const char* method;
  const char* clip;
  // GoogleTest finds this by name and prints the method instead of the raw bytes of the struct.
  friend void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.method; }
};

// SoundTest is already a Test, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class SoundEffectTest : public SoundTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(SoundEffectTest, AnEffectPlaysItsClipAndCutsOffTheEffectOfTheSameFrame) {
  const EffectCase c = GetParam();
  Open();
  // Gives the effect under test something to cut off. In the ExplosionAudio case the same clip
  // plays twice and still leaves two records.
  Sound().ExplosionAudio();
  // Calling by name also checks that the method can be reached that way.
  ASSERT_TRUE(Sound().CallMethod(c.method));
  t.Frames(1);

  const auto plays = PlaysOn("Sound");
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[0]->clipName, "explosion");
  EXPECT_EQ(plays[0]->end, AudioEnd::Replaced) << "only the second is heard";
  EXPECT_EQ(plays[1]->clipName, c.clip);
  EXPECT_EQ(plays[1]->end, AudioEnd::Playing);
  EXPECT_EQ(PlaysOn("Music").size(), 1u) << "effects leave the music alone";
}

// PunchAudio can expect punchA because Open's default list holds no other variant.
INSTANTIATE_TEST_SUITE_P(Effects, SoundEffectTest,
                         ::testing::Values(EffectCase{"PunchAudio", "punchA"}, EffectCase{"WhipAudio", "whip"},
                                           EffectCase{"ExplosionAudio", "explosion"}, EffectCase{"CoinEarnedAudio", "coin"},
                                           EffectCase{"GameOverAudio", "gameOver"}, EffectCase{"CashEarnedAudio", "cash"},
                                           EffectCase{"WeaponEarnedAudio", "weapon"}),
                         [](const auto& info) { return std::string(info.param.method); });

struct PunchCase {
  const char* name;
  const char* clips;
  std::set<std::string> heard;
  friend void PrintTo(const PunchCase& c, std::ostream* os) { *os << c.name; }
};

class SoundPunchTest : public SoundTest, public ::testing::WithParamInterface<PunchCase> {};

TEST_P(SoundPunchTest, PunchesDrawEveryVariantAndNoOther) {
  const PunchCase c = GetParam();
  Open(c.clips);
  std::set<std::string> heard;
  // With even draws, the chance that 60 punches miss one of three variants is below one in a
  // billion.
  for (int i = 0; i < 60; ++i) {
    Sound().PunchAudio();
    heard.insert(PlaysOn("Sound").back()->clipName);
  }
  // Comparing whole sets catches both a variant never drawn and a clip from outside the list.
  EXPECT_EQ(heard, c.heard);
}

INSTANTIATE_TEST_SUITE_P(Variants, SoundPunchTest,
                         ::testing::Values(PunchCase{"One", R"(["punchB"])", {"punchB"}},
                                           PunchCase{"Three", R"(["punchA", "punchB", "punchC"])", {"punchA", "punchB", "punchC"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, TracksFollowEachOtherAsEachEndsInGameTimeAndMayRepeat) {
  Open();
  ASSERT_EQ(PlaysOn("Music").size(), 1u) << "the music starts with the scene";
  // A pause across the end of a track holds the next one back.
  Time::SetTimeScale(0);
  // Frames go on while game time stands still, so a track timed by frames or real time would end
  // in here.
  t.Seconds(10);
  Time::SetTimeScale(1);
  while (PlaysOn("Music").size() < 25) t.Frames(1);

  const auto plays = PlaysOn("Music");
  // Frame numbers include the pause: a first draw of trackA gives (4 + 10) * 60 = 840 frames,
  // trackB 960.
  EXPECT_NEAR(static_cast<double>(plays[1]->startFrame - plays[0]->startFrame), (plays[0]->clip->length + 10) * 60, 2)
      << "the first track ends 10 s of paused frames later than it would have";
  std::set<std::string> tracks;
  // With even draws, 24 pairs of neighbours all differing has a chance of 1 in 2^24.
  bool repeated = false;
  // Stops before the last play, which has no successor to compare with.
  for (size_t i = 0; i + 1 < plays.size(); ++i) {
    const double length = plays[i]->clip->length;
    // Start times are in game time, so the pair around the pause fits without the extra 10 s. The
    // next track may start up to one frame late.
    EXPECT_NEAR(plays[i + 1]->startTime, plays[i]->startTime + length, 1.0 / 60 + 1e-6) << "track " << i;
    EXPECT_EQ(plays[i]->end, AudioEnd::Finished) << "track " << i;
    tracks.insert(plays[i]->clipName);
    repeated |= plays[i]->clipName == plays[i + 1]->clipName;
  }
  EXPECT_EQ(tracks, (std::set<std::string>{"trackA", "trackB"}));
  EXPECT_TRUE(repeated) << "a track may be drawn twice in a row";
}

TEST_F(SoundTest, StoppedMusicStaysSilentForTheRestOfTheScene) {
  // A single 4 s track makes the end of the first play known in advance.
  Open(R"(["punchA"])", R"(["trackA"])");
  t.Seconds(3.5);  // half a second before trackA would end
  Music().StopMusic();

  // Long enough for several more tracks, had the next draw stayed scheduled.
  t.Seconds(20);
  ASSERT_TRUE(Music().CallMethod("SetRandomTrack"));  // a scheduled or scene call after the stop
  t.Seconds(5);
  const auto plays = PlaysOn("Music");
  // One record in all means that neither the old schedule nor the late call started a track.
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0]->end, AudioEnd::Stopped);
  // The late call must not schedule a further draw either.
  EXPECT_FALSE(Music().IsInvoking("SetRandomTrack"));
}

// Each case empties one list and keeps the other valid, so the error can come from one component
// only.
struct MissingListCase {
  const char* name;
  const char* punches;
  const char* tracks;
  const char* object;
  const char* component;
  const char* field;
  friend void PrintTo(const MissingListCase& c, std::ostream* os) { *os << c.name; }
};

class SoundSceneConfigTest : public SoundTest, public ::testing::WithParamInterface<MissingListCase> {};

TEST_P(SoundSceneConfigTest, AnEmptyClipListFailsTheLoadNamingObjectComponentAndField) {
  const MissingListCase c = GetParam();
  const size_t before = t.world().LiveObjectCount();
  try {
    // Loads directly instead of through Open, since the load is expected to throw before any frame
    // could run.
    t.LoadJson(SoundScene(c.punches, c.tracks), "Sound.json");
    FAIL() << "the scene loaded";
  } catch (const SceneLoadError& e) {
    const std::string what = e.what();
    // The quotes around the names make the match exact, so a longer name that merely contains the
    // expected one does not pass.
    for (const std::string& part : {std::string("Sound.json"), std::string("object '") + c.object + "'",
                                   std::string("component '") + c.component + "'", std::string("field '") + c.field + "'"})
      EXPECT_NE(what.find(part), std::string::npos) << part << " in: " << what;
  }
  // In the NoTracks case the valid Sound object comes first in the scene, and it must not be left
  // behind.
  EXPECT_EQ(t.world().LiveObjectCount(), before) << "all or nothing";
  // A component from the failed load must not hold its slot, or a later scene could not claim it.
  EXPECT_FALSE(AudioManager::instance);
  EXPECT_FALSE(InGameMusic::instance);
}

INSTANTIATE_TEST_SUITE_P(Lists, SoundSceneConfigTest,
                         ::testing::Values(MissingListCase{"NoPunches", "[]", R"(["trackA"])", "Sound", "AudioManager", "punchClips"},
                                           MissingListCase{"NoTracks", R"(["punchA"])", "[]", "Music", "InGameMusic", "musicTracks"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, TheFirstInstancesKeepTheSlotsUntilDestroyed) {
  Open();
  AudioManager* sound = AudioManager::instance.Get();
  InGameMusic* music = InGameMusic::instance.Get();
  ASSERT_TRUE(sound && music);
  Open();
  EXPECT_EQ(AudioManager::instance.Get(), sound);
  EXPECT_EQ(InGameMusic::instance.Get(), music);

  Destroy(&sound->gameObject());
  Destroy(&music->gameObject());
  // Lets the destruction take effect before the next pair is loaded.
  t.Frames(1);
  Open();
  // Only a filled slot is asked for; the old pointers are not compared, as their objects are gone.
  EXPECT_NE(AudioManager::instance.Get(), nullptr) << "a destroyed holder frees the slot";
  EXPECT_NE(InGameMusic::instance.Get(), nullptr);
}

}  // namespace
