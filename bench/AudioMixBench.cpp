// The sound backend's costs: mixing 32 voices (the game scene's clips, looped so all 32 keep
// sounding, placed around a moving listener, with the music) at 48 kHz stereo, as a share of
// one core (goal: at most 2 %); synthesising each shipped clip at load; and a device on SDL's
// dummy driver fed at 60 frames a second for three seconds, counting callbacks that took
// longer than the buffer they filled (goal: none).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/GameSetup.h"
#include "platform/Engine.h"
#include "platform/audio/Audio.h"
#include "runtime/Drivers.h"
#include "runtime/LogCapture.h"
#include "runtime/audio/SdlAudioBackend.h"
#include "runtime/audio/SoundSynth.h"
#include "runtime/prefs/MemoryPrefsStore.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;
constexpr int kBlock = 1024;

/// The game scene's clips, loaded from the shipped file.
class ShippedClips {
 public:
  ShippedClips() {
    LogConfig::SetConsoleEnabled(false);
    Prefs::SetStore(&store);
    const auto assets = std::filesystem::path(GAME_SOURCE_DIR) / "assets";
    world.SetAssetsFolder(assets.string());
    systems = std::make_unique<GameSystems>(world);
    world.LoadObjectsFromFile("scenes/Game.json");
    std::ifstream in(assets / "scenes" / "Game.json");
    const nlohmann::json scene = nlohmann::json::parse(in);
    for (const auto& c : scene["assets"]["AudioClip"])
      clips.push_back(static_cast<AudioClip*>(world.FindAsset(AudioClip::AssetKind, c["name"].get<std::string>())));
  }
  ~ShippedClips() {
    systems.reset();
    Prefs::SetStore(nullptr);
  }
  MemoryPrefsStore store;
  World world;
  std::unique_ptr<GameSystems> systems;
  std::vector<AudioClip*> clips;
};

ShippedClips& Clips() {
  static ShippedClips c;
  return c;
}

void BM_Mix32Voices(benchmark::State& state) {
  std::vector<Sound> sounds;
  for (AudioClip* clip : Clips().clips) {
    sounds.push_back(SynthesiseSound(*clip, kRate));
    sounds.back().loops = true;  // every voice sounds for the whole run
  }
  AudioMixer mixer(kRate);
  int started = 0, music = 0;
  for (uint64_t v = 1; started < 32; ++v) {
    const Sound& s = sounds[v % sounds.size()];
    if (s.bus == SoundBus::Music && music++ > 0) continue;  // one music track, as in the game
    mixer.Start(v, s, 0.8f, {s.bus == SoundBus::Effects, {float(v % 7) * 6 - 18, 0, float(v) * 2}});
    ++started;
  }
  std::vector<float> out(2 * kBlock);
  long long blocks = 0;
  const auto begin = Clock::now();
  for (auto _ : state) {
    mixer.Listen({{float(blocks % 100) * 0.1f, 0, 0}, {1, 0, 0}, false});
    mixer.Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
    ++blocks;
  }
  const double took = std::chrono::duration<double>(Clock::now() - begin).count();
  state.counters["voices"] = mixer.ActiveVoices();
  state.counters["core_percent"] = 100.0 * took / (double(blocks) * kBlock / kRate);
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMicrosecond);

void BM_SynthesiseClip(benchmark::State& state) {
  if (size_t(state.range(0)) >= Clips().clips.size()) {
    state.SkipWithError("the scene has fewer clips");
    return;
  }
  const AudioClip& clip = *Clips().clips[size_t(state.range(0))];
  state.SetLabel(clip.name);
  for (auto _ : state) benchmark::DoNotOptimize(SynthesiseSound(clip, kRate).samples.data());
}
BENCHMARK(BM_SynthesiseClip)->DenseRange(0, 20)->Unit(benchmark::kMillisecond);

void BM_DummyDeviceAt60Fps(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (auto _ : state) {
    SdlAudioBackend backend({kRate, 1024});
    if (!backend.IsOpen()) {
      state.SkipWithError("no dummy audio device");
      break;
    }
    uint64_t voice = 1;
    const auto start = Clock::now();
    for (int frame = 0; frame < 180; ++frame) {
      // A busy frame: new shots, their places, the listener.
      for (int k = 0; k < 3; ++k, ++voice) backend.Start(voice, *Clips().clips[voice % Clips().clips.size()], 0.8f, {true, {float(k), 0, 3}});
      for (uint64_t v = voice > 32 ? voice - 32 : 1; v < voice; ++v) backend.Move(v, {float(frame) * 0.1f, 0, 4});
      backend.Listen({{0, 0, 0}, {1, 0, 0}, false});
      std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * (frame + 1)));
    }
    const SdlAudioBackend::Stats s = backend.GetStats();
    state.counters["callbacks"] = double(s.callbacks);
    state.counters["late_callbacks"] = double(s.late);
    state.counters["max_callback_ms"] = s.maxCallbackSeconds * 1000;
    state.counters["mean_callback_ms"] = s.callbacks ? s.totalCallbackSeconds / double(s.callbacks) * 1000 : 0;
    state.counters["dropped_commands"] = double(backend.Mixer().DroppedCommands());
  }
}
BENCHMARK(BM_DummyDeviceAt60Fps)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
