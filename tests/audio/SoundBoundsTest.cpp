// A clip's sound description is bounded at load, field by field, so a designer's typo cannot
// take the synthesis worker's memory or time; a clip made in code past the bounds is a failure
// the worker reports (the clip plays silent), not the end of the process or a quit that hangs.

#include <gtest/gtest.h>

#include <string>

#include "kits/audio/AudioSystem.h"
#include "platform/audio/Audio.h"
#include "runtime/audio/SoundBank.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/TestWorld.h"

namespace {

TEST(SoundBoundsTest, AClipOutOfBoundsFailsToLoadNamingTheFileTheClipAndTheField) {
  struct Case {
    const char* clip;   // the clip's fields after its name
    const char* field;  // the field the error names
  } cases[] = {
      {R"("length": 1e8, "sound": {"layers": [{"wave": "Sine"}]})", "'length'"},
      {R"("length": 100, "sound": {"layers": [{"wave": "Sine"}]})", "'length'"},
      {R"("length": -1)", "'length'"},
      {R"("length": 0.5, "sound": {"loop": 1e6, "layers": [{}]})", "'sound.loop'"},
      {R"("length": 0.5, "sound": {"layers": [{"repeat": 1e-8}]})", "'sound.layers[0].repeat'"},
      {R"("length": 0.5, "sound": {"layers": [{}, {"at": 1e9}]})", "'sound.layers[1].at'"},
      {R"("length": 0.5, "sound": {"layers": [{"length": 1e9}]})", "'sound.layers[0].length'"},
      {R"("length": 0.5, "sound": {"layers": [{"pitch": 1e12}]})", "'sound.layers[0].pitch'"},
      {R"("length": 0.5, "sound": {"layers": [{"gain": 40}]})", "'sound.layers[0].gain'"},
      {R"("length": 0.5, "sound": {"layers": [{"decay": 1e30}]})", "'sound.layers[0].decay'"},
      {R"("length": 0.5, "sound": {"layers": [{"lowpass": -5}]})", "'sound.layers[0].lowpass'"},
      {R"("length": 0.5, "sound": {"layers": [{"vibratoDepth": 3}]})", "'sound.layers[0].vibratoDepth'"},
      {R"("length": 20, "sound": {"loop": 20, "layers": [{"length": 20, "repeat": 0.01}]})", "'sound.layers'"},
      {R"("length": 60, "sound": {"bus": "Music", "music": {"tempo": 1e-3, "chords": [0]}})", "'sound.music.tempo'"},
      {R"("length": 60, "sound": {"bus": "Music", "music": {"chords": [0, 9]}})", "'sound.music.chords[1]'"},
      {R"("length": 60, "sound": {"bus": "Music", "music": {"barsPerChord": 100000, "chords": [0]}})",
       "'sound.music.barsPerChord'"},
      {R"("length": 60, "sound": {"bus": "Music", "music": {"tempo": 30, "barsPerChord": 16, "chords": [0, 1, 2, 3, 4, 5, 6, 0, 1, 2]}})",
       "'sound.music'"},
      {R"("length": 60, "sound": {"bus": "Music", "music": {"kick": "x-x-", "chords": [0]}})", "'sound.music.kick'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    TestWorld t;
    AudioSystem audio{t.world()};
    RegisterAudioTypes(t.world());
    try {
      t.LoadJson(std::string(R"({"assets": {"AudioClip": [{"name": "ok", "length": 1}, {"name": "typo", )") + c.clip + "}]}}",
                 "scenes/Bad.json");
      ADD_FAILURE() << "loaded";
    } catch (const SceneLoadError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("scenes/Bad.json"), std::string::npos) << m;
      EXPECT_NE(m.find("AudioClip 'typo'"), std::string::npos) << m;
      EXPECT_NE(m.find("field " + std::string(c.field)), std::string::npos) << m;
    }
  }
}

TEST(SoundBoundsTest, AClipPastTheBoundsMadeInCodeIsAReportedFailureAndTheBankStillCloses) {
  struct Case {
    const char* what;
    AudioClip clip;
  };
  auto clip = [](const char* name, float length, SoundLayer layer, float loop = 0) {
    AudioClip c;
    c.name = name;
    c.length = length;
    c.sound.loop = loop;
    c.sound.layers = {layer};
    return c;
  };
  SoundLayer tone;
  tone.wave = SoundWave::Sine;
  SoundLayer restless = tone;
  restless.repeat = 1e-8f;
  const Case cases[] = {
      {"a clip of 1e8 seconds", clip("long", 1e8f, tone)},
      {"a layer repeating every 1e-8 seconds", clip("restless", 0.5f, restless)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestWorld t;
    {
      SoundBank bank(48000);
      // On the worker (the window's path) ...
      EXPECT_EQ(bank.Request(c.clip), nullptr);
      // ... and waited for on the main thread: an empty sound and one error line.
      const Sound& sound = bank.Get(c.clip);
      EXPECT_EQ(sound.Frames(), 0u);
      const auto errors = t.log().Messages(LogLevel::Error);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find(std::string("'") + c.clip.name + "' could not be synthesised"), std::string::npos) << errors[0];
      EXPECT_NE(bank.Ready(c.clip.name), nullptr);
    }  // the bank's destructor joins its worker
  }
}

}  // namespace
