/*
 * Plays the part of an ad network without showing real ads. Show queues a refusal or fills the
 * single playing slot; LateUpdate later takes out what is due, records it and runs the callbacks.
 * Results come from the settings, or from a seeded generator when random is set, so there the
 * order of calls decides the numbers. The static Advertisement calls at the end reach the current
 * system through g_current.
 */
#include "kits/ads/AdsSystem.h"

#include <exception>
#include <utility>

#include "platform/Log.h"

namespace {
AdsSystem* g_current = nullptr;
// Real-time stamps add up float frame times; this keeps a due time from slipping a frame.
constexpr double kDueEpsilon = 1e-6;
}  // namespace

AdsSystem::AdsSystem(World& world, AdsSettings settings)
    : world_(world), settings_(std::move(settings)), previous_(g_current) {
  rng_.seed(settings_.random ? settings_.random->seed : 1);
  world_.AddSystem(this);
  g_current = this;
}

AdsSystem::~AdsSystem() {
  world_.RemoveSystem(this);
  // Hands back to the system that was current at construction, so nested systems must be destroyed
  // newest first.
  if (g_current == this) g_current = previous_;
}

AdsSystem* AdsSystem::Current() { return g_current; }

bool AdsSystem::Known(std::string_view placementId) const {
  return settings_.placements.find(placementId) != settings_.placements.end();
}

const PlacementSetting& AdsSystem::SettingOf(std::string_view placementId) const {
  auto it = settings_.placements.find(placementId);
  return it == settings_.placements.end() ? settings_.otherPlacements : it->second;
}

// The result is at least 0 and below 1, so with the < tests a probability of 0 never hits and 1
// always does.
double AdsSystem::Draw() {
  // 53 random bits: the same numbers on every standard library, unlike the distributions.
  return static_cast<double>(rng_() >> 11) * 0x1.0p-53;
}

ShowResult AdsSystem::DrawResult(ShowResult fixed) {
  if (!settings_.random) return fixed;
  // One draw is split into ranges: with finished 0.7 and skipped 0.2, 0.75 is Skipped and 0.95 is
  // Failed.
  double d = Draw();
  if (d < settings_.random->finishedProbability) return ShowResult::Finished;
  if (d < settings_.random->finishedProbability + settings_.random->skippedProbability) return ShowResult::Skipped;
  return ShowResult::Failed;
}

bool AdsSystem::IsReady(std::string_view placementId) {
  if (!settings_.random) return SettingOf(placementId).ready;
  if (!Known(placementId)) return false;
  auto it = loaded_.find(placementId);
  if (it == loaded_.end()) it = loaded_.emplace(std::string(placementId), false).first;
  // A hit is kept until Show uses it up, but a miss draws again on the next call: at 0.5, two
  // calls succeed with chance 0.75.
  if (!it->second) it->second = Draw() < settings_.random->readyProbability;
  return it->second;
}

void AdsSystem::Show(std::string_view placementId, ShowOptions options) {
  const double now = world_.RealtimeSinceStartup();
  Pending p;
  p.record.placementId = std::string(placementId);
  p.record.requestedAt = now;
  p.callback = std::move(options.resultCallback);
  // Tested before IsReady, which may draw: a request made during a show leaves the random sequence
  // alone.
  if (playing_) {
    p.record.refusal = ShowRefusal::Busy;
  } else if (!IsReady(placementId)) {
    p.record.refusal = ShowRefusal::NotReady;
  }
  if (p.record.refusal != ShowRefusal::None) {
    p.record.result = ShowResult::Failed;
    refused_.push_back(std::move(p));
    return;
  }
  const PlacementSetting& s = SettingOf(placementId);
  // Settled at the start; only Close can still change it.
  p.record.result = DrawResult(s.result);
  p.dueAt = now + s.durationSeconds;
  if (settings_.random) loaded_[p.record.placementId] = false;  // the loaded ad is used up
  playing_ = std::move(p);
}

std::optional<AdOnScreen> AdsSystem::OnScreen() const {
  if (!playing_) return std::nullopt;
  double left = playing_->dueAt - world_.RealtimeSinceStartup();
  return AdOnScreen{playing_->record.placementId, left > 0 ? left : 0};
}

bool AdsSystem::CanClose() const {
  if (!playing_) return false;
  if (playing_->record.placementId != Advertisement::DefaultPlacementId) return true;
  // The default placement can be closed only after this wait, counted from the request; others at
  // once.
  return world_.RealtimeSinceStartup() - playing_->record.requestedAt >= InterstitialCloseAfter;
}

bool AdsSystem::Close() {
  if (!CanClose()) return false;
  const double now = world_.RealtimeSinceStartup();
  const bool rewarded = playing_->record.placementId != Advertisement::DefaultPlacementId;
  // Leaving a rewarded ad early costs the reward: due at 40 and closed at 25, it becomes Skipped.
  // The default placement keeps its result.
  if (rewarded && now + kDueEpsilon < playing_->dueAt) playing_->record.result = ShowResult::Skipped;
  // Only moves the end forward; the callback runs in the next LateUpdate, not here.
  playing_->dueAt = now;
  return true;
}

void AdsSystem::Deliver(Pending& p, double now) {
  p.record.endedAt = now;
  // Recorded before the callback, so a throw cannot lose the entry.
  shows_.push_back(p.record);
  if (!p.callback) return;
  // Exceptions stop here, so the other due callbacks still run.
  try {
    p.callback(p.record.result);
  } catch (const std::exception& e) {
    Log::Error("Ads: the result callback of placement {} threw: {}", Quoted(p.record.placementId), e.what());
  } catch (...) {
    Log::Error("Ads: the result callback of placement {} threw", Quoted(p.record.placementId));
  }
}

void AdsSystem::LateUpdate(float /*scaledDelta*/) {
  const double now = world_.RealtimeSinceStartup();
  // Taken out first: callbacks may show again, and those requests wait for the next frame.
  std::vector<Pending> due = std::exchange(refused_, {});
  if (playing_ && now + kDueEpsilon >= playing_->dueAt) {
    due.push_back(std::move(*playing_));
    // Emptied before any callback runs, so a callback that calls Show is not refused as Busy by
    // the show that just ended.
    playing_.reset();
  }
  for (Pending& p : due) Deliver(p, now);
}

// ---------------------------------------------------------------------------------------
// platform/ads/Advertisement.h

bool Advertisement::IsReady(std::string_view placementId) {
  AdsSystem* ads = AdsSystem::Current();
  return ads && ads->IsReady(placementId);
}

void Advertisement::Show(std::string_view placementId, ShowOptions options) {
  // Without a current system the request ends in the warning and its callback is not called.
  if (AdsSystem* ads = AdsSystem::Current()) {
    ads->Show(placementId, std::move(options));
    return;
  }
  Log::Warning("Ads: no ad network is running; placement {} is not shown", Quoted(placementId));
}

void Advertisement::Show() { Show(DefaultPlacementId, {}); }
