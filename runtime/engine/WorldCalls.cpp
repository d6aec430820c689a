// Scheduled calls: methods named in a type's Describe, called after a delay of game time,
// and delayed destruction; the timer pass runs what is due.
#include <algorithm>

#include "platform/Log.h"
#include "runtime/engine/WorldImpl.h"

namespace {
// The standard heap functions keep the greatest element in front, so ordering by "later" puts the
// earliest timer there. Equal due times fall back to seq, so calls due together run in the order
// they were scheduled.
bool TimerLater(const WorldImpl::Timer& a, const WorldImpl::Timer& b) {
  return a.due > b.due || (a.due == b.due && a.seq > b.seq);
}
}  // namespace

// A negative delay counts as zero. A zero-delay call made from Update still runs in the same
// frame, because Step runs the timers after the Update pass.
void Component::Invoke(std::string_view method, float delay) {
  const MethodInfo* m = GetTypeInfo().FindMethod(method);
  if (!m) {
    Log::Error("Invoke: {} has no method '{}' that can be called by name", GetTypeInfo().name, method);
    return;
  }
  WorldImpl& w = gameObject_->world().Impl();
  w.AddTimer({w.gameTime + std::max(0.0f, delay), w.timerSeq++, Ref<Component>(this), m, {}, false});
}

// Without the second list, a method that invokes itself with zero delay would keep the loop in
// RunTimers going forever.
void WorldImpl::AddTimer(Timer t) {
  if (inTimerPass) {
    timerIncoming.push_back(std::move(t));
    return;
  }
  timers.push_back(std::move(t));
  std::push_heap(timers.begin(), timers.end(), TimerLater);
}

// Only marks the entries, since erasing from the middle would break the heap; RunTimers drops them
// when they come due.
void Component::CancelInvoke(std::string_view method) {
  WorldImpl& w = gameObject_->world().Impl();
  for (auto* list : {&w.timers, &w.timerIncoming})
    for (auto& t : *list)
      if (t.method && t.method->name == method && t.owner.Get() == this) t.cancelled = true;
}

bool Component::IsInvoking(std::string_view method) const {
  const WorldImpl& w = gameObject_->world().Impl();
  for (const auto* list : {&w.timers, &w.timerIncoming})
    for (const auto& t : *list)
      if (!t.cancelled && t.method && t.method->name == method && t.owner.Get() == this) return true;
  return false;
}

// Runs the method at once. True means it was found, even if it threw, since SafeHook logs the
// exception and goes on.
bool Component::CallMethod(std::string_view method, const MethodArg& arg) {
  const MethodInfo* m = GetTypeInfo().FindMethod(method);
  if (!m) {
    Log::Warning("{} has no method '{}'", GetTypeInfo().name, method);
    return false;
  }
  SafeHook(*this, m->name.c_str(), [&] { m->invoke(*this, arg); });
  return true;
}

void WorldImpl::RunTimers() {
  const double now = gameTime + kTimeEpsilon;
  inTimerPass = true;
  while (!timers.empty() && timers.front().due <= now) {
    std::pop_heap(timers.begin(), timers.end(), TimerLater);
    // The timer leaves the heap before its method runs, so IsInvoking inside that method no longer
    // counts this call.
    Timer t = std::move(timers.back());
    timers.pop_back();
    if (t.cancelled) continue;
    if (!t.method) {
      if (GameObject* go = t.target.Get()) self.Destroy(go);
      continue;
    }
    Component* c = t.owner.Get();
    if (!c || c->destroying_) continue;  // a scheduled call dies with its component
    SafeHook(*c, t.method->name.c_str(), [&] { t.method->invoke(*c, MethodArg{}); });
  }
  inTimerPass = false;
  for (auto& t : timerIncoming) {
    timers.push_back(std::move(t));
    std::push_heap(timers.begin(), timers.end(), TimerLater);
  }
  timerIncoming.clear();
}

// Delayed destructions have no method and are not counted, nor are cancelled calls still waiting
// in the heap.
size_t World::PendingCallCount() const {
  size_t n = 0;
  for (const auto* list : {&impl_->timers, &impl_->timerIncoming})
    for (const auto& t : *list)
      if (!t.cancelled && t.method) ++n;
  return n;
}
