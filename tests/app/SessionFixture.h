#pragma once
// The headless session in one process: the shipped scenes, every system, the autopilot (or a
// recorded input) and the session's report, as app/main.cpp wires them, with an HTTP client
// that answers every request before it returns, so that a run depends on its seed alone.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "app/InputRecording.h"
#include "app/SessionReport.h"
#include "platform/Random.h"
#include "platform/net/Http.h"
#include "tests/support/GameTestWorld.h"
#include "tests/support/SameFrameHttp.h"

namespace session_test {

inline const std::filesystem::path kAssets = std::filesystem::path(GAME_SOURCE_DIR) / "assets";

using ::SameFrameHttp;

/// The ad network as the executable draws it; `adsFail` false leaves out failed shows, whose
/// result the menu logs as an error by design (a soak looks for errors of ours).
inline GameSystemsOptions SessionSystems(uint64_t seed, bool adsFail = true) {
  GameSystemsOptions o;
  o.ads.random = adsFail ? RandomAds{seed, 0.8, 0.7, 0.2} : RandomAds{seed, 0.8, 0.75, 0.25};
  return o;
}

struct SessionSetup {
  uint64_t seed = 1;
  /// Graphics level the autopilot picks (-1: its own seeded choice).
  int graphics = -1;
  /// Plays this recording instead of the autopilot.
  std::string replay;
  /// Writes the input of the run to this file.
  std::string record;
  /// Prints the session's lines (the soak does without: only its counts matter).
  bool report = true;
  bool adsFail = true;

  static SessionSetup Seeded(uint64_t seed, int graphics = -1) {
    SessionSetup s;
    s.seed = seed;
    s.graphics = graphics;
    return s;
  }
  SessionSetup Recording(std::string path) const {
    SessionSetup s = *this;
    s.record = std::move(path);
    return s;
  }
  SessionSetup Replaying(std::string path) const {
    SessionSetup s = *this;
    s.replay = std::move(path);
    return s;
  }
  /// No report, and no failed ads.
  SessionSetup Quiet() const {
    SessionSetup s = *this;
    s.report = false;
    s.adsFail = false;
    return s;
  }
};

class Session {
 public:
  explicit Session(const SessionSetup& setup) : t_(SessionSystems(setup.seed, setup.adsFail)) {
    Random::SetSeed(setup.seed);
    Http::SetClient(&http_);
    World& w = t_.world();
    w.SetAssetsFolder(kAssets.string());
    w.RegisterScene(0, std::string("scenes/Menu.json"));
    w.RegisterScene(1, std::string("scenes/Game.json"));
    InputSource* source = nullptr;
    if (!setup.replay.empty()) {
      LoadRecording(setup.replay, replay_);
      source = &replay_;
    } else {
      pilot_ = std::make_unique<Autopilot>(w, AutopilotOptions{setup.seed, setup.graphics});
      source = pilot_.get();
    }
    if (!setup.record.empty()) {
      recorder_ = std::make_unique<RecordingInput>(*source, setup.record);
      source = recorder_.get();
    }
    t_.systems().input->SetSource(source);
    if (setup.report) {
      out_ = open_memstream(&text_, &size_);
      report_ = std::make_unique<SessionReport>(w, t_.ads(), t_.log(), out_);
    }
    w.LoadSceneNow(0);
  }

  ~Session() {
    t_.systems().input->SetSource(nullptr);
    report_.reset();
    if (out_) std::fclose(out_);
    std::free(text_);
    if (Http::Client() == &http_) Http::SetClient(nullptr);
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Runs frames; `afterFrame` (when given) sees the world after each one.
  template <class F>
  void Run(double seconds, F&& afterFrame) {
    const long long frames = static_cast<long long>(seconds * 60 + 0.5);
    for (long long i = 0; i < frames; ++i) {
      t_.Frames(1);
      if (report_) report_->AfterFrame();
      afterFrame();
    }
    frames_ += frames;
  }
  void Run(double seconds) {
    Run(seconds, [] {});
  }

  /// The report's event lines and its summary, one string per line.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    if (!report_) return lines;
    report_->PrintSummary(frames_, static_cast<double>(frames_) / 60.0);
    std::fflush(out_);
    std::istringstream in(std::string(text_, size_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  World& world() { return t_.world(); }
  LogCapture& log() { return t_.log(); }
  Autopilot* pilot() { return pilot_.get(); }

 private:
  GameTestWorld t_;
  SameFrameHttp http_;
  ScriptedInput replay_;
  std::unique_ptr<Autopilot> pilot_;
  std::unique_ptr<RecordingInput> recorder_;
  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* out_ = nullptr;
  std::unique_ptr<SessionReport> report_;
  long long frames_ = 0;
};

/// The error lines logged so far, for a failure message.
inline std::string ErrorLines(const LogCapture& log, size_t atMost = 10) {
  std::string out;
  size_t n = 0;
  for (const std::string& m : log.Messages(LogLevel::Error)) {
    if (n++ == atMost) {
      out += "  ...\n";
      break;
    }
    out += "  " + m + "\n";
  }
  return out;
}

}  // namespace session_test
