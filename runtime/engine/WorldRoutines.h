#pragma once
// The world's waiting routines: the table of live ones and the waits (next frame, seconds of
// game time, background jobs). Its code (start, stop, resume, the routine pass) is
// WorldRoutines.cpp.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Routine.h"

class Component;

struct WorldRoutines {
  struct RoutineRecord {
    Routine::Handle handle;
    Component* owner = nullptr;
    uint32_t generation = 1;
    bool live = false;
    bool stopPending = false;  // stopped while it runs: freed when it next suspends
  };
  struct TimedRoutine {
    double due;
    uint64_t seq;
    RoutineId id;
  };
  struct FrameWait {
    RoutineId id;
    long long frame;  // frame count when the wait began: resumes in a pass with a greater one
  };
  std::vector<RoutineRecord> routines = std::vector<RoutineRecord>(1);
  std::vector<uint32_t> freeRoutines;
  std::vector<FrameWait> nextFrame, nextFrameRunning;
  std::vector<TimedRoutine> timedRoutines, timedStash;  // min-heap on (due, seq)
  std::vector<RoutineId> jobWaits, jobWaitsRunning;
  bool jobsInLockstep = false;
  uint64_t routineSeq = 0;
  uint32_t runningRoutine = 0;  // the routine whose code runs now (0: none)
  size_t liveRoutines = 0;
};
