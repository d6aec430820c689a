/*
 * Advances a world frame by frame, either by a fixed step with a clock counted in those steps, or
 * by measured time with long frames capped.
 */
#include "runtime/Drivers.h"

#include <chrono>
#include <cmath>
#include <thread>

DeterministicDriver::DeterministicDriver(World& world, float frameTime) : world_(world), frameTime_(frameTime) {
  world_.SetRealtimeClock([this] { return realtime_; });
}

void DeterministicDriver::StepFrames(int n) {
  for (int i = 0; i < n; ++i) {
    // The clock moves first, so code run by the step already reads the new frame's time.
    realtime_ += frameTime_;
    world_.Step(frameTime_);
  }
}

void DeterministicDriver::StepSeconds(double seconds) {
  // The slack absorbs rounding: a quotient of 3.0000001 gives 3 frames, not 4.
  StepFrames(static_cast<int>(std::ceil(seconds / frameTime_ - 1e-6)));
}

void RealtimeDriver::Run(const std::function<bool()>& keepGoing, float maxDelta) {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  while (keepGoing()) {
    auto frameStart = Clock::now();
    float dt = std::chrono::duration<float>(frameStart - last).count();
    last = frameStart;
    world_.Step(std::min(dt, maxDelta));
    int fps = world_.TargetFrameRate();
    if (fps > 0) std::this_thread::sleep_until(frameStart + std::chrono::duration<double>(1.0 / fps));
  }
}
