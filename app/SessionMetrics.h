#pragma once
// The numbers a balance run collects from one headless session: one JSON line at the end
// and a sample every 10 simulated seconds. Both follow from the seed and the options alone
// (no wall-clock figure in them), so the same seed gives the same line.

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/SessionReport.h"
#include "kits/ads/AdsSystem.h"
#include "platform/World.h"

/// The shop's items, as their saved keys spell them: three stats, then four weapons.
inline constexpr std::array<const char*, 7> kShopItems = {"HealthLevel", "ArmorLevel", "StrenghtLevel", "Riffle",
                                                          "Sniper",      "Shotgun",    "Pistol"};
/// Ad kinds in the order of the series columns.
inline constexpr std::array<const char*, 4> kAdKinds = {"house interstitial", "network interstitial", "rewarded video",
                                                        "AppLovin interstitial (not shown)"};
/// Show outcomes in the order of the series columns.
inline constexpr std::array<const char*, 3> kShowOutcomes = {"finished", "skipped", "failed"};

/// One sample of the running session.
struct MetricsSample {
  double seconds = 0;
  int money = 0, coins = 0, stars = 0, storyMission = 0, sideMission = 0;
  int policeKilled = 0, swatKilled = 0, mafiaKilled = 0, vehiclesExploded = 0;
  int deaths = 0;
  std::array<int, kAdKinds.size()> ads{};
  std::array<int, kShowOutcomes.size()> rewarded{};
  std::array<int, kShopItems.size()> purchases{};
};

/// Follows one session from its construction on: what the report counts, plus money earned and
/// spent, story completions with their lap, deaths by story mission, purchases by item, rewarded
/// videos by outcome and the keep-weapons offer's take-up.
class SessionMetrics {
 public:
  /// Reads the counts the report keeps; both must outlive this.
  SessionMetrics(World& world, AdsSystem& ads, const SessionReport& report, uint64_t seed);
  /// Call after the report's AfterFrame, with the session's simulated seconds so far.
  void AfterFrame(double seconds);
  /// The summary as one JSON object on one line (no newline).
  std::string Line(double seconds, size_t errorLines) const;
  /// The CSV header of the series, with a leading seed column.
  static std::string SeriesHeader();
  /// The samples taken so far as CSV rows (each ending in a newline).
  std::string SeriesRows() const;
  /// The samples so far: the first frame's, then one every kSampleSeconds.
  const std::vector<MetricsSample>& Samples() const { return samples_; }

  /// Simulated seconds between two samples.
  static constexpr double kSampleSeconds = 10;

 private:
  MetricsSample Now() const;

  World& world_;
  AdsSystem& ads_;
  const SessionReport& report_;
  uint64_t seed_;

  std::vector<MetricsSample> samples_;
  double nextSample_ = 0;
  int lastMoney_ = 0;
  long long earned_ = 0, spent_ = 0;
  int lastStory_ = 0;
  /// Length of the game scene's story chain, once it has been seen.
  int storyMissionCount_ = 0;
  struct Completion {
    int mission = 0;  // 1 is the chain's first
    int lap = 1;      // the chain starts again after its last mission
    double at = 0;
  };
  std::vector<Completion> storyCompleted_;
  int lap_ = 1;
  /// Deaths on the first pass through the chain, by the mission running (1 is the first).
  std::map<int, int> deathsByMission_;
  int deathsOnLaterLaps_ = 0;
  int lastDeaths_ = 0;
  std::array<int, kShopItems.size()> lastShop_{};
  std::array<int, kShopItems.size()> purchases_{};
  std::array<int, kShowOutcomes.size()> rewarded_{};
  size_t showsSeen_ = 0;
  bool offerShown_ = false;
  int keepOffers_ = 0;
  std::array<int, kShowOutcomes.size()> keepVideos_{};
};

/// Writes the line (with a newline) to `lineFile` and the header and rows to `seriesFile`,
/// each skipped when empty; false, with a line on stderr, when a file cannot be written.
bool WriteSessionMetrics(const SessionMetrics& metrics, const std::string& lineFile, const std::string& seriesFile,
                         double seconds, size_t errorLines);
