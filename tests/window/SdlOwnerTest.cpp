// SDL has one owner: the window and the sound each hold their subsystem, and closing the window
// leaves the sound playing (SDL shuts down only when the last holder goes).

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "runtime/audio/SdlAudioBackend.h"
#include "runtime/window/GameWindow.h"
#include "tests/window/VirtualDisplay.h"

namespace {

/// Waits until the device has taken `frames` more frames than it had; false if it never does.
bool DeviceRuns(const SdlAudioBackend& sound, long long frames) {
  const long long from = sound.GetStats().frames;
  for (int i = 0; i < 2000; ++i) {
    if (sound.GetStats().frames >= from + frames) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(SdlOwnerTest, ClosingTheWindowLeavesTheSoundPlaying) {
  ASSERT_FALSE(VirtualDisplay::Shared().Name().empty()) << VirtualDisplay::Shared().Error();
  setenv("DISPLAY", VirtualDisplay::Shared().Name().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    SdlAudioBackend sound({48000, 512});
    ASSERT_TRUE(sound.IsOpen());
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "a window" : "a display check");
      if (round == 0) {
        WindowError error = WindowError::None;
        std::string message;
        auto window = GameWindow::Open(WindowOptions{}, error, message);
        ASSERT_TRUE(window) << message;
        EXPECT_EQ(SdlSubsystem::Holders(), 2);
      } else {
        EXPECT_TRUE(GameWindow::DisplayAvailable());
      }
      // The window is gone: the sound is still open, and its device still plays.
      EXPECT_EQ(SdlSubsystem::Holders(), 1);
      EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
      EXPECT_TRUE(sound.IsOpen());
      EXPECT_TRUE(DeviceRuns(sound, 4800)) << "the sound stopped with the window";
    }
  }
  EXPECT_EQ(SdlSubsystem::Holders(), 0);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
