// What a balance run's metrics count, played in the shipped game scene: shop purchases by
// item, deaths by the story mission running, and the keep-weapons offer's video by outcome.

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "app/SessionMetrics.h"
#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "economy/ShopPanel.h"
#include "missions/Storyline.h"
#include "monetisation/MonetisationSettings.h"
#include "platform/Prefs.h"
#include "platform/ads/Advertisement.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/ui/UiElements.h"
#include "tests/app/SessionFixture.h"

namespace {

using session_test::kAssets;

// Plays the shipped game scene frame by frame and checks the JSON line and the samples that
// SessionMetrics makes of it. Open stores the story position, creates the report and the metrics
// and then loads the scene; Run advances the world, then the report, then the metrics; Line parses
// the result. The tests buy from the shop, finish story missions with a death at varying points,
// and take the keep-weapons offer through its outcomes. They switch off random ads first, so that
// chance does not decide the counts.
class SessionMetricsTest : public ::testing::Test {
 protected:
  SessionMetricsTest() {
    Http::SetClient(&http_);
    World& w = t.world();
    w.SetAssetsFolder(kAssets.string());
    w.RegisterScene(0, std::string("scenes/Menu.json"));
    w.RegisterScene(1, std::string("scenes/Game.json"));
  }
  // The metrics were built on the report and the report on the stream, so they go in that order.
  // The HTTP client is cleared only if it is still this fixture's own, which is about to be
  // destroyed.
  ~SessionMetricsTest() override {
    metrics_.reset();
    report_.reset();
    if (out_) std::fclose(out_);
    if (Http::Client() == &http_) Http::SetClient(nullptr);
  }

  /// Opens the shipped game scene with the story chain at `storyMission` and plays 1.5 s.
  void Open(int storyMission) {
    Prefs::SetInt(SaveKeys::CurrentStoryMission, storyMission);
    // The report needs a stream to print to, but these tests read only the metrics.
    out_ = std::fopen("/dev/null", "w");
    report_ = std::make_unique<SessionReport>(t.world(), t.ads(), t.log(), out_);
    metrics_ = std::make_unique<SessionMetrics>(t.world(), t.ads(), *report_, 5);
    t.world().LoadSceneNow(1);
    Run(1.5);
  }
  void Run(double s) {
    // Adding 0.5 rounds to the nearest frame, so a product just under a whole number loses none:
    // 0.1 s gives 6 frames and 1.5 s gives 90.
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) {
      t.Frames(1);
      seconds_ += 1.0 / 60;
      report_->AfterFrame();
      metrics_->AfterFrame(seconds_);
    }
  }
  nlohmann::json Line() const { return nlohmann::json::parse(metrics_->Line(seconds_, 0)); }

  // Searches the scene's objects for the shop of type InGame, passing over other shop panels. It
  // returns a reference, so finding none throws.
  ShopPanel& InGameShop() {
    for (GameObject* g : t.world().AllObjects())
      if (ShopPanel* p = g->GetComponent<ShopPanel>(); p && p->shopType == ShopType::InGame) return *p;
    throw std::runtime_error("no in-game shop in the game scene");
  }

  GameTestWorld t{session_test::SessionSystems(5)};
  session_test::SameFrameHttp http_;
  std::FILE* out_ = nullptr;
  std::unique_ptr<SessionReport> report_;
  std::unique_ptr<SessionMetrics> metrics_;
  double seconds_ = 0;
};

TEST_F(SessionMetricsTest, ShopPurchasesCountByItemAndWhatTheyCostAsMoneySpent) {
  t.ads().Settings().random.reset();
  Open(0);
  GameManager::instance->AddMoney(100000);
  Run(0.1);
  // Read after the added money has had its frames, so that the difference from the later reading
  // is what the purchases cost.
  const int before = Prefs::GetInt(SaveKeys::Money);
  ShopPanel& shop = InGameShop();
  // The + turns each lambda into a plain function pointer; lambdas have distinct types, and the
  // list needs a single one.
  for (auto buy : {+[](ShopPanel& s) { s.AddHealth(); }, +[](ShopPanel& s) { s.AddHealth(); },
                   +[](ShopPanel& s) { s.AddStrenght(); }, +[](ShopPanel& s) { s.PurchaseItemClicked("Sniper"); },
                   +[](ShopPanel& s) { s.PurchaseItemClicked("Shotgun"); }}) {
    buy(shop);
    // A click on an item only opens the confirmation; the purchase is made by the Yes call that
    // follows.
    ASSERT_TRUE(UiElements::IsShown("ConfirmPurchase", "My UI"));
    shop.AddValueYesClicked();
    Run(0.1);
  }
  const nlohmann::json line = Line();
  EXPECT_EQ(line.at("purchases"), (nlohmann::json{{"HealthLevel", 2},
                                                  {"ArmorLevel", 0},
                                                  {"StrenghtLevel", 1},
                                                  {"Riffle", 0},
                                                  {"Sniper", 1},
                                                  {"Shotgun", 1},
                                                  {"Pistol", 0}}));
  const int after = Prefs::GetInt(SaveKeys::Money);
  EXPECT_LT(after, before);
  EXPECT_EQ(line.at("moneySpent"), before - after);
  // A lower bound, because play itself may earn money on top of the amount added.
  EXPECT_GE(line.at("moneyEarned"), 100000);
  // The series carries the same counts in its purchase columns (last seven).
  const MetricsSample& last = metrics_->Samples().back();
  // Only about 2.1 s have been played here. The ten seconds run next bring a newer sample, with
  // the counts in the same order as the items above.
  EXPECT_EQ(last.purchases, (std::array<int, 7>{0, 0, 0, 0, 0, 0, 0})) << "sampled before the purchases";
  Run(10);
  EXPECT_EQ(metrics_->Samples().back().purchases, (std::array<int, 7>{2, 0, 1, 0, 1, 1, 0}));
}

/// The player dies after finishing this many missions of the three the test plays.
class StoryMetricsTest : public SessionMetricsTest, public ::testing::WithParamInterface<int> {};

TEST_P(StoryMetricsTest, MissionsCountByTheirPlaceInTheChainAndItsLapsAfterTheLastOne) {
  const int diesAfter = GetParam();
  t.ads().Settings().random.reset();
  Open(5);  // two missions before the end of the shipped chain of seven
  // Reports progress as many times as the current mission asks for. The amount is read once,
  // before the loop, so moving on to the next mission does not change the number of calls.
  auto finishCurrent = [&] {
    Storyline& line = *Storyline::instance;
    for (int i = line.missions.at(static_cast<size_t>(line.currentMission)).amount; i > 0; --i)
      line.AddAndCheckMissionStatus();
    Run(0.5);
  };
  // The damage is far beyond any normal hit, and the half second gives the metrics frames in which
  // to notice the death.
  auto die = [&] {
    PlayerCharacter::Instance()->gameObject().GetComponent<PlayerHealth>()->TakeDamage(1000000);
    Run(0.5);
  };
  // With 0 the player dies during mission 6, with 1 during mission 7. With 3 no pass matches, and
  // the death comes after the loop, on the second lap.
  for (int finished = 0; finished < 3; ++finished) {
    if (finished == diesAfter) die();
    finishCurrent();
  }
  if (diesAfter == 3) die();
  const nlohmann::json line = Line();
  std::vector<std::pair<int, int>> missionAndLap;
  for (const auto& m : line.at("storyMissions")) missionAndLap.emplace_back(m.at("mission"), m.at("lap"));
  // The chain goes through indexes 5, 6 and 0. Missions are numbered from 1, so these read 6 and 7
  // on lap 1, then 1 on lap 2.
  EXPECT_EQ(missionAndLap, (std::vector<std::pair<int, int>>{{6, 1}, {7, 1}, {1, 2}}));
  EXPECT_EQ(line.at("storyMissionsCompleted"), 3);
  // Finishing index 0 leaves the chain at index 1, the value expected here.
  EXPECT_EQ(line.at("storyMission"), 1);
  // Each "took" runs from the previous completion; the first from the start.
  double sum = 0;
  for (const auto& m : line.at("storyMissions")) sum += m.at("took").get<double>();
  // The durations follow one another without gaps, so together they reach the last completion
  // time, give or take small rounding.
  EXPECT_NEAR(sum, line.at("storyMissions").back().at("completedAt").get<double>(), 0.002);
  // A death on the first pass counts toward the mission running; after the wrap, apart.
  const nlohmann::json byMission =
      diesAfter < 2 ? nlohmann::json{{std::to_string(6 + diesAfter), 1}} : nlohmann::json::object();
  EXPECT_EQ(line.at("deathsByStoryMission"), byMission);
  EXPECT_EQ(line.at("deathsOnLaterLaps"), diesAfter < 2 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(DeathAfterFinishing, StoryMetricsTest, ::testing::Values(0, 1, 3));

// One way the offer can end, with the counts expected from it. The offer's videos are counted
// apart from rewarded videos as a whole, so a video shown with no offer up raises only the second
// set.
struct KeepCase {
  const char* name;
  /// The offer's button pressed, or nullptr for a rewarded video shown with no offer up.
  const char* button;
  // What the ad is made to return; it plays no part when the offer is declined, as no video is
  // counted then.
  ShowResult result;
  int offers;
  std::array<int, 3> keep;  // finished, skipped, failed
  std::array<int, 3> rewarded;
  // GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
  friend void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }
};

class KeepWeaponsMetricsTest : public SessionMetricsTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepWeaponsMetricsTest, TheOffersVideoCountsByOutcomeAndTheDeathByTheMissionRunning) {
  const KeepCase c = GetParam();
  t.ads().Settings().random.reset();
  Open(2);
  // Fixes the outcome of the rewarded placement for this case, now that the random ads are off.
  t.ads().Settings().placements[std::string(RewardedPlacementId)] = {true, c.result, 1.0};
  GameManager& gm = *GameManager::instance;
  if (c.button) {
    gm.weaponsList = {1, 3};
    gm.WeaponPicked(true);
    PlayerCharacter::Instance()->gameObject().GetComponent<PlayerHealth>()->TakeDamage(1000000);
    gm.PlayerDied();
    // The offer is not expected at once: the frames played here must bring it up before its button
    // can be pressed.
    Run(4.5);
    ASSERT_TRUE(UiElements::IsShown("Rewarded Weapon", "My UI"));
    ASSERT_TRUE(gm.CallMethod(c.button));
  } else {
    // Shows the same placement directly, with no death and no offer before it.
    Advertisement::Show(RewardedPlacementId, ShowOptions{});
  }
  // Gives the video time to end and report its result before the line is read.
  Run(3);
  const nlohmann::json line = Line();
  const auto& keep = line.at("keepWeapons");
  EXPECT_EQ(keep.at("offers"), c.offers);
  EXPECT_EQ((std::array<int, 3>{keep.at("finished"), keep.at("skipped"), keep.at("failed")}), c.keep);
  const auto& rewarded = line.at("rewardedVideos");
  EXPECT_EQ((std::array<int, 3>{rewarded.at("finished"), rewarded.at("skipped"), rewarded.at("failed")}), c.rewarded);
  // The chain stood at index 2: the death counts toward the third story mission.
  const nlohmann::json deaths = c.button ? nlohmann::json{{"3", 1}} : nlohmann::json::object();
  EXPECT_EQ(line.at("deathsByStoryMission"), deaths);
  EXPECT_EQ(line.at("storyMissionCount"), 7) << "the shipped chain";
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, KeepWeaponsMetricsTest,
    ::testing::Values(KeepCase{"WatchedToTheEnd", "KeepWeaponsVideo", ShowResult::Finished, 1, {1, 0, 0}, {1, 0, 0}},
                      KeepCase{"Skipped", "KeepWeaponsVideo", ShowResult::Skipped, 1, {0, 1, 0}, {0, 1, 0}},
                      KeepCase{"Failed", "KeepWeaponsVideo", ShowResult::Failed, 1, {0, 0, 1}, {0, 0, 1}},
                      KeepCase{"Declined", "DontKeepWeapons", ShowResult::Finished, 1, {0, 0, 0}, {0, 0, 0}},
                      KeepCase{"NoOfferUp", nullptr, ShowResult::Finished, 0, {0, 0, 0}, {1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
