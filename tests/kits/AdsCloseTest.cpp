// Closing the ad on screen as a player does: a rewarded video closed before its end reports
// Skipped; an interstitial cannot be closed in its first seconds, then closes with its result.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kits/ads/AdsSystem.h"
#include "platform/ads/Advertisement.h"
#include "tests/support/TestWorld.h"

namespace {

TEST(AdsClose, ClosingEarlyReportsWhatTheNetworkWould) {
  struct Case {
    const char* placement;
    double durationSeconds;
    int framesBeforeClose;  // at 60 frames a second
    bool closes;
    ShowResult result;
  } cases[] = {
      {"rewardedVideo", 15, 60, true, ShowResult::Skipped},
      {"rewardedVideo", 1, 59, true, ShowResult::Skipped},
      {"defaultPlacement", 10, 60, false, ShowResult::Finished},  // too early: keeps playing
      {"defaultPlacement", 10, 200, true, ShowResult::Finished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.placement) + " after " + std::to_string(c.framesBeforeClose) + " frames");
    TestWorld t;
    AdsSettings settings;
    settings.placements = {{c.placement, {true, ShowResult::Finished, c.durationSeconds}}};
    AdsSystem ads(t.world(), settings);
    std::vector<ShowResult> got;
    Advertisement::Show(c.placement, {[&](ShowResult r) { got.push_back(r); }});
    t.Frames(c.framesBeforeClose);
    EXPECT_EQ(ads.Close(), c.closes);
    t.Frames(1);
    if (!c.closes) {
      EXPECT_TRUE(got.empty());
      EXPECT_TRUE(ads.OnScreen());
      continue;
    }
    EXPECT_EQ(got, std::vector<ShowResult>{c.result});
    EXPECT_FALSE(ads.OnScreen());
    EXPECT_FALSE(ads.Close()) << "nothing left to close";
  }
}

}  // namespace
