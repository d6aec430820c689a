#pragma once
// The world's frame: time, the systems that take part in each frame, and a requested safe
// point. Its code (the order of a frame's passes, the Start pass, time) is WorldFrame.cpp.

#include <functional>
#include <vector>

#include "platform/World.h"

struct WorldFrame {
  float deltaTime = 0, unscaledDeltaTime = 0, timeScale = 1;
  double gameTime = 0;
  std::function<double()> clock;
  long long frameCount = 0;
  int targetFrameRate = -1;
  std::vector<System*> systems;
  bool safePointRequested = false;  // pausing asks for one at the end of the frame
};
