#pragma once
// Frame drivers: a deterministic one (fixed frame time, manual stepping) for tests and
// headless runs, and a real-time one for interactive runs.

#include <functional>

#include "platform/World.h"

/// Steps a world with a fixed frame time; its real-time clock advances with the frames
/// (unscaled) and can be moved by hand.
class DeterministicDriver {
 public:
  explicit DeterministicDriver(World& world, float frameTime = 1.0f / 60.0f);
  /// Runs n frames.
  void StepFrames(int n);
  /// Runs as many frames as it takes for `seconds` of unscaled time to pass (rounded up).
  void StepSeconds(double seconds);
  /// Moves the real-time clock forward without running frames.
  void AdvanceRealTime(double seconds) { realtime_ += seconds; }
  float FrameTime() const { return frameTime_; }
  World& world() { return world_; }

 private:
  World& world_;
  float frameTime_;
  double realtime_ = 0;
};

/// Runs frames as fast as the target frame rate allows, with measured frame times.
class RealtimeDriver {
 public:
  explicit RealtimeDriver(World& world) : world_(world) {}
  /// Runs until keepGoing returns false; frame times are capped at maxDelta seconds.
  void Run(const std::function<bool()>& keepGoing, float maxDelta = 0.1f);

 private:
  World& world_;
};
