#pragma once
// Frame time, the time scale and the clocks of the current world.

#include "platform/World.h"

struct Time {
  /// Scaled seconds of the current frame (0 while the time scale is 0).
  static float DeltaTime() { return FrameTimes::deltaTime; }
  /// Unscaled seconds of the current frame.
  static float UnscaledDeltaTime() { return World::Current().UnscaledDeltaTime(); }
  /// The time scale: 0 paused, 1 normal.
  static float TimeScale() { return World::Current().TimeScale(); }
  static void SetTimeScale(float s) { World::Current().SetTimeScale(s); }
  /// Seconds of game time since start-up (scaled).
  static double GameTime() { return World::Current().GameTime(); }
  /// Seconds of real time since start-up; ignores the time scale.
  static double RealtimeSinceStartup() { return World::Current().RealtimeSinceStartup(); }
  /// Frames run so far.
  static long long FrameCount() { return World::Current().FrameCount(); }
};
