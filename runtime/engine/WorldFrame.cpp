// The frame: the order of its passes, the Start pass, the systems taking part, and time.
#include <algorithm>

#include "runtime/engine/WorldImpl.h"

void World::Step(float unscaledDelta) {
  WorldImpl& w = *impl_;
  w.unscaledDeltaTime = unscaledDelta;
  w.deltaTime = unscaledDelta * w.timeScale;
  w.gameTime += w.deltaTime;
  FrameTimes::deltaTime = w.deltaTime;

  for (System* s : w.systems) s->BeginFrame();
  // What was created since the last Update pass starts before physics can touch it: a contact
  // in the fixed step may call into it (a tornado damaging a just-spawned enemy).
  w.RunStartPass();
  for (System* s : w.systems) s->FixedStep(w.deltaTime);
  w.RunStartPass();  // created by contact callbacks
  for (size_t i = 0; i < w.updatePools.size(); ++i) w.updatePools[i]->RunUpdate();
  for (System* s : w.systems) s->LateUpdate(w.deltaTime);
  w.RunTimers();
  w.RunRoutines();
  w.FlushDestroyed();
  for (System* s : w.systems) s->EndFrame();
  if (w.safePointRequested && w.pendingScene < 0) {
    w.safePointRequested = false;
    for (System* s : w.systems) s->SafePoint();
  }
  if (w.pendingScene >= 0) {
    int index = w.pendingScene;
    w.pendingScene = -1;
    w.ProcessSceneLoad(index);
  }
  ++w.frameCount;
}

void WorldImpl::RunStartPass() {
  // Components created or enabled by a Start are started in the same pass.
  for (size_t i = 0; i < pendingStart.size(); ++i) {
    Component* c = pendingStart[i].Get();
    if (!c) continue;
    c->startQueued_ = false;
    if (c->started_ || c->destroying_ || !c->IsActiveAndEnabled()) continue;
    c->started_ = true;
    SafeHook(*c, "Start", [&] { c->Start(); });
    RefreshRunsUpdate(*c);
  }
  pendingStart.clear();
}

void World::AddSystem(System* system) {
  if (std::find(impl_->systems.begin(), impl_->systems.end(), system) == impl_->systems.end())
    impl_->systems.push_back(system);
}

void World::RemoveSystem(System* system) {
  auto& v = impl_->systems;
  v.erase(std::remove(v.begin(), v.end(), system), v.end());
}

void World::SafePoint() {
  for (System* s : impl_->systems) s->SafePoint();
}

float World::DeltaTime() const { return impl_->deltaTime; }
float World::UnscaledDeltaTime() const { return impl_->unscaledDeltaTime; }
float World::TimeScale() const { return impl_->timeScale; }
void World::SetTimeScale(float scale) {
  scale = std::max(0.0f, scale);
  // Pausing is a safe point: the store may checkpoint while nothing moves.
  if (scale == 0 && impl_->timeScale > 0) impl_->safePointRequested = true;
  impl_->timeScale = scale;
}
double World::GameTime() const { return impl_->gameTime; }
double World::RealtimeSinceStartup() const { return impl_->clock(); }
void World::SetRealtimeClock(std::function<double()> clock) { impl_->clock = std::move(clock); }
long long World::FrameCount() const { return impl_->frameCount; }
int World::TargetFrameRate() const { return impl_->targetFrameRate; }
void World::SetTargetFrameRate(int fps) { impl_->targetFrameRate = fps; }
