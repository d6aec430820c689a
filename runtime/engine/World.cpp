// The façade's own part: creation and teardown of a world, the current world, and the
// reporting of a hook's exception. Each concern's code is in the file named after it
// (WorldObjects, WorldFrame, WorldCalls, WorldRoutines, WorldScenes, WorldAssets).
#include "platform/World.h"

#include <stdexcept>

#include "platform/Log.h"
#include "runtime/engine/WorldImpl.h"

namespace {
World* g_current = nullptr;
}  // namespace

size_t NextTypeId() {
  static size_t next = 0;
  return ++next;
}

void ReportHookError(Component& c, const char* hook, std::exception_ptr error) noexcept {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  try {
    Log::Error("{} of {} on '{}' failed: {}", hook, c.GetTypeInfo().name, c.gameObject().name, what);
  } catch (...) {
  }
}

World::World() : impl_(std::make_unique<WorldImpl>(*this)) {
  auto start = std::chrono::steady_clock::now();
  impl_->clock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  impl_->timers.reserve(1024);
  impl_->timerIncoming.reserve(256);
  impl_->nextFrame.reserve(1024);
  impl_->nextFrameRunning.reserve(1024);
  impl_->timedRoutines.reserve(1024);
  g_current = this;
}

World::~World() {
  WorldImpl& w = *impl_;
  DestroyAllObjects();
  for (auto& r : w.routines)
    if (r.live && r.handle) r.handle.destroy();
  w.routines.clear();
  w.poolOrder.clear();
  w.queries.clear();
  w.pools.clear();
  if (g_current == this) g_current = nullptr;
}

World& World::Current() {
  if (!g_current) throw std::logic_error("no world exists");
  return *g_current;
}

bool World::HasCurrent() { return g_current != nullptr; }
