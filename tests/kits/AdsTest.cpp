// The simulated Brindle network: readiness, results after real time on the main thread,
// refused shows, the default placement and the seeded random mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kits/ads/AdsSystem.h"
#include "platform/ads/Advertisement.h"
#include "tests/support/TestWorld.h"

namespace {

// Runs the simulated ad network frame by frame and checks when results arrive, what is refused and
// what is recorded. The settings built here give each outcome its own placement, and most tests
// use them through a shared fixture. A show is requested through the static Advertisement calls,
// frames are advanced, and the result is then read from the callback and from the system's list of
// shows. Tests without a network, with the default settings or with random outcomes build their
// own world.
AdsSettings FixedSettings() {
  AdsSettings s;
  s.placements = {
      {"finishes", {true, ShowResult::Finished, 2.0}},
      {"skips", {true, ShowResult::Skipped, 2.0}},
      {"fails", {true, ShowResult::Failed, 2.0}},
      {"empty", {false, ShowResult::Finished, 2.0}},
      {std::string(Advertisement::DefaultPlacementId), {true, ShowResult::Finished, 1.0}},
  };
  return s;
}

/// Collects the results a callback receives, with the thread each arrived on.
struct Results {
  std::vector<ShowResult> got;
  std::vector<std::thread::id> threads;
  // The callback holds a pointer to this object, so the object must stay alive and in place until
  // its show has ended.
  ShowOptions Options() {
    return {[this](ShowResult r) {
      got.push_back(r);
      threads.push_back(std::this_thread::get_id());
    }};
  }
};

class AdsTest : public ::testing::Test {
 protected:
  TestWorld t;
  // Declared after the world it refers to, so it is built later and destroyed earlier.
  AdsSystem ads{t.world(), FixedSettings()};
};

TEST_F(AdsTest, ReadinessFollowsEachPlacementsSetting) {
  struct Case {
    const char* placement;
    bool ready;
  } cases[] = {{"finishes", true}, {"skips", true}, {"empty", false}, {"not configured", false}, {"", false}};
  // A placement without an entry, the empty name included, is not ready and is no error.
  for (const Case& c : cases) EXPECT_EQ(Advertisement::IsReady(c.placement), c.ready) << c.placement;

  ads.Settings().placements["empty"].ready = true;
  EXPECT_TRUE(Advertisement::IsReady("empty")) << "a changed setting counts at the next query";
}

struct ResultCase {
  const char* placement;
  ShowResult result;
  friend void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.placement; }
};

class AdsResultTest : public AdsTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(AdsResultTest, ResultArrivesOnceAfterTheDurationOnTheMainThread) {
  const auto [placement, expected] = GetParam();
  // Moves the clock away from zero, so a request time measured from the wrong start would show up
  // below.
  t.Frames(10);
  const double requestedAt = t.world().RealtimeSinceStartup();
  Results r;
  Advertisement::Show(placement, r.Options());
  EXPECT_TRUE(r.got.empty()) << "never inside Show";

  // After 119 frames, about 1.98 s, the ad must still be playing; the next frame completes the 2
  // s.
  t.Frames(119);  // 2 s at 60 fps is 120 frames
  EXPECT_TRUE(r.got.empty());
  ASSERT_TRUE(ads.OnScreen());
  EXPECT_EQ(ads.OnScreen()->placementId, placement);

  t.Frames(1);
  ASSERT_EQ(r.got, std::vector<ShowResult>{expected});
  EXPECT_EQ(r.threads[0], std::this_thread::get_id());
  EXPECT_FALSE(ads.OnScreen());
  // Far longer than the show itself, to catch a result that is delivered twice.
  t.Frames(200);
  EXPECT_EQ(r.got.size(), 1u);

  ASSERT_EQ(ads.Shows().size(), 1u);
  const AdShowRecord& rec = ads.Shows()[0];
  EXPECT_EQ(rec.placementId, placement);
  EXPECT_EQ(rec.result, expected);
  EXPECT_EQ(rec.refusal, ShowRefusal::None);
  EXPECT_DOUBLE_EQ(rec.requestedAt, requestedAt);
  // The end is noticed on a frame, so it may differ from the exact duration by up to one frame.
  EXPECT_NEAR(rec.endedAt - rec.requestedAt, 2.0, 1.0 / 60);
}

INSTANTIATE_TEST_SUITE_P(EachResult, AdsResultTest,
                         ::testing::Values(ResultCase{"finishes", ShowResult::Finished},
                                           ResultCase{"skips", ShowResult::Skipped},
                                           ResultCase{"fails", ShowResult::Failed}),
                         [](const auto& info) { return std::string(info.param.placement); });

TEST_F(AdsTest, DefaultPlacementShowIsOnScreenThenRecorded) {
  Advertisement::Show();
  t.Frames(30);
  auto onScreen = ads.OnScreen();
  ASSERT_TRUE(onScreen);
  EXPECT_EQ(onScreen->placementId, Advertisement::DefaultPlacementId);
  // The default placement lasts 1 s, and 30 frames at 60 a second leave half of it.
  EXPECT_NEAR(onScreen->secondsLeft, 0.5, 1e-4);

  t.Frames(30);
  EXPECT_FALSE(ads.OnScreen());
  ASSERT_EQ(ads.Shows().size(), 1u);
  EXPECT_EQ(ads.Shows()[0].placementId, Advertisement::DefaultPlacementId);
  EXPECT_EQ(ads.Shows()[0].result, ShowResult::Finished);
}

TEST_F(AdsTest, RefusedShowsFailNextFrameAndLeaveThePlayingAdAlone) {
  Results notReady, first, busy;
  Advertisement::Show("empty", notReady.Options());
  // The refused request before this one does not occupy the network, so this show can start in the
  // same frame.
  Advertisement::Show("skips", first.Options());
  t.Frames(1);
  EXPECT_EQ(notReady.got, std::vector<ShowResult>{ShowResult::Failed});
  // This placement is ready by its settings; it is refused only because another ad is playing.
  Advertisement::Show("finishes", busy.Options());
  t.Frames(1);
  EXPECT_EQ(busy.got, std::vector<ShowResult>{ShowResult::Failed});
  ASSERT_TRUE(ads.OnScreen());
  EXPECT_EQ(ads.OnScreen()->placementId, "skips");

  t.Seconds(2);
  EXPECT_EQ(first.got, std::vector<ShowResult>{ShowResult::Skipped});
  // Records follow the order in which the requests ended: both refusals come first, and the ad
  // requested second is listed last, after its 2 s.
  ASSERT_EQ(ads.Shows().size(), 3u);
  EXPECT_EQ(ads.Shows()[0].placementId, "empty");
  EXPECT_EQ(ads.Shows()[0].refusal, ShowRefusal::NotReady);
  EXPECT_EQ(ads.Shows()[1].placementId, "finishes");
  EXPECT_EQ(ads.Shows()[1].refusal, ShowRefusal::Busy);
  EXPECT_EQ(ads.Shows()[2].refusal, ShowRefusal::None);

  Results later;
  Advertisement::Show("finishes", later.Options());
  t.Seconds(2);
  EXPECT_EQ(later.got, std::vector<ShowResult>{ShowResult::Finished}) << "the network is free again";
}

TEST_F(AdsTest, PausedGameDoesNotStallAShow) {
  // Stops game time only. The ad runs on real time, so its result still arrives while game time
  // stays at 0.
  t.world().SetTimeScale(0);
  Results r;
  Advertisement::Show("finishes", r.Options());
  t.Seconds(2);
  EXPECT_EQ(r.got, std::vector<ShowResult>{ShowResult::Finished});
  EXPECT_EQ(t.world().GameTime(), 0.0);
}

TEST_F(AdsTest, CallbackMayStartTheNextShowAndAThrowingOneIsLogged) {
  Results second;
  Advertisement::Show("fails", {[&](ShowResult) {
                        // The finished ad must have left the screen before its callback runs, or
                        // this request would be refused as busy. The exception thrown next must
                        // not undo it.
                        Advertisement::Show("finishes", second.Options());
                        throw std::runtime_error("handler bug");
                      }});
  t.Seconds(2);
  ASSERT_TRUE(ads.OnScreen()) << "the show started by the callback plays instead of being refused";
  EXPECT_EQ(ads.OnScreen()->placementId, "finishes");
  EXPECT_EQ(t.log().Count(LogLevel::Error), 1u);
  t.Seconds(2);
  EXPECT_EQ(second.got, std::vector<ShowResult>{ShowResult::Finished});
}

TEST(AdsWithoutNetwork, NothingIsReadyAndShowsOnlyWarn) {
  // No ads system is created here, so the static calls have nothing to serve them: the request
  // logs one warning, the readiness query adds none, and the callback never runs.
  TestWorld t;
  Results r;
  EXPECT_FALSE(Advertisement::IsReady("rewardedVideo"));
  Advertisement::Show("rewardedVideo", r.Options());
  t.Frames(60);
  EXPECT_TRUE(r.got.empty());
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 1u);
}

TEST(AdsDefaults, GamePlacementsAreReadyAndFinish) {
  TestWorld t;
  AdsSystem ads(t.world());
  Results rewarded;
  EXPECT_TRUE(Advertisement::IsReady("rewardedVideo"));
  EXPECT_TRUE(Advertisement::IsReady(Advertisement::DefaultPlacementId));
  Advertisement::Show("rewardedVideo", rewarded.Options());
  // The wait is read from the settings, so the test still holds if the default duration changes.
  t.Seconds(ads.Settings().placements["rewardedVideo"].durationSeconds);
  EXPECT_EQ(rewarded.got, std::vector<ShowResult>{ShowResult::Finished});
}

// The random mode: outcomes of a run of instant shows.
struct RandomRun {
  int readyCount = 0;
  std::vector<ShowResult> results;
};

// Each of the given rounds asks for readiness once and shows the ad if there is one. With a
// duration of 0 the result arrives in the single frame that follows, so shows never overlap. All
// outcomes depend on the settings passed in, which makes two runs comparable.
RandomRun RunRandom(RandomAds random, int shows) {
  TestWorld t;
  AdsSettings s;
  s.placements = {{"p", {true, ShowResult::Finished, 0}}};
  s.random = random;
  AdsSystem ads(t.world(), s);
  RandomRun run;
  for (int i = 0; i < shows; ++i) {
    if (!Advertisement::IsReady("p")) {
      t.Frames(1);
      continue;
    }
    ++run.readyCount;
    Advertisement::Show("p", {[&](ShowResult r) { run.results.push_back(r); }});
    t.Frames(1);
  }
  return run;
}

TEST(AdsRandom, SameSeedSameOutcomesAndFrequenciesFollowTheProbabilities) {
  RandomAds r{.seed = 7, .readyProbability = 0.6, .finishedProbability = 0.5, .skippedProbability = 0.3};
  RandomRun a = RunRandom(r, 2000);
  RandomRun b = RunRandom(r, 2000);
  EXPECT_EQ(a.results, b.results);
  r.seed = 8;
  EXPECT_NE(RunRandom(r, 2000).results, a.results);

  // Each ad that was ready gave exactly one result.
  ASSERT_EQ(a.results.size(), static_cast<size_t>(a.readyCount));
  // At 0.6 about 1200 of the 2000 queries should be ready; the tolerance accepts 1100 to 1300.
  EXPECT_NEAR(a.readyCount / 2000.0, 0.6, 0.05);
  auto share = [&](ShowResult want) {
    return static_cast<double>(std::count(a.results.begin(), a.results.end(), want)) / a.results.size();
  };
  EXPECT_NEAR(share(ShowResult::Finished), 0.5, 0.05);
  EXPECT_NEAR(share(ShowResult::Skipped), 0.3, 0.05);
  // Failure has no setting of its own and takes the remainder: 1 - 0.5 - 0.3 = 0.2.
  EXPECT_NEAR(share(ShowResult::Failed), 0.2, 0.05);
}

TEST(AdsRandom, ALoadedAdStaysReadyUntilShown) {
  TestWorld t;
  AdsSettings s;
  s.placements = {{"p", {true, ShowResult::Finished, 0}}};
  s.random = RandomAds{.seed = 3, .readyProbability = 0.3};
  AdsSystem ads(t.world(), s);
  // Each query that finds no ad draws again, without a frame in between. The limit of 100 keeps
  // the loop finite.
  int asked = 1;
  while (!Advertisement::IsReady("p") && asked < 100) ++asked;
  ASSERT_LT(asked, 100);
  // If every query drew afresh, twenty in a row at 0.3 would practically never all succeed, so
  // this shows that the loaded ad is kept.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Advertisement::IsReady("p"));
  // Random mode does not make a placement ready that has no entry in the settings.
  EXPECT_FALSE(Advertisement::IsReady("unknown"));
}

}  // namespace
