/*
 * Turns a running session into figures: each frame the saved values and the report's totals are
 * compared with those of the frame before, and the differences go into counters kept here.
 * AfterFrame drives this and stores a snapshot from Now when one is due. At the end
 * WriteSessionMetrics takes the summary from Line and the CSV from SeriesHeader and SeriesRows.
 * Line reads money, coins and mission numbers from Prefs when it is called, so it shows the store
 * as it stands then.
 */
#include "app/SessionMetrics.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "missions/Storyline.h"
#include "monetisation/MonetisationSettings.h"
#include "platform/Prefs.h"
#include "platform/ui/UiElements.h"

namespace {

constexpr std::string_view kKeepOffer = "Rewarded Weapon";
constexpr std::string_view kUi = "My UI";

// The numbers must follow the order of kShowOutcomes, since they index rewarded_ and keepVideos_;
// anything neither finished nor skipped counts as failed.
int OutcomeIndex(ShowResult r) { return r == ShowResult::Finished ? 0 : r == ShowResult::Skipped ? 1 : 2; }

/// Times rounded to the frame's precision, so that the line does not carry float noise.
double Rounded(double seconds) { return static_cast<double>(static_cast<long long>(seconds * 1000 + 0.5)) / 1000; }

int AdCount(const SessionTotals& t, const char* kind) {
  // A kind that never occurred has no entry in the map and reads as 0.
  auto it = t.ads.find(kind);
  return it == t.ads.end() ? 0 : it->second;
}

}  // namespace

SessionMetrics::SessionMetrics(World& world, AdsSystem& ads, const SessionReport& report, uint64_t seed)
    : world_(world), ads_(ads), report_(report), seed_(seed) {
  // The store may hold an earlier run's progress. Starting from its values keeps old money and
  // purchases out of this session's counts.
  lastMoney_ = Prefs::GetInt(SaveKeys::Money, 0);
  lastStory_ = Prefs::GetInt(SaveKeys::CurrentStoryMission, 0);
  for (size_t i = 0; i < kShopItems.size(); ++i) lastShop_[i] = Prefs::GetInt(kShopItems[i], 0);
}

void SessionMetrics::AfterFrame(double seconds) {
  // Only the net change over a frame is visible: 50 earned and 30 spent between two calls count as
  // 20 earned.
  const int money = Prefs::GetInt(SaveKeys::Money, 0);
  if (money > lastMoney_) earned_ += money - lastMoney_;
  if (money < lastMoney_) spent_ += lastMoney_ - money;
  lastMoney_ = money;

  // A death counts toward the story mission that was running when it happened.
  const SessionTotals& t = report_.Totals();
  // This runs before lastStory_ is updated, so a death in the frame that completes a mission still
  // belongs to that mission. The saved number starts at 0, hence the + 1.
  if (t.deaths > lastDeaths_) {
    if (lap_ == 1)
      deathsByMission_[lastStory_ + 1] += t.deaths - lastDeaths_;
    else
      deathsOnLaterLaps_ += t.deaths - lastDeaths_;
    lastDeaths_ = t.deaths;
  }
  // The length seen last is kept while no storyline exists, so the summary can still give it after
  // the scene has gone.
  if (Storyline* line = Storyline::instance.Get()) storyMissionCount_ = static_cast<int>(line->missions.size());
  const int story = Prefs::GetInt(SaveKeys::CurrentStoryMission, 0);
  if (story != lastStory_) {
    // Recorded before the lap goes up: with five missions, a change from 4 to 0 stores mission 5
    // on lap 1, and then lap 2 begins.
    storyCompleted_.push_back({lastStory_ + 1, lap_, seconds});
    if (story < lastStory_) ++lap_;
    lastStory_ = story;
  }

  // Stat levels rise by one per purchase; a weapon's owned flag goes from 0 to 1.
  for (size_t i = 0; i < kShopItems.size(); ++i) {
    const int now = Prefs::GetInt(kShopItems[i], 0);
    // A drop is not a purchase but does move the baseline: 2 to 3 adds 1, 3 to 0 adds nothing, and
    // 0 to 1 adds 1 again.
    if (now > lastShop_[i]) purchases_[i] += now - lastShop_[i];
    lastShop_[i] = now;
  }

  // A rewarded video that ends while the keep-weapons offer is up is the offer's video: the
  // offer hides itself in the same result callback.
  const auto& shows = ads_.Shows();
  // showsSeen_ remembers how far the list has been read, so each show is counted once. offerShown_
  // still holds the previous frame's state here and must be updated only after this loop.
  for (; showsSeen_ < shows.size(); ++showsSeen_) {
    const AdShowRecord& r = shows[showsSeen_];
    if (r.placementId != RewardedPlacementId) continue;
    ++rewarded_[static_cast<size_t>(OutcomeIndex(r.result))];
    if (offerShown_) ++keepVideos_[static_cast<size_t>(OutcomeIndex(r.result))];
  }
  const bool offer = world_.ActiveSceneIndex() == 1 && UiElements::IsShown(kKeepOffer, kUi);
  // Counts the frame the offer appears, not every frame it stays up.
  if (offer && !offerShown_) ++keepOffers_;
  offerShown_ = offer;

  // The small tolerance keeps a sum of frame times that lands just under 10 from delaying the
  // sample by a frame. At most one sample is taken per call.
  if (seconds + 1e-9 >= nextSample_) {
    samples_.push_back(Now());
    nextSample_ += kSampleSeconds;
  }
}

MetricsSample SessionMetrics::Now() const {
  const SessionTotals& t = report_.Totals();
  MetricsSample s;
  // Stamped with the time the sample was due, not the frame's own time, so rows of different runs
  // line up. AfterFrame must therefore advance nextSample_ only after this call.
  s.seconds = Rounded(nextSample_);
  s.money = Prefs::GetInt(SaveKeys::Money, 0);
  s.coins = Prefs::GetInt(SaveKeys::Coins, 0);
  GameManager* gm = world_.ActiveSceneIndex() == 1 ? GameManager::instance.Get() : nullptr;
  s.stars = gm ? gm->Stars() : 0;
  s.storyMission = Prefs::GetInt(SaveKeys::CurrentStoryMission, 0);
  s.sideMission = Prefs::GetInt(SaveKeys::Mission, 0);
  s.policeKilled = t.policeKilled;
  s.swatKilled = t.swatKilled;
  s.mafiaKilled = t.mafiaKilled;
  s.vehiclesExploded = t.vehiclesExploded;
  s.deaths = t.deaths;
  for (size_t i = 0; i < kAdKinds.size(); ++i) s.ads[i] = AdCount(t, kAdKinds[i]);
  s.rewarded = rewarded_;
  s.purchases = purchases_;
  return s;
}

std::string SessionMetrics::Line(double seconds, size_t errorLines) const {
  const SessionTotals& t = report_.Totals();
  // The ordered variant prints keys in the order they are assigned below.
  nlohmann::ordered_json j;
  j["seed"] = seed_;
  j["seconds"] = Rounded(seconds);
  j["money"] = Prefs::GetInt(SaveKeys::Money, 0);
  j["coins"] = Prefs::GetInt(SaveKeys::Coins, 0);
  j["moneyEarned"] = earned_;
  j["moneySpent"] = spent_;
  j["maxStars"] = t.maxStars;
  j["storyMission"] = Prefs::GetInt(SaveKeys::CurrentStoryMission, 0);
  j["sideMission"] = Prefs::GetInt(SaveKeys::Mission, 0);
  j["storyMissionCount"] = storyMissionCount_;
  j["storyMissionsCompleted"] = storyCompleted_.size();
  // "took" runs from the previous completion (or the session's start) to this one.
  nlohmann::ordered_json missions = nlohmann::ordered_json::array();
  // Completions at 40 and 100 seconds give "took" values of 40 and 60; a new lap does not restart
  // the count.
  double from = 0;
  for (const Completion& c : storyCompleted_) {
    missions.push_back(
        {{"mission", c.mission}, {"lap", c.lap}, {"completedAt", Rounded(c.at)}, {"took", Rounded(c.at - from)}});
    from = c.at;
  }
  j["storyMissions"] = missions;
  j["sideMissionsCompleted"] = t.sideMissions;
  j["kills"] = {{"police", t.policeKilled}, {"swat", t.swatKilled}, {"mafia", t.mafiaKilled}};
  j["vehiclesExploded"] = {
      {"all", t.vehiclesExploded}, {"policeCars", t.policeCarsExploded}, {"ambulances", t.ambulancesExploded}};
  j["deaths"] = t.deaths;
  // Made an object explicitly so that a run without deaths prints {} and not null.
  nlohmann::ordered_json byMission = nlohmann::ordered_json::object();
  for (const auto& [mission, n] : deathsByMission_) byMission[std::to_string(mission)] = n;
  j["deathsByStoryMission"] = byMission;
  j["deathsOnLaterLaps"] = deathsOnLaterLaps_;
  nlohmann::ordered_json ads = nlohmann::ordered_json::object();
  for (const char* kind : kAdKinds) ads[kind] = AdCount(t, kind);
  j["ads"] = ads;
  nlohmann::ordered_json rewarded = nlohmann::ordered_json::object();
  nlohmann::ordered_json keep = nlohmann::ordered_json::object();
  keep["offers"] = keepOffers_;
  for (size_t i = 0; i < kShowOutcomes.size(); ++i) {
    rewarded[kShowOutcomes[i]] = rewarded_[i];
    keep[kShowOutcomes[i]] = keepVideos_[i];
  }
  j["rewardedVideos"] = rewarded;
  j["keepWeapons"] = keep;
  nlohmann::ordered_json purchases = nlohmann::ordered_json::object();
  for (size_t i = 0; i < kShopItems.size(); ++i) purchases[kShopItems[i]] = purchases_[i];
  j["purchases"] = purchases;
  j["swingBubbles"] = t.bubbles;
  j["sushiChallenges"] = t.sushiChallenges;
  j["coinsPickedUp"] = t.coinsCollected;
  j["sceneLoads"] = t.sceneLoads;
  j["errorLines"] = errorLines;
  return j.dump();
}

// The columns must match SeriesRows in order and number: 12 fixed ones, then ads, rewarded
// outcomes and purchases.
std::string SessionMetrics::SeriesHeader() {
  std::string h =
      "seed,seconds,money,coins,stars,storyMission,sideMission,policeKilled,swatKilled,mafiaKilled,"
      "vehiclesExploded,deaths";
  for (const char* kind : kAdKinds) h += fmt::format(",ads:{}", kind);
  for (const char* outcome : kShowOutcomes) h += fmt::format(",rewarded:{}", outcome);
  for (const char* item : kShopItems) h += fmt::format(",purchases:{}", item);
  return h + "\n";
}

std::string SessionMetrics::SeriesRows() const {
  std::string out;
  for (const MetricsSample& s : samples_) {
    out +=
        fmt::format("{},{},{},{},{},{},{},{},{},{},{},{}", seed_, s.seconds, s.money, s.coins, s.stars, s.storyMission,
                    s.sideMission, s.policeKilled, s.swatKilled, s.mafiaKilled, s.vehiclesExploded, s.deaths);
    for (int n : s.ads) out += fmt::format(",{}", n);
    for (int n : s.rewarded) out += fmt::format(",{}", n);
    for (int n : s.purchases) out += fmt::format(",{}", n);
    out += "\n";
  }
  return out;
}

namespace {
bool WriteFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered text may reach the disk only on closing, so a full disk can first show up here.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) fmt::print(stderr, "cannot write {}\n", path);
  return ok;
}
}  // namespace

bool WriteSessionMetrics(const SessionMetrics& metrics, const std::string& lineFile, const std::string& seriesFile,
                         double seconds, size_t errorLines) {
  bool ok = true;
  // The write stands before "&& ok" so that a failure of one file never skips the other.
  if (!lineFile.empty()) ok = WriteFile(lineFile, metrics.Line(seconds, errorLines) + "\n") && ok;
  if (!seriesFile.empty()) ok = WriteFile(seriesFile, SessionMetrics::SeriesHeader() + metrics.SeriesRows()) && ok;
  return ok;
}
