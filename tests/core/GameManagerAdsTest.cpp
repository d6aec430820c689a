// The menu's reward handed over to the game scene across real scene loads, and the
// interstitial request of every start of the game scene, counted as downloads of the remote
// document by the ads manager: one rewarded video suppresses exactly one request.

#include <gtest/gtest.h>

#include "runtime/net/HttpSystem.h"
#include "tests/core/GameManagerFixture.h"
#include "tests/monetisation/MonetisationFixture.h"
#include "tests/support/LoopbackHttp.h"

namespace game_test {
namespace {

using monetisation_test::LoopbackServer;

class GameManagerAdsTest : public GameSceneTest {
 protected:
  GameManagerAdsTest() {
    server.Put("/config.json", R"({"TotalInterstitialPerc": "0", "HouseInterstitialPerc": "0", "UsingAppLovin": "0",
                                   "RewardedAppLovin": "0"})");
    Http::SetClient(&http);
    MonetisationSettings::documentUrl = server.Url("/config.json");
  }
  ~GameManagerAdsTest() override { MonetisationSettings::documentUrl.clear(); }

  /// Runs frames until no routine (downloads included) is left for two frames in a row.
  void Settle() { SettleRoutines(t); }
  int Requests() const { return server.Hits("/config.json"); }
  /// Runs the frame that loads a requested scene and the frame in which it starts.
  void UntilStarted() {
    t.Frames(2);
    MarkStart();
  }

  LoopbackServer server;
  HttpSystem http{monetisation_test::LoopbackHttpSettings()};
};

TEST_F(GameManagerAdsTest, AMenuRewardIsEquippedOneSecondIntoTheGameWhichSkipsOneInterstitial) {
  t.world().LoadSceneNow(0);
  t.Frames(1);
  // As the menu does when its reward video finishes, before it loads the game scene.
  Prefs::SetInt(SaveKeys::Reward, Item::Rifle);
  Prefs::SetInt(SaveKeys::VideoWatched, 1);
  t.world().LoadScene(1);
  UntilStarted();
  ASSERT_EQ(t.world().ActiveSceneIndex(), 1);
  EXPECT_EQ(store.Get(SaveKeys::VideoWatched, -1), 0);

  RunUntil(0.98);
  EXPECT_EQ(Drawn(), nullptr);
  RunUntil(1.02);
  ASSERT_NE(Drawn(), nullptr);
  EXPECT_EQ(Drawn(), &ItemAt(Item::Rifle));
  EXPECT_EQ(store.Get(SaveKeys::Reward, -1), 0);
  Settle();
  EXPECT_EQ(Requests(), 0) << "the start right after a watched video requests no interstitial";

  gm().ReloadScene();
  UntilStarted();
  Settle();
  EXPECT_EQ(Requests(), 1) << "the next start requests one again";
  RunUntil(1.2);
  EXPECT_EQ(Drawn(), nullptr) << "the reward was granted once";

  gm().ShowAd();
  Settle();
  EXPECT_EQ(Requests(), 2) << "as after a story mission's success";
}

}  // namespace
}  // namespace game_test
