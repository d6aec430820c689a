#include "app/SessionCore.h"

#include <fmt/format.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "app/Autopilot.h"
#include "app/GameSetup.h"
#include "app/InputRecording.h"
#include "app/SessionMetrics.h"
#include "app/SessionReport.h"
#include "monetisation/MonetisationSettings.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "runtime/prefs/SqlitePrefsStore.h"

/// The autopilot's input, or none while its hands are off (a test scripting the game by hand):
/// keys it holds are let go the frame the pause begins.
class SessionCore::PausableInput final : public InputSource {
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

SessionCore::SessionCore(SessionOptions options) : options_(std::move(options)) {
  SessionOptions& o = options_;
  if (!o.dataDir.empty()) {
    std::error_code ec;  // a folder that cannot be made leaves the store in memory, which says so
    std::filesystem::create_directories(o.dataDir, ec);
    o.store = (std::filesystem::path(o.dataDir) / "prefs.db").string();
  }
  if (!o.remoteFile.empty())
    MonetisationSettings::documentUrl = MonetisationSettings::FileUrl(o.remoteFile);
  else if (!o.remote.empty())
    MonetisationSettings::documentUrl = o.remote;
  // Warnings and errors go to standard error as they happen, whatever the mode; the report's
  // own lines (standard output) stay the same for the same seed.
  LogConfig::SetConsoleEnabled(true);
  LogConfig::SetConsoleLevel(LogLevel::Warning);
  SqlitePrefsOptions prefsOptions;
  prefsOptions.path = o.store;
  store_ = std::make_unique<SqlitePrefsStore>(prefsOptions);
  Prefs::SetStore(store_.get());
  Random::SetSeed(o.seed);
}

SessionCore::~SessionCore() {
  metrics_.reset();
  report_.reset();
  systems_.reset();  // destroys every object while the systems still live
  recorder_.reset();
  replay_.reset();
  pausable_.reset();
  pilot_.reset();
  world_.reset();
  Prefs::SetStore(nullptr);
}

const std::string& SessionCore::StorePath() const { return store_->Path(); }

std::string SessionCore::Open(const SessionFrontEnd& frontEnd) {
  const SessionOptions& o = options_;
  world_ = std::make_unique<World>();
  World& world = *world_;
  world.AddSystem(store_.get());
  world.SetAssetsFolder(o.assets);
  world.SetJobsInLockstep(frontEnd.lockstep);
  world.RegisterScene(0, std::string("scenes/Menu.json"));
  world.RegisterScene(1, std::string("scenes/Game.json"));
  if (frontEnd.installClock) frontEnd.installClock(world);

  // Input: a replay, the autopilot or the person; optionally recorded on its way in.
  InputSource* source = frontEnd.person;
  RecordingHeader header = RecordingHeader::For(o);
  header.store = store_->ValuesDigest();
  if (!o.replay.empty()) {
    auto replay = std::make_unique<ScriptedInput>();
    try {
      // A replay plays the recorded run only under what made it: anything else is refused.
      if (std::string d = LoadRecording(o.replay, *replay).Differences(header); !d.empty())
        return EscapeControls("--replay " + o.replay + ": recorded under another run: " + d);
    } catch (const std::exception& e) {
      return e.what();
    }
    replay_ = std::move(replay);
    source = replay_.get();
  } else if (frontEnd.autopilot) {
    pilot_ = std::make_unique<Autopilot>(world, AutopilotOptions{o.seed, o.graphics});
    pausable_ = std::make_unique<PausableInput>(*pilot_, autopilotPaused_);
    source = pausable_.get();
  }
  if (!o.record.empty() && source != nullptr) {
    try {
      recorder_ = std::make_unique<RecordingInput>(*source, o.record, header);
    } catch (const std::exception& e) {
      return e.what();
    }
    source = recorder_.get();
  }

  GameSystemsOptions systemsOptions;
  systemsOptions.input = source;
  systemsOptions.ads.random = RandomAds{o.seed, 0.8, 0.7, 0.2};
  systemsOptions.application = frontEnd.application;
  // Frames that never wait on background jobs never wait for the city's navigation mesh either.
  systemsOptions.navigation.buildInBackground = !frontEnd.lockstep;
  // A window's crowd steps far agents less often (see NavigationSettings::lodInterval).
  if (!frontEnd.lockstep) systemsOptions.navigation.lodInterval = 4;
  systems_ = std::make_unique<GameSystems>(world, std::move(systemsOptions));
  report_ = std::make_unique<SessionReport>(world, *systems_->ads, log_, stdout, /*events=*/!o.quiet);
  if (!o.metrics.empty() || !o.series.empty())
    metrics_ = std::make_unique<SessionMetrics>(world, *systems_->ads, *report_, o.seed);

  try {
    world.LoadSceneNow(0);
  } catch (const SceneLoadError& e) {
    return e.what();
  }
  return {};
}

void SessionCore::AfterFrame(double seconds) {
  report_->AfterFrame();
  if (metrics_) metrics_->AfterFrame(seconds);
}

size_t SessionCore::FaultLines() const { return report_ ? report_->FaultLines() : 0; }

int SessionCore::Finish(long long frames, double seconds) {
  world_->SafePoint();
  int status = 0;
  report_->PrintSummary(frames, seconds);
  if (metrics_ && !WriteSessionMetrics(*metrics_, options_.metrics, options_.series, seconds, report_->FaultLines()))
    status = 1;
  // A failed ad show is an outcome the game handles; any other error line fails the run.
  if (report_->FaultLines() > 0) status = 1;
  return status;
}
