/*
 * Polls a running game once per frame and turns the differences into event lines and session
 * totals. Each pass compares the scene's components, the saved store, the ad shows and the log
 * with the values remembered from the pass before, then moves those values forward. Nothing is
 * pushed to it, so the closing summary is only as fresh as the last pass. Money, coins and the
 * error count are the exceptions: the summary reads them directly from the store and the log.
 */
#include "app/SessionReport.h"

#include <fmt/format.h>

#include "core/GameManager.h"
#include "core/MissionProgress.h"
#include "core/SaveKeys.h"
#include "monetisation/RewardedVideo.h"
#include "platform/Prefs.h"
#include "platform/Time.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"


// The store's present values are the baseline, so progress from earlier sessions is not counted
// again. With 12 bubbles stored, the next one prints "13 in all" while the session total becomes
// 1. The store must therefore be ready before this object is built.
SessionReport::SessionReport(World& world, AdsSystem& ads, LogCapture& log, std::FILE* out, bool events)
    : world_(world), ads_(ads), log_(log), out_(out), events_(events) {
  lastBubbles_ = Prefs::GetInt(SaveKeys::Bubbles, 0);
  lastSideMission_ = Prefs::GetInt(SaveKeys::Mission, 0);
  lastStory_ = Prefs::GetInt(SaveKeys::CurrentStoryMission, 0);
  lastSushi_ = Prefs::GetInt(SaveKeys::SushiCompletedChallenges, 0);
}

void SessionReport::Line(const std::string& text) {
  // Only the printing depends on events_; callers raise their totals themselves, so the summary is
  // the same with event lines off.
  if (events_) fmt::print(out_, "[{:8.2f} s] {}\n", Time::GameTime(), text);
}

void SessionReport::AfterFrame() {
  // scene_ starts at -1, so the first scene seen counts as a load too.
  if (world_.ActiveSceneIndex() != scene_) {
    scene_ = world_.ActiveSceneIndex();
    ++totals_.sceneLoads;
    Line(scene_ == 0 ? "opened the menu" : "entered the game scene");
  }

  // Counters live in the scene's components: follow each new instance from zero.
  if (MissionProgress* p = MissionProgress::instance.Get()) {
    // Without this reset, kills in a new instance would be lost: with 5 remembered from the old
    // one and 3 in the new one, the loop below would not run at all.
    if (!(progress_ == Ref<MissionProgress>(p))) {
      progress_ = p;
      lastPolice_ = lastSwat_ = lastMafia_ = lastCars_ = lastPoliceCars_ = lastAmbulances_ = lastCoins_ = 0;
    }
    // Prints one line per unit even when several arrive in one frame: going from 2 to 4 gives two
    // lines and leaves last at 4.
    auto follow = [&](int now, int& last, int& total, const char* what) {
      for (; last < now; ++last) {
        ++total;
        Line(fmt::format("{} ({} this session)", what, total));
      }
    };
    follow(p->policeKilled, lastPolice_, totals_.policeKilled, "killed a police officer");
    follow(p->swatKilled, lastSwat_, totals_.swatKilled, "killed a swat officer");
    follow(p->mafiaMembersKilled, lastMafia_, totals_.mafiaKilled, "killed a mafia member");
    follow(p->carsExploded, lastCars_, totals_.vehiclesExploded, "blew up a vehicle");
    follow(p->policeCarsExploded, lastPoliceCars_, totals_.policeCarsExploded, "  it was a police car");
    follow(p->ambulanceExploded, lastAmbulances_, totals_.ambulancesExploded, "  it was an ambulance");
    // Coins are added as one difference, without a line: 10 after 7 adds 3.
    totals_.coinsCollected += p->coinsCollected - lastCoins_;
    lastCoins_ = p->coinsCollected;
  }

  // Completed missions are read from the store: it is written exactly when one completes,
  // while the components' own indices are reloaded from it at every start of the scene.
  int side = Prefs::GetInt(SaveKeys::Mission, 0);
  for (; lastSideMission_ < side; ++lastSideMission_) {
    ++totals_.sideMissions;
    Line(fmt::format("completed side mission {}", lastSideMission_ + 1));
  }
  int story = Prefs::GetInt(SaveKeys::CurrentStoryMission, 0);
  // One change counts as one mission however far the value moves, unlike the side missions' loop.
  // A step from 4 to the largest int prints mission 5 once, where a loop would run for billions of
  // turns.
  if (story != lastStory_) {
    ++totals_.storyMissions;
    // 64-bit: the store may hold the largest int.
    Line(fmt::format("completed story mission {}", int64_t{lastStory_} + 1));
    lastStory_ = story;
  }

  if (GameManager* gm = GameManager::instance.Get()) {
    if (!(manager_ == Ref<GameManager>(gm))) {
      manager_ = gm;
      lastStars_ = 0;
    }
    // lastStars_ holds the highest level seen with this manager, so a fall from 3 to 1 and a rise
    // back to 2 print nothing.
    if (gm->Stars() > lastStars_) {
      lastStars_ = gm->Stars();
      if (lastStars_ > totals_.maxStars) totals_.maxStars = lastStars_;
      Line(fmt::format("wanted level {} stars", lastStars_));
    }
  }

  PlayerCharacter* pc = PlayerCharacter::Instance();
  PlayerHealth* health = pc ? pc->gameObject().GetComponent<PlayerHealth>() : nullptr;
  bool dead = health && health->IsDead();
  // Counts the change from alive to dead, not each frame spent dead. A missing player or health
  // component reads as alive, which arms the check for the next death.
  if (dead && !wasDead_) {
    ++totals_.deaths;
    Line("the player died");
  }
  wasDead_ = dead;

  int bubbles = Prefs::GetInt(SaveKeys::Bubbles, 0);
  for (; lastBubbles_ < bubbles; ++lastBubbles_) {
    ++totals_.bubbles;
    Line(fmt::format("collected a swing bubble ({} in all)", lastBubbles_ + 1));
  }
  int sushi = Prefs::GetInt(SaveKeys::SushiCompletedChallenges, 0);
  for (; lastSushi_ < sushi; ++lastSushi_) {
    ++totals_.sushiChallenges;
    Line(fmt::format("completed a sushi challenge ({} in all)", lastSushi_ + 1));
  }

  // Ads: the network's shows, and the ads manager's choices as it logs them.
  const auto& shows = ads_.Shows();
  // adsSeen_ is an index into the show list, so each record is handled once as long as the list
  // only grows at its end.
  for (; adsSeen_ < shows.size(); ++adsSeen_) {
    const AdShowRecord& r = shows[adsSeen_];
    const char* result = r.result == ShowResult::Finished ? "finished" : r.result == ShowResult::Skipped ? "skipped" : "failed";
    std::string kind = r.placementId == "rewardedVideo" ? "rewarded video" : "network interstitial";
    // Skipped and failed shows get a line but stay out of the totals, which the summary prints as
    // ads shown.
    if (r.result == ShowResult::Finished) ++totals_.ads[kind];
    Line(fmt::format("{} {}", kind, result));
  }
  // Only the lines written since the last frame: the log grows for the whole run.
  if (log_.Size() == logSeen_) return;
  auto entries = log_.EntriesSince(logSeen_);
  for (const LogEntry& e : entries) {
    ++logSeen_;
    if (e.level == LogLevel::Info && e.message == "House Ad") {
      ++totals_.ads["house interstitial"];
      Line("house interstitial shown");
    } else if (e.level == LogLevel::Info && e.message == "AppLovin Ad") {
      ++totals_.ads["AppLovin interstitial (not shown)"];
    } else if (e.level == LogLevel::Error) {
      // A failed show is printed like other errors but also counted apart, so that FaultLines can
      // subtract it.
      if (e.message == kFailedShowLine) ++totals_.failedAdLines;
      Line("error: " + e.message);
    }
  }
}

void SessionReport::PrintSummary(long long frames, double simulatedSeconds) {
  const SessionTotals& t = totals_;
  fmt::print(out_, "Report\n");
  fmt::print(out_, "  money: {}$, coins: {}\n", Prefs::GetInt(SaveKeys::Money, 0), Prefs::GetInt(SaveKeys::Coins, 0));
  fmt::print(out_, "  highest wanted level: {} stars\n", t.maxStars);
  fmt::print(out_, "  story missions completed: {}, side missions completed: {}\n", t.storyMissions, t.sideMissions);
  fmt::print(out_, "  kills: police {}, swat {}, mafia {}\n", t.policeKilled, t.swatKilled, t.mafiaKilled);
  fmt::print(out_, "  vehicles exploded: {} (police cars {}, ambulances {})\n", t.vehiclesExploded,
             t.policeCarsExploded, t.ambulancesExploded);
  fmt::print(out_, "  swing bubbles: {}, sushi challenges: {}, coins picked up: {}\n", t.bubbles, t.sushiChallenges,
             t.coinsCollected);
  fmt::print(out_, "  deaths: {}, scene loads: {}\n", t.deaths, t.sceneLoads);
  std::string ads;
  // The map iterates in key order, so the kinds are listed in the same order in every run.
  for (const auto& [kind, n] : t.ads) ads += fmt::format("{}{} {}", ads.empty() ? "" : ", ", kind, n);
  fmt::print(out_, "  ads shown: {}\n", ads.empty() ? "none" : ads);
  fmt::print(out_, "  frames simulated: {} ({:.1f} simulated seconds)\n", frames, simulatedSeconds);
  fmt::print(out_, "  error log lines: {}", log_.Count(LogLevel::Error));
  if (t.failedAdLines > 0) fmt::print(out_, " ({} of them failed ad shows)", t.failedAdLines);
  fmt::print(out_, "\n");
  // Written out now: whatever runs on the way out of the process cannot lose the report.
  std::fflush(out_);
}

// With 10 error lines of which 3 report failed shows, the result is 7. The failed shows are
// counted in AfterFrame, so call this after it has read the newest log lines.
size_t SessionReport::FaultLines() const {
  return log_.Count(LogLevel::Error) - static_cast<size_t>(totals_.failedAdLines);
}
