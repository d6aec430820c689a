// The keep-weapons offer after a death with a weapon picked up: the rewarded video's outcomes,
// declining, the stored list carried over a real reload of the game scene and re-equipped
// 1.1 s after its start, and a result that arrives after the scene is gone.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/core/GameManagerFixture.h"

namespace game_test {
namespace {

struct KeepCase {
  const char* name;
  const char* button;
  bool ready;
  ShowResult result;
  bool reloads, kept;
  friend void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }
};

class WeaponKeepingFixture : public GameSceneTest {
 protected:
  /// Plays until the offer is on screen after a death with a rifle and a shotgun gained.
  void DieWithWeapons() {
    Open();
    RunUntil(1.5);
    gm().weaponsList = {Item::Rifle, Item::Shotgun};
    gm().WeaponPicked(true);
    gm().PlayerDied();
    RunUntil(5.6);
    ASSERT_TRUE(Shown("Rewarded Weapon"));
    store.writes.clear();
  }
  /// Runs frames until a fresh game scene has started; false if none came.
  bool UntilReloaded(const Ref<GameManager>& old) {
    for (int i = 0; i < 600; ++i) {
      t.Frames(1);
      if (!old && GameManager::instance) {
        t.Frames(1);
        MarkStart();
        return true;
      }
    }
    return false;
  }
};

class WeaponKeepingTest : public WeaponKeepingFixture, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(WeaponKeepingTest, TheOfferEndsInAReloadThatRestoresTheListOnlyAfterAFinishedVideo) {
  const KeepCase c = GetParam();
  DieWithWeapons();
  t.ads().Settings().placements[std::string(RewardedPlacementId)] = {c.ready, c.result, 1.0};
  const Ref<GameManager> first = GameManager::instance;
  ASSERT_TRUE(gm().CallMethod(c.button));

  if (!c.reloads) {
    t.Seconds(3);
    EXPECT_TRUE(first) << "no reload";
    EXPECT_TRUE(Shown("Rewarded Weapon")) << "the offer stays; the player can still decline";
    EXPECT_TRUE(t.ads().Shows().empty());
    EXPECT_TRUE(store.writes.empty());
    return;
  }
  ASSERT_TRUE(UntilReloaded(first));
  EXPECT_TRUE(gm().weaponsList.empty());
  EXPECT_FALSE(gm().weaponPicked);
  std::vector<Equip> equips;
  RecordEquips(equips);
  RunUntil(1.05);
  EXPECT_TRUE(equips.empty());
  RunUntil(1.15);

  std::vector<std::string> equipped;
  for (const Equip& e : equips) equipped.push_back(e.item);
  EXPECT_EQ(equipped, c.kept ? (std::vector<std::string>{"Rifle", "Shotgun"}) : std::vector<std::string>{});
  EXPECT_EQ(ItemAt(Item::Rifle).inEquipArea, c.kept);
  EXPECT_EQ(ItemAt(Item::Shotgun).inEquipArea, c.kept);
  EXPECT_EQ(store.Get(SaveKeys::SavedWeapons), 0);
  EXPECT_EQ(WritesOf(SaveKeys::SavedWeapons), c.kept ? (std::vector<int32_t>{1, 0}) : std::vector<int32_t>{});
  EXPECT_EQ(WritesOf(SaveKeys::VideoWatched), c.kept ? (std::vector<int32_t>{1, 0}) : std::vector<int32_t>{0})
      << "a finished video suppresses the fresh scene's interstitial";
  if (c.kept) {
    EXPECT_EQ(store.Get(SaveKeys::WeaponsTotalLength), 2);
    RunUntil(1.45);
    EXPECT_EQ(Icon(), SpriteNamed("shotgunIcon")) << "the icon follows the re-equipped weapon";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, WeaponKeepingTest,
    ::testing::Values(KeepCase{"Finished", "KeepWeaponsVideo", true, ShowResult::Finished, true, true},
                      KeepCase{"Skipped", "KeepWeaponsVideo", true, ShowResult::Skipped, true, false},
                      KeepCase{"Failed", "KeepWeaponsVideo", true, ShowResult::Failed, true, false},
                      KeepCase{"NotReady", "KeepWeaponsVideo", false, ShowResult::Finished, false, false},
                      KeepCase{"Declined", "DontKeepWeapons", true, ShowResult::Finished, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeaponKeepingFixture, AVideoResultAfterTheSceneIsGoneChangesNothing) {
  DieWithWeapons();
  const Ref<GameManager> first = GameManager::instance;
  gm().CallMethod("KeepWeaponsVideo");
  gm().CallMethod("DontKeepWeapons");  // while the video plays
  ASSERT_TRUE(UntilReloaded(first));
  const Ref<GameManager> second = GameManager::instance;
  t.Seconds(2);  // the video ends, finished, in the fresh scene

  ASSERT_EQ(t.ads().Shows().size(), 1u);
  EXPECT_EQ(t.ads().Shows()[0].result, ShowResult::Finished);
  EXPECT_TRUE(second) << "no second reload";
  EXPECT_TRUE(WritesOf(SaveKeys::SavedWeapons).empty());
  EXPECT_EQ(WritesOf(SaveKeys::VideoWatched), std::vector<int32_t>{0});
}

}  // namespace
}  // namespace game_test
