#pragma once
// The audio kit's playback backend on SDL's audio: the mixer backend's voices rendered by the
// device's callback. Works with whichever SDL audio driver is chosen
// (SDL_AUDIODRIVER, the dummy and disk drivers included); without any device it stays silent
// and says so once in the log.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/audio/MixerBackend.h"
#include "runtime/sdl/SdlSubsystem.h"

class SdlAudioBackend final : public MixerBackend {
 public:
  struct Options {
    int sampleRate = 48000;
    /// Frames per device buffer (the callback's block).
    int bufferFrames = 1024;
  };
  /// How the audio callback has kept up.
  struct Stats {
    long long callbacks = 0;
    long long frames = 0;
    /// Callbacks that took longer than the buffer they filled lasts (the device would starve).
    long long late = 0;
    double maxCallbackSeconds = 0;
    double totalCallbackSeconds = 0;
  };

  /// Opens the output device of SDL's audio driver and starts it. Closing logs how the
  /// callback kept up.
  explicit SdlAudioBackend(Options options);
  SdlAudioBackend() : SdlAudioBackend(Options{}) {}
  ~SdlAudioBackend() override;
  SdlAudioBackend(const SdlAudioBackend&) = delete;
  SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

  /// True when a device is playing.
  bool IsOpen() const { return device_ != 0; }
  /// The SDL audio driver in use ("" when none).
  std::string DriverName() const;

  Stats GetStats() const;

 private:
  static void Callback(void* self, unsigned char* stream, int bytes);

  Options options_;
  std::unique_ptr<SdlSubsystem> audio_;
  uint32_t device_ = 0;
  bool initialised_ = false;
  // Written by the audio thread only.
  std::atomic<long long> callbacks_{0}, frames_{0}, late_{0};
  std::atomic<double> maxSeconds_{0}, totalSeconds_{0};
};
