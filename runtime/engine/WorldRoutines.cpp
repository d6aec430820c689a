// Routines: started, stopped, resumed where they wait (next frame, seconds of game time,
// background jobs); the routine pass resumes what is due.
#include <algorithm>
#include <chrono>

#include "platform/Log.h"
#include "runtime/engine/WorldImpl.h"

namespace {
// A lockstep wait longer than this is logged as a warning.
constexpr double kSlowJobSeconds = 1.0;
bool RoutineLater(const WorldImpl::TimedRoutine& a, const WorldImpl::TimedRoutine& b) {
  return a.due > b.due || (a.due == b.due && a.seq > b.seq);
}
}  // namespace

RoutineId Component::StartRoutine(Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  WorldImpl& w = gameObject_->world().Impl();
  uint32_t index;
  if (!w.freeRoutines.empty()) {
    index = w.freeRoutines.back();
    w.freeRoutines.pop_back();
  } else {
    index = static_cast<uint32_t>(w.routines.size());
    w.routines.emplace_back();
  }
  auto& rec = w.routines[index];
  rec.handle = h;
  rec.owner = this;
  rec.live = true;
  ++routineCount_;
  ++w.liveRoutines;
  RoutineId id{index, rec.generation};
  // Like the engines this imitates, the routine runs up to its first wait at once.
  w.ResumeRoutine(id);
  return id;
}

void Component::StopRoutine(RoutineId id) {
  WorldImpl& w = gameObject_->world().Impl();
  if (id.index == 0 || id.index >= w.routines.size()) return;
  auto& rec = w.routines[id.index];
  if (rec.live && rec.generation == id.generation && rec.owner == this) w.FreeRoutine(id.index);
}

void Component::StopAllRoutines() { gameObject_->world().Impl().StopRoutinesOf(*this); }

void WorldImpl::StopRoutinesOf(Component& c) {
  if (c.routineCount_ == 0) return;
  for (uint32_t i = 1; i < routines.size() && c.routineCount_ > 0; ++i)
    if (routines[i].live && routines[i].owner == &c) FreeRoutine(i);
}

void WorldImpl::FreeRoutine(uint32_t index) {
  auto& rec = routines[index];
  if (!rec.live) return;
  if (index == runningRoutine) {
    // A routine stopping itself (or stopped by code it called) cannot be destroyed while its
    // frame runs; it goes when it reaches its next wait.
    rec.stopPending = true;
    return;
  }
  Routine::Handle h = rec.handle;
  rec.live = false;
  rec.stopPending = false;
  rec.handle = {};
  if (rec.owner) --rec.owner->routineCount_;
  rec.owner = nullptr;
  if (++rec.generation == 0) rec.generation = 1;
  freeRoutines.push_back(index);
  --liveRoutines;
  if (h) h.destroy();
}

void WorldImpl::ResumeRoutine(RoutineId id) {
  if (id.index >= routines.size()) return;
  auto& rec0 = routines[id.index];
  if (!rec0.live || rec0.generation != id.generation) return;
  Component* owner = rec0.owner;
  Routine::Handle h = rec0.handle;
  auto& p = h.promise();
  p.waitKind = WaitKind::None;
  if (p.job) p.job.reset();
  const uint32_t outer = runningRoutine;
  runningRoutine = id.index;
  h.resume();  // may start or stop other routines (the routine table may grow)
  runningRoutine = outer;
  auto& rec = routines[id.index];
  if (!rec.live || rec.generation != id.generation) return;
  if (rec.stopPending) {
    rec.stopPending = false;
    FreeRoutine(id.index);
    return;
  }
  if (p.error) [[unlikely]] {
    std::exception_ptr e = p.error;
    p.error = nullptr;
    ReportHookError(*owner, "routine", e);
    FreeRoutine(id.index);
    return;
  }
  if (h.done()) {
    FreeRoutine(id.index);
    return;
  }
  if (p.waitKind == WaitKind::NextFrame) [[likely]]
    WaitNextFrame(id);
  else
    EnqueueRoutine(id);
}

void WorldImpl::EnqueueRoutine(RoutineId id) {
  auto& p = routines[id.index].handle.promise();
  switch (p.waitKind) {
    case WaitKind::Seconds:
      timedRoutines.push_back({gameTime + std::max(0.0, p.waitSeconds), routineSeq++, id});
      std::push_heap(timedRoutines.begin(), timedRoutines.end(), RoutineLater);
      break;
    case WaitKind::Job:
      jobWaits.push_back(id);
      break;
    case WaitKind::NextFrame:
    case WaitKind::None:
      WaitNextFrame(id);
      break;
  }
}

void WorldImpl::RunRoutines() {
  auto valid = [&](RoutineId id) {
    return id.index < routines.size() && routines[id.index].live && routines[id.index].generation == id.generation;
  };
  auto paused = [&](RoutineId id) { return !routines[id.index].owner->gameObject_->activeInHierarchy_; };

  // Frame waits: those that wait again go to the next frame's list, and so do those that
  // began waiting in this very frame (a routine started by a hook, a contact or a scheduled
  // call this frame), so that "next frame" always means a later frame.
  nextFrameRunning.swap(nextFrame);
  for (const FrameWait& f : nextFrameRunning) {
    if (!valid(f.id)) continue;
    if (f.frame >= frameCount || paused(f.id))
      nextFrame.push_back(f);
    else
      ResumeRoutine(f.id);
  }
  nextFrameRunning.clear();

  // Timed waits due by now; ones that start waiting during this pass wait for the next frame.
  const uint64_t barrier = routineSeq;
  const double now = gameTime + kTimeEpsilon;
  while (!timedRoutines.empty() && timedRoutines.front().due <= now) {
    std::pop_heap(timedRoutines.begin(), timedRoutines.end(), RoutineLater);
    TimedRoutine t = timedRoutines.back();
    timedRoutines.pop_back();
    if (!valid(t.id)) continue;
    if (t.seq >= barrier || paused(t.id)) {
      timedStash.push_back(t);
      continue;
    }
    ResumeRoutine(t.id);
  }
  for (auto& t : timedStash) {
    timedRoutines.push_back(t);
    std::push_heap(timedRoutines.begin(), timedRoutines.end(), RoutineLater);
  }
  timedStash.clear();

  // Background jobs.
  if (!jobWaits.empty()) {
    jobWaitsRunning.swap(jobWaits);
    for (RoutineId id : jobWaitsRunning) {
      if (!valid(id)) continue;
      auto& p = routines[id.index].handle.promise();
      if (jobsInLockstep && p.job && !paused(id) && !p.job->IsDone()) {
        // Deterministic, but a stalled server freezes the frame: say so (off the report).
        const auto start = std::chrono::steady_clock::now();
        p.job->WaitDone();
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (waited > kSlowJobSeconds)
          Log::Warning("The frame waited {:.1f} s for {}", waited, p.job->Describe());
      }
      if (p.job && p.job->IsDone() && !paused(id))
        ResumeRoutine(id);
      else
        jobWaits.push_back(id);
    }
    jobWaitsRunning.clear();
  }
}

size_t World::RoutineCount() const { return impl_->liveRoutines; }
void World::SetJobsInLockstep(bool lockstep) { impl_->jobsInLockstep = lockstep; }
