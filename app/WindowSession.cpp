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
#include <optional>
#include <thread>
#include <vector>

#include "app/GameSetup.h"
#include "app/SessionCore.h"
#include "app/WindowState.h"
#include "app/WorldSounds.h"
#include "core/GameManager.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/physics/Camera.h"
#include "presentation/ModelPoses.h"
#include "presentation/PickupMapIcons.h"
#include "runtime/Drivers.h"
#include "runtime/audio/SdlAudioBackend.h"

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted = true; }

/// The refresh rate of the window's display (60 when the driver does not say).
int DisplayRate(GameWindow& window) {
  SDL_DisplayMode mode{};
  return SDL_GetWindowDisplayMode(window.Handle(), &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
}

/// Pauses the game as its pause control does: in the game scene, when it is not paused yet.
void PauseForLostFocus(World& world) {
  if (world.ActiveSceneIndex() != 1 || world.TimeScale() == 0) return;
  std::vector<GameManager*> managers;
  world.FindAll(managers);
  if (!managers.empty()) managers.front()->Pause();
}

}  // namespace

ApplicationSettings DesktopApplication() {
  ApplicationSettings a;
  a.linkMode = LinkMode::Open;
  a.canQuit = true;
  a.storeDeepLinkBase = a.storeWebDetailsBase;
  return a;
}

WindowSession::WindowSession(WindowSessionOptions options) : options_(std::move(options)) {}
WindowSession::~WindowSession() = default;

int WindowSession::Run() {
  // The clock outlives the core's world, which reads it to its end.
  std::optional<DeterministicDriver> fixedClock;
  SessionCore core(options_.session);
  const SessionOptions& o = core.Options();
  storePath_ = core.StorePath();

  const std::string rememberedFile = WindowState::FileFor(storePath_);
  const WindowState remembered = WindowState::Load(rememberedFile);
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
    return 2;
  }
  if (window_->ShrunkToDisplay()) {
    int w = 0, h = 0;
    window_->WindowSize(w, h);
    if (options_.width > 0)
      Log::Warning("--window {}x{} is larger than the display's usable area; the window opens at {}x{}", wo.width,
                   wo.height, w, h);
    else
      Log::Info("The remembered window size {}x{} does not fit this display; the window opens at {}x{}", wo.width,
                wo.height, w, h);
  }
  renderer_ = std::make_unique<SceneRenderer>();
  if (!renderer_->Init(message)) {
    fmt::print(stderr, "{}\n", message);
    renderer_.reset();
    window_.reset();
    return 2;
  }
  window_->SetEventFilter(filter_);
  static const GameModelPoses poses;
  renderer_->SetModelPoses(&poses);
  static const PickupMapIcons pickupIcons;
  renderer_->SetMapIcons(&pickupIcons);

  // A run whose input is recorded or replayed plays on the headless session's clock (fixed
  // frames, downloads waited for), so that the recording plays back the same in either front end.
  const bool fixed = !o.record.empty() || !o.replay.empty();
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  InteractiveInput interactive;
  SessionFrontEnd frontEnd;
  frontEnd.autopilot = options_.autopilot;
  frontEnd.person = options_.autopilot ? nullptr : &interactive;
  frontEnd.lockstep = fixed;
  frontEnd.application = options_.application;
  frontEnd.installClock = [&](World& world) {
    if (fixed)
      fixedClock.emplace(world, o.frameTime);
    else
      world.SetRealtimeClock([start] { return std::chrono::duration<double>(Clock::now() - start).count(); });
  };
  core_ = &core;
  core.SetAutopilotPaused(autopilotPaused_);
  int exitCode = 0;
  if (std::string e = core.Open(frontEnd); !e.empty()) {
    fmt::print(stderr, "{}\n", e);
    exitCode = 2;
  }
  // The window's events feed the game only when a person plays (not the autopilot, not a replay).
  InteractiveInput* person = options_.autopilot || !o.replay.empty() ? nullptr : &interactive;
  interactive_ = person;

  interrupted = false;
  auto previousInt = std::signal(SIGINT, OnInterrupt);
  auto previousTerm = std::signal(SIGTERM, OnInterrupt);
  if (exitCode == 0) {
    World& world = core.GetWorld();
    if (audioBackend_ != nullptr) core.Systems().audio->SetBackend(audioBackend_);
    if (onStart_) onStart_(*this);
    // --seconds counts the clock's seconds: frames of the fixed step, else real time.
    const long long frameLimit = static_cast<long long>(o.seconds / o.frameTime + 0.5);
    double seconds = 0;
    auto last = Clock::now();
    bool swapDue = false;
    while (!interrupted) {
      const auto frameStart = Clock::now();
      if (!window_->PumpEvents(person)) break;
      // A recorded or replayed run is paused only by its input.
      if (window_->TakeFocusLost() && !fixed) PauseForLostFocus(world);
      core.SetAutopilotPaused(autopilotPaused_);
      if (fixed) {
        fixedClock->StepFrames(1);
        seconds = static_cast<double>(frames_ + 1) * o.frameTime;
      } else {
        const float dt = options_.fixedFrameTime > 0
                             ? options_.fixedFrameTime
                             : std::min(std::chrono::duration<float>(frameStart - last).count(), 0.1f);
        world.Step(dt);
        seconds += dt;
      }
      last = frameStart;
      core.AfterFrame(seconds);
      if (audioUpdate_) audioUpdate_(Camera::Main());
      // The last frame is shown only now: a software GL driver rasterised its overlay while this
      // thread stepped the world, instead of the two waiting on each other.
      if (swapDue) window_->Swap();
      swapDue = false;

      RenderSettings settings = RenderSettingsFor(Application::ActiveQualityPreset());
      // Real-time play keeps the display's rate (or the cap); a fixed step (tests, recordings)
      // draws the level exactly as set.
      settings.governor = options_.fixedFrameTime <= 0 && !fixed;
      const int display = DisplayRate(*window_);
      settings.targetFps = static_cast<float>(options_.frameCap > 0 ? std::min(options_.frameCap, display) : display);
      renderer_->SetSettings(settings);
      int w = 0, h = 0;
      window_->DrawableSize(w, h);
      // The overlay puts the scene in the window with the screens' layer over it, in one pass.
      renderer_->SetDeferredPresent(static_cast<bool>(overlay_));
      renderer_->Render(world, w, h);
      if (overlay_) overlay_(w, h);
      renderer_->Present(0);  // when the overlay did not
      renderer_->SetDeferredPresent(false);
      ++frames_;
      elapsed_ = std::chrono::duration<double>(Clock::now() - start).count();
      if (probe_ && !probe_(*this)) break;
      swapDue = true;
      if (options_.secondsLimit && (fixed ? frames_ >= frameLimit : seconds >= o.seconds)) break;
      if (options_.frameCap > 0)
        std::this_thread::sleep_until(frameStart + std::chrono::duration<double>(1.0 / options_.frameCap));
    }
    if (onStop_) onStop_(*this);
    exitCode = core.Finish(frames_, fixed ? static_cast<double>(frames_) * o.frameTime : seconds);
    core.Systems().audio->SetBackend(nullptr);
  }
  core_ = nullptr;
  interactive_ = nullptr;
  WindowState now = remembered;
  now.fullscreen = window_->Fullscreen();
  if (now.fullscreen) {
    // The size to come back to, one that fits this display.
    const SDL_Rect usable = window_->UsableArea();
    now.width = usable.w > 0 ? std::min(remembered.width, usable.w) : remembered.width;
    now.height = usable.h > 0 ? std::min(remembered.height, usable.h) : remembered.height;
  } else {
    window_->WindowSize(now.width, now.height);
  }
  now.Save(rememberedFile);
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  return exitCode;
}

int RunWindowOrHeadless(WindowSessionOptions options) {
  if (!GameWindow::DisplayAvailable()) {
    fmt::print(stderr, "No display found: running the headless session instead.\n");
    return RunHeadlessSession(std::move(options.session));
  }
  // In the window a person plays unless the autopilot does; only the autopilot picks a level.
  if (!options.autopilot && options.session.replay.empty() && options.session.graphics >= 0) {
    fmt::print(stderr, "--graphics {}: the autopilot's pick on a first launch (with --autopilot); a person picks on the screen\n",
               options.session.graphics);
    return 2;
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

