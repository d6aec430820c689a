// The SDL backend on the drivers a machine without a sound card has: the dummy driver runs the
// callback, the disk driver's file holds the mixed sound, and an unknown driver leaves the game
// silent with a warning instead of failing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "runtime/LogCapture.h"
#include "runtime/audio/SdlAudioBackend.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

using namespace audio_test;

/// A loud, long shot-like clip made in code.
AudioClip Burst() {
  AudioClip c;
  c.name = "burst";
  c.length = 1.0f;
  SoundLayer l;
  l.wave = SoundWave::Noise;
  l.gain = 0.8f;
  l.decay = 0.8f;
  l.lowpass = 4000;
  c.sound.layers.push_back(l);
  return c;
}

class SdlAudioBackendTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  /// Waits (real time, at most 30 s: a loaded machine may starve the device thread) until the
  /// device has taken at least `frames` frames.
  static void WaitFrames(SdlAudioBackend& b, long long frames) {
    for (int i = 0; i < 6000 && b.GetStats().frames < frames; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

TEST_F(SdlAudioBackendTest, TheDummyDriverRunsTheMixer) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudioBackend backend({48000, 512});
  ASSERT_TRUE(backend.IsOpen());
  EXPECT_EQ(backend.DriverName(), "dummy");
  const AudioClip clip = Burst();
  backend.Prepare(clip);
  backend.Start(1, clip, 1.0f, {});
  WaitFrames(backend, 48000 / 4);
  EXPECT_GE(backend.GetStats().frames, 48000 / 4);
  EXPECT_EQ(backend.Mixer().DroppedCommands(), 0);
}

TEST_F(SdlAudioBackendTest, TheDiskDriverWritesTheSoundOfAPlay) {
  const std::string file = (std::filesystem::temp_directory_path() / "citygame_sound_disk.raw").string();
  std::filesystem::remove(file);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  long long silentFrames = 0;
  {
    SdlAudioBackend backend({48000, 512});
    ASSERT_TRUE(backend.IsOpen());
    EXPECT_EQ(backend.DriverName(), "disk");
    WaitFrames(backend, 4096);
    silentFrames = backend.GetStats().frames;
    const AudioClip clip = Burst();
    backend.Prepare(clip);
    backend.Start(1, clip, 1.0f, {});
    WaitFrames(backend, silentFrames + 48000 / 2);
  }
  std::ifstream in(file, std::ios::binary);
  Buffer b;
  float x;
  while (in.read(reinterpret_cast<char*>(&x), sizeof x)) b.samples.push_back(x);
  std::filesystem::remove(file);
  ASSERT_GT(b.Frames(), size_t(silentFrames + 24000));
  EXPECT_LT(b.Rms(0, 0, size_t(silentFrames) - 1024), 1e-6) << "sound before the play";
  EXPECT_GT(b.Rms(0, size_t(silentFrames), size_t(silentFrames) + 24000), 0.02) << "no sound after the play";
}

TEST_F(SdlAudioBackendTest, WithoutADriverTheGameRunsSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  LogCapture log;
  SdlAudioBackend backend;
  EXPECT_FALSE(backend.IsOpen());
  const AudioClip clip = Burst();
  backend.Start(1, clip, 1.0f, {});
  backend.Stop(1);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

}  // namespace
