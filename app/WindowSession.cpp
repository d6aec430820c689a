#include "app/WindowSession.h"

#include "app/UiFrontEnd.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/Autopilot.h"
#include "app/GameSetup.h"
#include "app/WorldSounds.h"
#include "core/GameManager.h"
#include "monetisation/MonetisationSettings.h"
#include "platform/Application.h"
#include "platform/Prefs.h"
#include "platform/physics/Camera.h"
#include "presentation/ModelPoses.h"
#include "runtime/audio/SdlAudioBackend.h"
#include "runtime/prefs/SqlitePrefsStore.h"

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted = true; }

/// The window size and mode of the last run, kept beside the save store.
struct RememberedWindow {
  int width = 1280, height = 720;
  bool fullscreen = false;
};

std::filesystem::path RememberedFile(const std::string& storePath) {
  if (storePath.empty()) return {};
  return std::filesystem::path(storePath).parent_path() / "window.txt";
}

RememberedWindow LoadRemembered(const std::filesystem::path& file) {
  RememberedWindow r;
  if (file.empty()) return r;
  std::ifstream in(file);
  int w = 0, h = 0, f = 0;
  if (in >> w >> h >> f && w >= 320 && h >= 200 && w <= 16384 && h <= 16384) {
    r.width = w;
    r.height = h;
    r.fullscreen = f != 0;
  }
  return r;
}

void SaveRemembered(const std::filesystem::path& file, const RememberedWindow& r) {
  if (file.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file);
  out << r.width << ' ' << r.height << ' ' << (r.fullscreen ? 1 : 0) << '\n';
}

/// The active graphics level as the renderer applies it.
RenderSettings SettingsFor(const RenderQualityPreset* p) {
  RenderSettings s;
  if (p == nullptr) return s;
  s.resolutionScale = std::clamp(p->resolutionScale, 0.1f, 1.0f);
  s.shadows = p->shadows && p->shadowDistance > 0;
  s.shadowDistance = p->shadowDistance;
  s.samples = p->antiAliasing;
  // The level-of-detail bias scales the distance at which small props stop being drawn.
  s.smallPropDistance = 80.0f * p->lodBias;
  s.textureQuality = p->textureQuality;
  s.lodBias = p->lodBias;
  return s;
}

/// Pauses the game as its pause control does: in the game scene, when it is not paused yet.
void PauseForLostFocus(World& world) {
  if (world.ActiveSceneIndex() != 1 || world.TimeScale() == 0) return;
  std::vector<GameManager*> managers;
  world.FindAll(managers);
  if (!managers.empty()) managers.front()->Pause();
}

/// The autopilot's input, or none while a test has taken its hands off: keys it holds are
/// let go the frame the pause begins.
class PausableInput final : public InputSource {
 public:
  PausableInput(InputSource& inner, const bool& paused) : inner_(inner), paused_(paused) {}
  void Poll(long long frame, std::vector<InputEvent>& out) override {
    if (paused_) {
      for (int k : held_) out.push_back(InputEvent::KeyUp(k));
      held_.clear();
      if (pointerDown_) out.push_back(InputEvent::PointerUp());
      pointerDown_ = false;
      return;
    }
    const size_t first = out.size();
    inner_.Poll(frame, out);
    for (size_t i = first; i < out.size(); ++i) {
      const InputEvent& e = out[i];
      if (e.kind == InputEvent::Kind::KeyDown) held_.push_back(e.key);
      if (e.kind == InputEvent::Kind::KeyUp) std::erase(held_, e.key);
      if (e.kind == InputEvent::Kind::PointerDown) pointerDown_ = true;
      if (e.kind == InputEvent::Kind::PointerUp) pointerDown_ = false;
    }
  }

 private:
  InputSource& inner_;
  const bool& paused_;
  std::vector<int> held_;
  bool pointerDown_ = false;
};

}  // namespace

WindowSession::WindowSession(WindowSessionOptions options) : options_(std::move(options)) {}
WindowSession::~WindowSession() = default;

int WindowSession::Run() {
  SessionOptions& o = options_.session;
  if (!o.dataDir.empty()) {
    std::filesystem::create_directories(o.dataDir);
    o.store = (std::filesystem::path(o.dataDir) / "prefs.db").string();
  }
  if (!o.remote.empty()) MonetisationSettings::documentUrl = o.remote;

  SqlitePrefsOptions prefsOptions;
  prefsOptions.path = o.store;
  SqlitePrefsStore store(prefsOptions);
  Prefs::SetStore(&store);
  storePath_ = store.Path();
  Random::SetSeed(o.seed);

  const std::filesystem::path rememberedFile = RememberedFile(store.Path());
  RememberedWindow remembered = LoadRemembered(rememberedFile);
  WindowOptions wo;
  wo.width = options_.width > 0 ? options_.width : remembered.width;
  wo.height = options_.height > 0 ? options_.height : remembered.height;
  wo.fullscreen = options_.fullscreen >= 0 ? options_.fullscreen == 1 : remembered.fullscreen;
  wo.vsync = options_.vsync;
  WindowError error = WindowError::None;
  std::string message;
  window_ = GameWindow::Open(wo, error, message);
  if (!window_) {
    fmt::print(stderr, "{}\n", message);
    Prefs::SetStore(nullptr);
    return 2;
  }
  renderer_ = std::make_unique<SceneRenderer>();
  if (!renderer_->Init(message)) {
    fmt::print(stderr, "{}\n", message);
    renderer_.reset();
    window_.reset();
    Prefs::SetStore(nullptr);
    return 2;
  }
  window_->SetEventFilter(filter_);
  static const GameModelPoses poses;
  renderer_->SetModelPoses(&poses);

  interrupted = false;
  auto previousInt = std::signal(SIGINT, OnInterrupt);
  auto previousTerm = std::signal(SIGTERM, OnInterrupt);

  int exitCode = 0;
  {
    World world;
    world_ = &world;
    world.AddSystem(&store);
    world.SetAssetsFolder(o.assets);
    world.RegisterScene(0, std::string("scenes/Menu.json"));
    world.RegisterScene(1, std::string("scenes/Game.json"));
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    world.SetRealtimeClock([start] { return std::chrono::duration<double>(Clock::now() - start).count(); });

    InteractiveInput interactive;
    std::unique_ptr<Autopilot> pilot;
    std::unique_ptr<PausableInput> pausable;
    InputSource* source = &interactive;
    if (options_.autopilot) {
      pilot = std::make_unique<Autopilot>(world, AutopilotOptions{o.seed, o.graphics});
      pausable = std::make_unique<PausableInput>(*pilot, autopilotPaused_);
      source = pausable.get();
    }
    interactive_ = options_.autopilot ? nullptr : &interactive;
    pilot_ = pilot.get();
    GameSystemsOptions systemsOptions;
    systemsOptions.input = source;
    systemsOptions.ads.random = RandomAds{o.seed, 0.8, 0.7, 0.2};
    systemsOptions.navigation.buildInBackground = true;  // no frame waits for the city's mesh
    GameSystems systems(world, std::move(systemsOptions));
    systems_ = &systems;
    if (audioBackend_ != nullptr) systems.audio->SetBackend(audioBackend_);

    try {
      world.LoadSceneNow(0);
    } catch (const SceneLoadError& e) {
      fmt::print(stderr, "{}\n", e.what());
      exitCode = 2;
    }
    if (exitCode == 0) {
      if (onStart_) onStart_(*this);
      auto last = Clock::now();
      while (!interrupted) {
        const auto frameStart = Clock::now();
        // The autopilot plays alone: the window's events still close it but feed no input.
        if (!window_->PumpEvents(options_.autopilot ? nullptr : &interactive)) break;
        if (window_->TakeFocusLost()) PauseForLostFocus(world);
        const float dt = options_.fixedFrameTime > 0
                             ? options_.fixedFrameTime
                             : std::min(std::chrono::duration<float>(frameStart - last).count(), 0.1f);
        last = frameStart;
        world.Step(dt);
        if (audioUpdate_) audioUpdate_(Camera::Main());

        renderer_->SetSettings(SettingsFor(Application::ActiveQualityPreset()));
        int w = 0, h = 0;
        window_->DrawableSize(w, h);
        renderer_->Render(world, w, h);
        if (overlay_) overlay_(w, h);
        ++frames_;
        elapsed_ = std::chrono::duration<double>(Clock::now() - start).count();
        if (probe_ && !probe_(*this)) break;
        window_->Swap();
        if (options_.secondsLimit && elapsed_ >= o.seconds) break;
        if (options_.frameCap > 0)
          std::this_thread::sleep_until(frameStart + std::chrono::duration<double>(1.0 / options_.frameCap));
      }
      if (onStop_) onStop_(*this);
      world.SafePoint();
    }
    systems.audio->SetBackend(nullptr);
    systems_ = nullptr;
    world_ = nullptr;
    interactive_ = nullptr;
    pilot_ = nullptr;
  }
  RememberedWindow now;
  now.fullscreen = window_->Fullscreen();
  if (now.fullscreen) {
    now.width = remembered.width;
    now.height = remembered.height;
  } else {
    window_->WindowSize(now.width, now.height);
  }
  SaveRemembered(rememberedFile, now);
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  renderer_.reset();
  window_.reset();
  Prefs::SetStore(nullptr);
  return exitCode;
}

int RunWindowOrHeadless(WindowSessionOptions options) {
  if (!GameWindow::DisplayAvailable()) {
    fmt::print(stderr, "No display found: running the headless session instead.\n");
    return RunHeadlessSession(std::move(options.session));
  }
  // Real sound on whatever audio driver SDL finds (silent without one); muted out of focus.
  SdlAudioBackend sound;
  WorldSounds world(sound);
  WindowSession session(std::move(options));
  UiFrontEnd screens(session, kUiFont);
  // The settings screen's volumes reach the mixer when they change.
  float volumes[3] = {-1, -1, -1};
  session.SetAudio(&sound, [&](const Camera* listener) {
    const Settings& s = screens.CurrentSettings();
    if (s.masterVolume != volumes[0] || s.effectsVolume != volumes[1] || s.musicVolume != volumes[2]) {
      volumes[0] = s.masterVolume, volumes[1] = s.effectsVolume, volumes[2] = s.musicVolume;
      sound.SetVolumes(volumes[0], volumes[1], volumes[2]);
    }
    sound.SetFocused(session.Window().Focused());
    const Vec3 at = listener ? listener->transform().GetPosition() : Vec3{};
    world.Update(session.GetWorld(), listener ? &at : nullptr);
  });
  return session.Run();
}

