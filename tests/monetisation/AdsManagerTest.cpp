// The ads manager against a loopback server and the simulated Brindle network: the two draws
// and the percentages' edges, rewarded requests, show results, AppLovin events, failed
// downloads, concurrent requests, and the outcome shares over many seeded requests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/SaveKeys.h"
#include "kits/ads/AppLovinEvents.h"
#include "monetisation/AdsManager.h"
#include "monetisation/GetJSON.h"
#include "platform/Prefs.h"
#include "platform/ui/Ui.h"
#include "tests/kits/UiTestPng.h"
#include "tests/monetisation/MonetisationFixture.h"

namespace {

using namespace monetisation_test;

// Sends requests to an ads manager and judges them by the lines they log, the ad left on screen
// and the number of times the settings document was fetched. Random choices are made predictable
// by seeding twice: once to learn the draws, and again so that the manager makes the same ones.
// Tests that involve a download serve a document, call a Show method and wait with Settle before
// checking. Readiness and results of the simulated network are set before the request that meets
// them. The share test stands apart, with its own world and a client that answers at once, so
// thousands of requests end within a few frames.
struct Draws {
  int total;
  int house;
};

/// The two numbers the next interstitial request draws after Random::SetSeed(seed).
Draws DrawsAfter(uint64_t seed) {
  // This leaves the shared generator two draws further on, so a caller that wants the manager to
  // get these numbers must set the same seed again.
  Random::SetSeed(seed);
  // The total comes first because the manager draws in that order. The upper bound is exclusive,
  // so each number lies in 0 to 99.
  const int total = Random::Range(0, 100);
  return {total, Random::Range(0, 100)};
}

/// A seed whose first two draws pass `accept`.
uint64_t SeedWhere(const std::function<bool(Draws)>& accept) {
  // Fixing one draw matches about one seed in 100 and fixing both about one in 10,000, so this
  // range leaves ample room. The first match is returned, which keeps a case on the same seed in
  // every run.
  for (uint64_t seed = 1; seed < 2'000'000; ++seed)
    if (accept(DrawsAfter(seed))) return seed;
  // This records a failure without ending the test, so the caller carries on with seed 0.
  ADD_FAILURE() << "no seed found";
  return 0;
}

// Log lines are compared whole, so the spelling, spaces and full stop here must match the logged
// text exactly.
std::string DrawLine(Draws d) {
  return "radomTotal: " + std::to_string(d.total) + " .randomHouse " + std::to_string(d.house);
}

class AdsManagerTest : public MonetisationTest {
 protected:
  AdsManagerTest() {
    houseAd = t.Object("HouseInterstitial");
    // Switched off first, so that an active house ad later means a request has switched it on.
    houseAd->SetActive(false);
    manager = t.Object("Ads")->AddComponent<AdsManager>();
    manager->houseInterstitialAd = houseAd;
  }

  // Serving again replaces the document at the same path, which lets a test change the settings
  // between two requests.
  void Serve(const Members& members) { server.Put("/config.json", Document(members)); }

  // False both when nothing is on screen and when another placement is showing.
  bool BrindleOnScreen(std::string_view placement) {
    auto shown = ads.OnScreen();
    return shown && shown->placementId == placement;
  }

  GameObject* houseAd = nullptr;
  AdsManager* manager = nullptr;
};

// None means the first draw lost. Otherwise the house ad has the first chance, and when it loses,
// the AppLovin switch decides between the last two.
enum class Outcome { None, House, AppLovin, Brindle };

struct InterstitialCase {
  const char* name;
  const char* total;  // nullptr: the document has no "TotalInterstitialPerc"
  const char* house;
  const char* usingAppLovin;
  std::optional<int> totalDraw;  // empty: any
  std::optional<int> houseDraw;
  // The integers expected after parsing the served texts: "-5" is read as -5, while "12abc" and a
  // missing entry both become 0.
  int totalRead;
  int houseRead;
  Outcome outcome;
  // Gives the test framework a readable name for the case in its failure messages, where it would
  // otherwise print raw bytes.
  friend void PrintTo(const InterstitialCase& c, std::ostream* os) { *os << c.name; }
};

class AdsManagerInterstitialTest : public AdsManagerTest, public ::testing::WithParamInterface<InterstitialCase> {};

TEST_P(AdsManagerInterstitialTest, TwoDrawsAgainstThePercentagesPickTheAd) {
  const InterstitialCase c = GetParam();
  Members doc = {{"HouseInterstitialPerc", c.house}, {"UsingAppLovin", c.usingAppLovin}, {"RewardedAppLovin", "0"}};
  if (c.total) doc.emplace_back("TotalInterstitialPerc", c.total);
  Serve(doc);
  const uint64_t seed = SeedWhere(
      [&](Draws d) { return (!c.totalDraw || d.total == *c.totalDraw) && (!c.houseDraw || d.house == *c.houseDraw); });
  const Draws draws = DrawsAfter(seed);
  // Seeded once more because DrawsAfter has just used up the two numbers the request is meant to
  // draw.
  Random::SetSeed(seed);

  manager->ShowInterstitial();
  Settle();

  // The first two lines are expected in every case, even when no ad follows; the choice adds at
  // most one more line. Comparing the whole list also catches an extra or misplaced line.
  std::vector<std::string> expected = {
      "total percent: " + std::to_string(c.totalRead) + ". house percent: " + std::to_string(c.houseRead),
      DrawLine(draws)};
  if (c.outcome == Outcome::House) expected.push_back("House Ad");
  if (c.outcome == Outcome::AppLovin) expected.push_back("AppLovin Ad");
  if (c.outcome == Outcome::Brindle) expected.push_back("Brindle Ad");
  EXPECT_EQ(Info(), expected);
  EXPECT_EQ(houseAd->ActiveSelf(), c.outcome == Outcome::House);
  EXPECT_EQ(BrindleOnScreen(Advertisement::DefaultPlacementId), c.outcome == Outcome::Brindle);
  EXPECT_FALSE(BrindleOnScreen(RewardedPlacementId));
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
}

// A draw wins when it is at most the percentage: 37 shows on draw 37 and hides on 38. So 0 still
// wins on draw 0, 99 is enough to win always, and only a negative value switches an ad off
// completely.
INSTANTIATE_TEST_SUITE_P(
    Edges, AdsManagerInterstitialTest,
    ::testing::Values(
        InterstitialCase{"total0_wins_on_draw0", "0", "100", "0", 0, {}, 0, 100, Outcome::House},
        InterstitialCase{"total0_loses_on_draw1", "0", "100", "0", 1, {}, 0, 100, Outcome::None},
        InterstitialCase{"negative_total_never_shows", "-1", "100", "0", 0, {}, -1, 100, Outcome::None},
        InterstitialCase{"total100_shows_on_draw99", "100", "100", "0", 99, {}, 100, 100, Outcome::House},
        InterstitialCase{"total_equal_to_draw_shows", "37", "100", "0", 37, {}, 37, 100, Outcome::House},
        InterstitialCase{"total_below_draw_hides", "37", "100", "0", 38, {}, 37, 100, Outcome::None},
        InterstitialCase{"missing_total_is_0_on_draw0", nullptr, "100", "0", 0, {}, 0, 100, Outcome::House},
        InterstitialCase{"missing_total_is_0_on_draw1", nullptr, "100", "0", 1, {}, 0, 100, Outcome::None},
        InterstitialCase{"unparsable_total_is_0", "12abc", "100", "0", 1, {}, 0, 100, Outcome::None},
        InterstitialCase{"house99_always_house", "100", "99", "0", {}, 99, 100, 99, Outcome::House},
        InterstitialCase{"house98_loses_draw99", "100", "98", "0", {}, 99, 100, 98, Outcome::Brindle},
        InterstitialCase{"house0_wins_on_draw0", "100", "0", "0", {}, 0, 100, 0, Outcome::House},
        InterstitialCase{"negative_house_goes_to_brindle", "100", "-5", "0", {}, 0, 100, -5, Outcome::Brindle},
        InterstitialCase{"applovin_after_lost_house_draw", "100", "0", "1", {}, 50, 100, 0, Outcome::AppLovin},
        InterstitialCase{"applovin_not_asked_when_house_wins", "100", "60", "1", {}, 60, 100, 60, Outcome::House}),
    [](const auto& info) { return std::string(info.param.name); });

struct RewardedCase {
  const char* name;
  const char* rewardedAppLovin;
  bool ready;
  // The complete info log expected, in order, so an unexpected percentage or draw line would fail
  // the case as well.
  std::vector<std::string> lines;
  bool shown;
  friend void PrintTo(const RewardedCase& c, std::ostream* os) { *os << c.name; }
};

class AdsManagerRewardedTest : public AdsManagerTest, public ::testing::WithParamInterface<RewardedCase> {};

TEST_P(AdsManagerRewardedTest, RewardedRequestsGoToTheirNetworkWithoutDrawing) {
  const RewardedCase& c = GetParam();
  Serve({{"TotalInterstitialPerc", "100"}, {"RewardedAppLovin", c.rewardedAppLovin}});
  ads.Settings().placements[std::string(RewardedPlacementId)].ready = c.ready;
  // The first number after this seed is noted and the seed set again. If the request draws
  // nothing, the next draw after it is still that same number.
  Random::SetSeed(77);
  const int firstDraw = Random::Range(0, 100);
  Random::SetSeed(77);

  manager->ShowRewardedAd();
  Settle();

  EXPECT_EQ(Info(), c.lines);
  EXPECT_EQ(BrindleOnScreen(RewardedPlacementId), c.shown);
  EXPECT_EQ(Random::Range(0, 100), firstDraw) << "a rewarded request draws nothing";
  EXPECT_FALSE(houseAd->ActiveSelf());
}

// Any value other than 0 selects AppLovin, so -2 counts as on, while "yes" cannot be parsed,
// becomes 0 and goes to Brindle. Readiness matters only on the Brindle path, where a placement
// that is not ready adds a second line.
INSTANTIATE_TEST_SUITE_P(
    Networks, AdsManagerRewardedTest,
    ::testing::Values(
        RewardedCase{"applovin", "1", true, {"Applovin Rewarded Ad"}, false},
        RewardedCase{"applovin_negative", "-2", true, {"Applovin Rewarded Ad"}, false},
        RewardedCase{"brindle_ready", "0", true, {"Brindle Rewarded Ad"}, true},
        RewardedCase{
            "brindle_not_ready", "0", false, {"Brindle Rewarded Ad", "No Brindle Rewarded Ad Available"}, false},
        RewardedCase{"unparsable_switch_is_0", "yes", true, {"Brindle Rewarded Ad"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsManagerTest, EachShowResultLogsItsLineTheFailedOneAsAnError) {
  struct Case {
    ShowResult result;
    LogLevel level;
    const char* line;
  } cases[] = {{ShowResult::Failed, LogLevel::Error, "The ad failed to be shown."},
               {ShowResult::Skipped, LogLevel::Info, "The ad was skipped before reaching the end."},
               {ShowResult::Finished, LogLevel::Info, "The ad was successfully shown."}};
  for (const Case& c : cases) {
    // Cleared in each round so that the exact comparison below sees the line of this result alone.
    t.log().Clear();
    ads.Settings().placements[std::string(RewardedPlacementId)].result = c.result;
    // This call goes to the network directly, without fetching the settings document, so the log
    // holds nothing but the result's line.
    manager->ShowRewardedBrindleAd();
    // Long enough for the simulated show to end and deliver its result.
    t.Seconds(1.1);

    EXPECT_EQ(t.log().Messages(c.level), std::vector<std::string>{c.line});
    const LogLevel other = c.level == LogLevel::Error ? LogLevel::Info : LogLevel::Error;
    EXPECT_EQ(t.log().Count(other), 0u) << c.line;
  }
  EXPECT_EQ(ads.Shows().size(), 3u);
}

TEST_F(AdsManagerTest, AResultArrivingAfterTheManagerIsGoneIsDropped) {
  manager->ShowRewardedBrindleAd();
  // The show is still running at this point, so its result arrives when the manager no longer
  // exists.
  Destroy(&manager->gameObject());
  // One frame lets the destruction take effect before the show can end.
  t.Frames(1);
  t.Seconds(1.1);

  // Without a finished show the empty log below would prove nothing, since no result would have
  // been due.
  ASSERT_EQ(ads.Shows().size(), 1u) << "the show ended";
  EXPECT_TRUE(Info().empty());
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
}

struct EventCase {
  const char* text;
  bool ready;
  bool shows;
  // Expected when the fallback was tried but the placement was not ready; a text that triggers no
  // fallback logs nothing about availability.
  bool logsUnavailable;
  friend void PrintTo(const EventCase& c, std::ostream* os) {
    *os << '"' << c.text << (c.ready ? "\", ready" : "\", not ready");
  }
};

class AdsManagerEventTest : public AdsManagerTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(AdsManagerEventTest, OnlyAFailedRewardedLoadFallsBackToBrindle) {
  const EventCase c = GetParam();
  ads.Settings().placements[std::string(RewardedPlacementId)].ready = c.ready;
  // The return value is the number of receivers reached, so 1 means that the manager, and it
  // alone, got the event.
  EXPECT_EQ(AppLovinEvents::Deliver(t.world(), c.text), 1) << "registered under the SDK's method name";
  t.Frames(1);

  EXPECT_EQ(BrindleOnScreen(RewardedPlacementId), c.shows) << c.text;
  EXPECT_EQ(t.log().Contains(LogLevel::Info, "No Brindle Rewarded Ad Available"), c.logsUnavailable) << c.text;
  EXPECT_EQ(server.Hits("/config.json"), 0) << "events download nothing";
}

// The failure word is found anywhere in the text but only in capitals: "event: LOADREWARDEDFAILED
// (204)" falls back and the lower-case form does not. A text that also contains LOADEDREWARDED or
// REWARDAPPROVEDINFO does not fall back either.
INSTANTIATE_TEST_SUITE_P(Texts, AdsManagerEventTest,
                         ::testing::Values(EventCase{"LOADREWARDEDFAILED", true, true, false},
                                           EventCase{"LOADREWARDEDFAILED", false, false, true},
                                           EventCase{"event: LOADREWARDEDFAILED (204)", true, true, false},
                                           EventCase{"REWARDAPPROVEDINFO", true, false, false},
                                           EventCase{"LOADEDREWARDED", true, false, false},
                                           EventCase{"HIDDENREWARDED", true, false, false},
                                           EventCase{"LOADEDREWARDED LOADREWARDEDFAILED", true, false, false},
                                           EventCase{"REWARDAPPROVEDINFO LOADREWARDEDFAILED", true, false, false},
                                           EventCase{"loadrewardedfailed", true, false, false},
                                           EventCase{"", true, false, false}));

enum class Failure { ServerDown, NotFound, Garbage, Array, EmptyBody };
void PrintTo(Failure f, std::ostream* os) {
  // Indexed by the enum's value, so the names must stay in the order of Failure, and a new kind
  // needs its name at the same position.
  const char* names[] = {"server down", "404", "not JSON", "an array", "an empty body"};
  *os << names[static_cast<int>(f)];
}

class AdsManagerFailureTest : public AdsManagerTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(AdsManagerFailureTest, AFailedOrUnreadableDocumentDropsTheRequestAndKeepsTheValuesRead) {
  // A total of -1 loses to every draw, so this first request stores its values without showing any
  // ad. That keeps the screen clear for the checks after the failed requests.
  Serve({{"TotalInterstitialPerc", "-1"},
         {"HouseInterstitialPerc", "60"},
         {"UsingAppLovin", "1"},
         {"RewardedAppLovin", "1"}});
  manager->ShowInterstitial();
  Settle();
  // Stops here if the values were never read, because finding them kept later would then mean
  // nothing.
  ASSERT_EQ(manager->totalInterstitialPerc, -1);
  t.log().Clear();

  switch (GetParam()) {
    case Failure::ServerDown:
      server.Stop();
      break;
    case Failure::NotFound:
      // The body is valid and would make an ad appear, so the 404 status alone must be what drops
      // the request.
      server.Put("/config.json", R"({"TotalInterstitialPerc": "100"})", 404);
      break;
    case Failure::Garbage:
      server.Put("/config.json", "TotalInterstitialPerc=100");
      break;
    case Failure::Array:
      // This is well-formed JSON, but its root is an array; the 100 inside its element must not be
      // picked up.
      server.Put("/config.json", R"([{"TotalInterstitialPerc": "100"}])");
      break;
    case Failure::EmptyBody:
      server.Put("/config.json", "");
      break;
  }
  // Both kinds of request are sent, as each depends on the document: the first for its
  // percentages, the second for its network switch.
  manager->ShowInterstitial();
  manager->ShowRewardedAd();
  Settle();

  EXPECT_TRUE(Info().empty()) << "no percentages, no draws, no choice";
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
  EXPECT_FALSE(houseAd->ActiveSelf());
  EXPECT_FALSE(ads.OnScreen());
  // The texts and the numbers parsed from them are stored separately, so both sets are checked for
  // the earlier values.
  EXPECT_EQ(manager->totalInterstitialPercString, "-1");
  EXPECT_EQ(manager->houseInterstitialPercString, "60");
  EXPECT_EQ(manager->usingAppLovinString, "1");
  EXPECT_EQ(manager->rewardedAppLovinString, "1");
  EXPECT_EQ(manager->totalInterstitialPerc, -1);
  EXPECT_EQ(manager->houseInterstitialPerc, 60);
  EXPECT_EQ(manager->usingAppLovin, 1);
  EXPECT_EQ(manager->rewardedAppLovin, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AdsManagerFailureTest,
                         ::testing::Values(Failure::ServerDown, Failure::NotFound, Failure::Garbage, Failure::Array,
                                           Failure::EmptyBody));

TEST_F(AdsManagerTest, EveryRequestDownloadsAfreshAndTwoRequestsRunSideBySide) {
  Serve({{"TotalInterstitialPerc", "-1"}, {"HouseInterstitialPerc", "5"}});
  Random::SetSeed(4242);
  // Braces evaluate their entries from left to right, so the total is drawn before the house
  // number; the arguments of an ordinary call would give no such guarantee.
  const Draws first{Random::Range(0, 100), Random::Range(0, 100)};
  const Draws second{Random::Range(0, 100), Random::Range(0, 100)};
  Random::SetSeed(4242);

  // Nothing is awaited between the two calls, so the second request begins before the first
  // download has been handled.
  manager->ShowInterstitial();
  manager->ShowInterstitial();
  Settle();
  EXPECT_EQ(server.Hits("/config.json"), 2);
  // Each request logs its two lines together when its own download has ended.
  EXPECT_EQ(Info(), (std::vector<std::string>{"total percent: -1. house percent: 5", DrawLine(first),
                                              "total percent: -1. house percent: 5", DrawLine(second)}));

  t.log().Clear();
  // With both percentages at 100 every draw wins, so no particular seed is needed from here on.
  Serve({{"TotalInterstitialPerc", "100"}, {"HouseInterstitialPerc", "100"}});
  manager->ShowInterstitial();
  Settle();
  EXPECT_EQ(server.Hits("/config.json"), 3);
  EXPECT_TRUE(t.log().Contains(LogLevel::Info, "total percent: 100. house percent: 100"));
  EXPECT_TRUE(houseAd->ActiveSelf()) << "the changed document took effect without a restart";
}

TEST_F(AdsManagerTest, TheOnQuitRequestOnlyStoresItsMarker) {
  manager->ShowInterstitial(true);
  // Gives a download started by mistake the time to show up in the server's count.
  Settle();
  EXPECT_EQ(Prefs::GetInt(SaveKeys::LoadHouseInterstitial), 1);
  EXPECT_EQ(server.Hits("/config.json"), 0);
  EXPECT_TRUE(Info().empty());
}

TEST_F(AdsManagerTest, TheFirstManagerKeepsTheSlotUntilItIsDestroyed) {
  ASSERT_EQ(AdsManager::instance.Get(), manager);
  AdsManager* second = t.Object("Ads2")->AddComponent<AdsManager>();
  EXPECT_EQ(AdsManager::instance.Get(), manager);

  // The second manager does not move up when the first one goes: the slot stays empty until a
  // newly created manager claims it.
  Destroy(&manager->gameObject());
  t.Frames(1);
  EXPECT_FALSE(AdsManager::instance) << "a destroyed instance frees the slot";
  AdsManager* third = t.Object("Ads3")->AddComponent<AdsManager>();
  EXPECT_EQ(AdsManager::instance.Get(), third);
  EXPECT_NE(second, third);
}

TEST_F(AdsManagerTest, SwitchingOnTheHouseInterstitialStartsItsHouseAdWhichFillsIt) {
  // A small image with known pixels, so the sprite can be compared with its source pixel by pixel.
  server.PutBytes("/full.png", ui_test::EncodePng(4, 5, ui_test::GradientRgba(4, 5)));
  Serve({{"TotalInterstitialPerc", "100"},
         {"HouseInterstitialPerc", "100"},
         {"IsEnabled", "false"},
         {"Id", "com.example.other"},
         {"InterstitialSpriteUrl", server.Url("/full.png")}});
  auto* image = houseAd->AddComponent<UiImage>();
  GameObject* close = t.Object("Close");
  close->transform().SetParent(&houseAd->transform());
  close->SetActive(false);
  auto* house = houseAd->AddComponent<GetJSON>();
  house->interstitial = true;
  house->HouseAd = houseAd;
  house->CloseButton = close;
  // Nothing may happen during this wait: the component sits on an inactive object, and its
  // download begins only when the manager switches that object on.
  Settle();
  ASSERT_EQ(server.Hits("/config.json"), 0) << "an inactive house ad has not started";

  manager->ShowInterstitial();
  Settle();
  // One fetch is the manager's own request and the other comes from the house ad it switched on,
  // which reads the same document for its image address.
  EXPECT_EQ(server.Hits("/config.json"), 2);
  EXPECT_EQ(server.Hits("/full.png"), 1);
  ASSERT_NE(image->sprite, nullptr);
  EXPECT_EQ(image->sprite->GetTexture()->Pixels(), ui_test::GradientRgba(4, 5));
  EXPECT_TRUE(close->ActiveSelf());

  house->HouseAdCloseClicked();
  EXPECT_FALSE(houseAd->ActiveSelf());
}

/// Serves one document at once, on the calling thread.
class InstantDocument final : public HttpClient {
 public:
  explicit InstantDocument(std::string text) : text_(std::move(text)) {}
  void Start(std::shared_ptr<HttpRequest> request) override {
    // The text and status are filled in before MarkDone, so a request that reads as done is
    // complete. It is already finished when Start returns.
    request->text = text_;
    request->status = 200;
    request->MarkDone();
  }

 private:
  std::string text_;
};

struct MixCase {
  const char* name;
  int total;
  int house;
  int usingAppLovin;
  friend void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }
};

// Not derived from the fixture above, because thousands of requests through a real loopback server
// would be slow; each case builds its own world instead.
class AdsManagerShareTest : public ::testing::TestWithParam<MixCase> {};

TEST_P(AdsManagerShareTest, OutcomeSharesFollowThePercentages) {
  const MixCase c = GetParam();
  constexpr int kRequests = 4000;
  // 4000 requests put the standard error of a share under 0.008; 0.03 is more than 3.5 of them.
  constexpr double kTolerance = 0.03;
  TestWorld t;
  AdsSystem ads(t.world(), FixedAds());
  InstantDocument client(Document({{"TotalInterstitialPerc", std::to_string(c.total)},
                                   {"HouseInterstitialPerc", std::to_string(c.house)},
                                   {"UsingAppLovin", std::to_string(c.usingAppLovin)}}));
  // The client lives on this test's stack and is installed globally, so it must be taken out again
  // before the function returns.
  Http::SetClient(&client);
  // InstantDocument never looks at the address, so nothing connects to it.
  MonetisationSettings::documentUrl = "http://127.0.0.1:1/config.json";
  GameObject* houseAd = t.Object("House");
  auto* manager = t.Object("Ads")->AddComponent<AdsManager>();
  manager->houseInterstitialAd = houseAd;
  // A fixed seed makes the counts the same in every run, so a case cannot pass once and fail the
  // next time by chance.
  Random::SetSeed(20240601);

  for (int i = 0; i < kRequests; ++i) manager->ShowInterstitial();
  // The requests finish as coroutines over the following frames. The limit of five keeps a stuck
  // one from looping for ever, and the check below then reports it.
  for (int i = 0; i < 5 && t.world().RoutineCount() > 0; ++i) t.Frames(1);
  // The global client and address are reset before the assertion, since a failed ASSERT returns at
  // once and would leave later tests with a pointer to a destroyed client.
  Http::SetClient(nullptr);
  MonetisationSettings::documentUrl.clear();
  ASSERT_EQ(t.world().RoutineCount(), 0u);

  const auto share = [&](const char* line) {
    const auto lines = t.log().Messages(LogLevel::Info);
    return static_cast<double>(std::count(lines.begin(), lines.end(), line)) / kRequests;
  };
  // A draw of 0 to 99 wins when it is at most the percentage, which is one more value than the
  // percentage itself: 59 gives 0.60. The limits cover a negative value, which gives 0, and 100,
  // which would give 1.01.
  const double shown = std::min(1.0, std::max(0.0, (c.total + 1) / 100.0));
  const double houseGivenShown = std::min(1.0, std::max(0.0, (c.house + 1) / 100.0));
  // The house draw counts only among requests that passed the first one, so the chances multiply.
  // For 59 and 29 the house ad gets 0.60 * 0.30 = 0.18, and 0.60 * 0.70 = 0.42 is left for the
  // network.
  const double other = shown * (1 - houseGivenShown);
  EXPECT_NEAR(share("House Ad"), shown * houseGivenShown, kTolerance);
  EXPECT_NEAR(share("AppLovin Ad"), c.usingAppLovin ? other : 0.0, kTolerance);
  EXPECT_NEAR(share("Brindle Ad"), c.usingAppLovin ? 0.0 : other, kTolerance);
  const auto lines = t.log().Messages(LogLevel::Info);
  // Matches on the start of the line because the numbers after it differ. Requests that showed no
  // ad must be among the 4000 too, or the shares would be measured against the wrong total.
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("radomTotal: ", 0) == 0; }),
      kRequests)
      << "every request drew";
}

INSTANTIATE_TEST_SUITE_P(Mixes, AdsManagerShareTest,
                         ::testing::Values(MixCase{"brindle_mix", 59, 29, 0}, MixCase{"applovin_mix", 24, 74, 1},
                                           MixCase{"rare_total", 4, 49, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
