// The headless game session: opens a scene, runs it frame by frame with a fixed frame time
// and prints what happened.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "runtime/Drivers.h"
#include "runtime/LogCapture.h"
#include "runtime/prefs/SqlitePrefsStore.h"

namespace {

struct Options {
  double seconds = 60;
  uint64_t seed = 1;
  std::string store;
  std::string assets = GAME_SOURCE_DIR "/assets";
  int scene = 1;
  float frameTime = 1.0f / 60.0f;
};

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  size_t k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"Headless game session"};
  app.add_option("--seconds", o.seconds, "Simulated seconds to run")->check(CLI::PositiveNumber);
  app.add_option("--seed", o.seed, "Seed of the engine's random generator");
  app.add_option("--store", o.store, "Preference store file (default: the user's data folder)");
  app.add_option("--assets", o.assets, "Folder of scene and template files");
  app.add_option("--scene", o.scene, "Scene index to open (0 menu, 1 game)")->check(CLI::Range(0, 1));
  CLI11_PARSE(app, argc, argv);

  LogCapture log;
  SqlitePrefsOptions prefsOptions;
  prefsOptions.path = o.store;
  SqlitePrefsStore store(prefsOptions);
  Prefs::SetStore(&store);
  Random::SetSeed(o.seed);

  int exitCode = 0;
  {
    World world;
    world.AddSystem(&store);
    world.SetAssetsFolder(o.assets);
    world.RegisterScene(0, std::string("scenes/Menu.json"));
    world.RegisterScene(1, std::string("scenes/Game.json"));
    DeterministicDriver driver(world, o.frameTime);

    try {
      world.LoadSceneNow(o.scene);
    } catch (const SceneLoadError& e) {
      fmt::print(stderr, "{}\n", e.what());
      Prefs::SetStore(nullptr);
      return 2;
    }
    fmt::print("Opened scene {} with {} objects\n", o.scene, world.LiveObjectCount());

    const long long frames = static_cast<long long>(o.seconds / o.frameTime + 0.5);
    std::vector<double> frameMicros;
    frameMicros.reserve(static_cast<size_t>(frames));
    auto wallStart = std::chrono::steady_clock::now();
    for (long long i = 0; i < frames; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      driver.StepFrames(1);
      frameMicros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    world.SafePoint();

    size_t errors = log.Count(LogLevel::Error);
    fmt::print("Report\n");
    fmt::print("  frames simulated: {}\n", frames);
    fmt::print("  simulated seconds: {:.1f}\n", static_cast<double>(frames) * o.frameTime);
    fmt::print("  simulated seconds per wall-clock second: {:.0f}\n",
               wall > 0 ? static_cast<double>(frames) * o.frameTime / wall : 0.0);
    fmt::print("  frame cost median: {:.2f} us, 99th percentile: {:.2f} us\n", Percentile(frameMicros, 0.5),
               Percentile(frameMicros, 0.99));
    fmt::print("  live objects: {}, components: {}\n", world.LiveObjectCount(), world.LiveComponentCount());
    fmt::print("  error log lines: {}\n", errors);
    fmt::print("  save store: {}\n", store.Path().empty() ? "(memory)" : store.Path());
    if (errors > 0) exitCode = 1;
    world.DestroyAllObjects();
    world.RemoveSystem(&store);
  }
  Prefs::SetStore(nullptr);
  return exitCode;
}
