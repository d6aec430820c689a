#pragma once
// The simulated Brindle network behind platform/ads/Advertisement.h.
//
// - Settings decide per placement whether it is ready, how a show ends and how long it takes;
//   a seeded random mode draws readiness and results instead (headless runs).
// - A show lasts real (unscaled) seconds: the game usually sits at time scale 0 while an ad
//   covers it, so an ad counted in game time would never end.
// - Results are delivered in LateUpdate, on the main thread, never inside Show, so a caller
//   is never re-entered half way through its own call.
// - One ad is on screen at a time. A show requested while another runs is refused and ends
//   Failed at once (the next LateUpdate, no wait); so does a show of a placement that is not
//   ready. The running show is not disturbed.
// - Every ended show is recorded (placement, requested and ended times, result).
// - Callbacks still pending when the system is destroyed are dropped.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/World.h"
#include "platform/ads/Advertisement.h"

struct PlacementSetting {
  bool ready = true;
  ShowResult result = ShowResult::Finished;
  /// Real seconds from the show request to its result.
  double durationSeconds = 5;
};

/// Draws instead of fixed settings; the placements' durations still apply. The seed is read
/// when the system is constructed.
struct RandomAds {
  uint64_t seed = 1;
  /// Chance that a placement has an ad loaded when asked (drawn again after each show).
  double readyProbability = 0.8;
  double finishedProbability = 0.7;
  /// The chance left after finished and skipped is that of a failed show.
  double skippedProbability = 0.2;
};

struct AdsSettings {
  /// The placements the network knows, by id.
  std::map<std::string, PlacementSetting, std::less<>> placements = {
      {std::string(Advertisement::DefaultPlacementId), {true, ShowResult::Finished, 5}},
      {"rewardedVideo", {true, ShowResult::Finished, 15}},
  };
  /// Placements not listed: never ready.
  PlacementSetting otherPlacements{false, ShowResult::Failed, 0};
  std::optional<RandomAds> random;
};

enum class ShowRefusal {
  None,
  /// The placement had no ad loaded.
  NotReady,
  /// Another ad was on screen.
  Busy,
};

struct AdShowRecord {
  std::string placementId;
  /// Real seconds since start-up.
  double requestedAt = 0;
  double endedAt = 0;
  ShowResult result = ShowResult::Failed;
  ShowRefusal refusal = ShowRefusal::None;
};

/// What the windowed front end draws while an ad plays.
struct AdOnScreen {
  std::string placementId;
  double secondsLeft = 0;
};

class AdsSystem final : public System {
 public:
  /// Joins the world's frame loop and becomes the current network; must not outlive the world.
  explicit AdsSystem(World& world, AdsSettings settings = {});
  /// Leaves the frame loop; the previously constructed system becomes current again.
  ~AdsSystem() override;
  AdsSystem(const AdsSystem&) = delete;
  AdsSystem& operator=(const AdsSystem&) = delete;

  /// The system the Advertisement calls reach, or nullptr.
  static AdsSystem* Current();

  /// Changes take effect at the next query or show.
  AdsSettings& Settings() { return settings_; }

  bool IsReady(std::string_view placementId);
  void Show(std::string_view placementId, ShowOptions options);

  /// The ad playing now, if any.
  std::optional<AdOnScreen> OnScreen() const;
  /// Seconds an interstitial plays before the player may close it.
  static constexpr double InterstitialCloseAfter = 3;
  /// True when the player may close the ad on screen now: a rewarded video (any placement
  /// but the default one) at once, an interstitial after InterstitialCloseAfter seconds.
  bool CanClose() const;
  /// The player closes the ad on screen: it ends at the next LateUpdate; a rewarded video
  /// closed before its end reports Skipped, as the network does; an interstitial keeps its
  /// result. False (nothing changes) when no ad plays or it may not be closed yet.
  bool Close();
  /// Ended shows, in the order their results were delivered.
  const std::vector<AdShowRecord>& Shows() const { return shows_; }

  void LateUpdate(float scaledDelta) override;

 private:
  struct Pending {
    AdShowRecord record;
    std::function<void(ShowResult)> callback;
    double dueAt = 0;
  };

  const PlacementSetting& SettingOf(std::string_view placementId) const;
  bool Known(std::string_view placementId) const;
  double Draw();
  ShowResult DrawResult(ShowResult fixed);
  void Deliver(Pending& p, double now);

  World& world_;
  AdsSettings settings_;
  AdsSystem* previous_ = nullptr;
  std::optional<Pending> playing_;
  std::vector<Pending> refused_;
  /// Random mode: placements holding a drawn, not yet shown ad.
  std::map<std::string, bool, std::less<>> loaded_;
  std::mt19937_64 rng_;
  std::vector<AdShowRecord> shows_;
};
