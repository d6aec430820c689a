#pragma once
// Application-wide settings and services.

#include <string>
#include <string_view>

#include "platform/World.h"

struct Application {
  /// The frame rate the real-time driver aims for.
  static int TargetFrameRate() { return World::Current().TargetFrameRate(); }
  static void SetTargetFrameRate(int fps) { World::Current().SetTargetFrameRate(fps); }
};
