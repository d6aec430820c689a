/*
 * Plays the mixer's output through an SDL device that asks for samples on its own thread. The
 * constructor brings up the audio subsystem, opens a device and starts it; a failure at either
 * step leaves device_ at 0 and the backend silent. While the device runs, Callback renders each
 * block and updates atomic counters, which GetStats can read from another thread. The destructor
 * closes the device before it reads the final counters and lets the subsystem go.
 */
#include "runtime/audio/SdlAudioBackend.h"

#include <SDL2/SDL.h>

#include <chrono>

#include "platform/Log.h"

SdlAudioBackend::SdlAudioBackend(Options options)
    : MixerBackend(options.sampleRate), options_(options) {
  audio_ = std::make_unique<SdlSubsystem>(SDL_INIT_AUDIO);
  if (!audio_->Ok()) {
    Log::Warning("Sound: no audio driver ({}); the game runs silent", audio_->Error());
    audio_.reset();
    return;
  }
  initialised_ = true;
  SDL_AudioSpec want{};
  want.freq = options_.sampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(options_.bufferFrames);
  want.callback = &SdlAudioBackend::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes, so the mixer always runs
  // at the rate and layout it was made for.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    Log::Warning("Sound: no audio device on driver '{}' ({}); the game runs silent", DriverName(), SDL_GetError());
    return;
  }
  Log::Info("Sound: driver '{}', {} Hz, {} frames a buffer", DriverName(), have.freq, have.samples);
  // SDL opens a device paused, so the callback does not run until this call.
  SDL_PauseAudioDevice(device_, 0);
}

SdlAudioBackend::~SdlAudioBackend() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // the callback has returned for good
    const Stats s = GetStats();
    Log::Info("Sound: {} callbacks, {} late, longest {:.3f} ms, {} commands dropped", s.callbacks, s.late,
              s.maxCallbackSeconds * 1000, Mixer().DroppedCommands());
  }
  audio_.reset();
}

std::string SdlAudioBackend::DriverName() const {
  const char* name = initialised_ ? SDL_GetCurrentAudioDriver() : nullptr;
  return name ? name : "";
}

void SdlAudioBackend::Callback(void* self, unsigned char* stream, int bytes) {
  auto& b = *static_cast<SdlAudioBackend*>(self);
  const auto begin = std::chrono::steady_clock::now();
  // A stereo frame is two floats, 8 bytes, so a block of 8192 bytes is 1024 frames.
  const int frames = bytes / static_cast<int>(2 * sizeof(float));
  b.Mixer().Render(reinterpret_cast<float*>(stream), frames);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  b.callbacks_.fetch_add(1, std::memory_order_relaxed);
  b.frames_.fetch_add(frames, std::memory_order_relaxed);
  // The deadline is the block's own playing time: 1024 frames at 48000 Hz last about 21.3 ms, so a
  // render of 25 ms counts as late.
  if (took > static_cast<double>(frames) / b.options_.sampleRate) b.late_.fetch_add(1, std::memory_order_relaxed);
  if (took > b.maxSeconds_.load(std::memory_order_relaxed)) b.maxSeconds_.store(took, std::memory_order_relaxed);
  b.totalSeconds_.store(b.totalSeconds_.load(std::memory_order_relaxed) + took, std::memory_order_relaxed);
}

// Each counter is loaded on its own, so a snapshot taken during playback can mix values from
// before and after one callback.
SdlAudioBackend::Stats SdlAudioBackend::GetStats() const {
  Stats s;
  s.callbacks = callbacks_.load();
  s.frames = frames_.load();
  s.late = late_.load();
  s.maxCallbackSeconds = maxSeconds_.load();
  s.totalCallbackSeconds = totalSeconds_.load();
  return s;
}
