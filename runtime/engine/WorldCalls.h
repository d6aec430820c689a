#pragma once
// The world's scheduled calls and delayed destructions, due by game time. Its code
// (Invoke, the timer pass) is WorldCalls.cpp.

#include <cstdint>
#include <vector>

#include "platform/GameObject.h"

struct WorldCalls {
  struct Timer {
    double due;
    uint64_t seq;
    Ref<Component> owner;
    const MethodInfo* method;  // nullptr: destroy `target`
    Ref<GameObject> target;
    bool cancelled;
  };
  std::vector<Timer> timers;  // min-heap on (due, seq)
  std::vector<Timer> timerIncoming;  // scheduled while the timer pass runs: they wait for the next frame
  bool inTimerPass = false;
  uint64_t timerSeq = 0;
};
