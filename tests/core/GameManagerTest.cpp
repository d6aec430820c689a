// The game manager's start of the game scene, money and coins, the star level, the scheduled
// steps on game time, pause and the way back to the menu, the player's death, rating and the
// menu's reward weapon.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/WeaponSave.h"
#include "platform/Application.h"
#include "tests/core/GameManagerFixture.h"

namespace game_test {
namespace {

// Nothing is put in the store before Open(), so zero money, mission 0 and an empty hand are what
// absent keys give. Running to 1.5 s goes past the reward step at 1 s and the kept list at 1.1 s,
// so their writes would show up too.
TEST_F(GameSceneTest, AFirstLaunchStartsFromNothingAndWritesOnlyTheClearedVideoFlag) {
  // Starts from a rate other than 60, so the check below proves that opening the scene sets it.
  t.world().SetTargetFrameRate(30);
  Open();

  EXPECT_EQ(t.world().TargetFrameRate(), 60);
  EXPECT_EQ(gm().Money(), 0);
  EXPECT_EQ(gm().coins, 0);
  EXPECT_EQ(Text("MoneyText").text, "Money: 0$");
  EXPECT_EQ(gm().currentMission, 0);
  EXPECT_EQ(gm().Stars(), 0);
  EXPECT_EQ(t.world().Find("Star0")->GetComponent<UiImage>()->color, Color(0.2f, 0.2f, 0.2f, 1));
  RunUntil(1.5);
  // The whole write sequence is compared, so even a write that stores an unchanged value fails the
  // test.
  const std::vector<std::pair<std::string, int32_t>> expected = {{std::string(SaveKeys::VideoWatched), 0}};
  EXPECT_EQ(store.writes, expected) << "no reward, no kept list, nothing else to store";
  EXPECT_EQ(Drawn(), nullptr);
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 0u);
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
}

// The first game manager keeps the slot: a second one created while it lives is left out (it
// still sets the frame rate), and once the first is destroyed the next one created takes it.
TEST_F(GameSceneTest, TheFirstGameManagerKeepsTheSlotUntilItIsDestroyed) {
  Open();
  GameManager* first = GameManager::instance.Get();
  ASSERT_NE(first, nullptr);
  t.world().SetTargetFrameRate(30);
  // The rate was lowered to 30 again just before, so the 60 read below can only come from this
  // second component.
  GameManager* second = t.Object("SecondManager")->AddComponent<GameManager>();
  second->SetEnabled(false);  // left out: it never starts
  EXPECT_EQ(GameManager::instance.Get(), first);
  EXPECT_EQ(t.world().TargetFrameRate(), 60);

  // A frame runs between the destruction and the next AddComponent, so the third manager is
  // created once the first is gone.
  Destroy(&first->gameObject());
  t.Frames(1);
  GameManager* third = t.Object("ThirdManager")->AddComponent<GameManager>();
  // Disabled like the second: the slot is taken when the component is added, without waiting for
  // it to start.
  third->SetEnabled(false);
  EXPECT_EQ(GameManager::instance.Get(), third);
}

// The parameter is the number of spawn points in the scene.
class SpawnTest : public GameSceneTest, public ::testing::WithParamInterface<int> {};

TEST_P(SpawnTest, EveryStartPutsThePlayerExactlyOnOneOfTheSpawnPoints) {
  config.spawnPoints = GetParam();
  std::set<int> seen;
  Open();
  // The first start comes from Open(), the later ones from the reload at the end of each pass. If
  // three points were equally likely, 24 starts would miss a given one with a chance of (2/3)^24,
  // about 0.00006.
  for (int run = 0; run < 24; ++run) {
    // Looked up afresh in each pass, because a reload replaces both the manager and the player.
    const Transform& player = gm().player->transform();
    // Stays -1 when no point lies within 0.0001 of the player, so a start beside a point fails as
    // surely as one far away.
    int at = -1;
    for (int i = 0; i < config.spawnPoints; ++i)
      if (Vec3::Distance(player.GetPosition(), SpawnPosition(i)) < 1e-4f) at = i;
    ASSERT_GE(at, 0) << "run " << run << " is on no spawn point";
    EXPECT_NEAR(player.GetEulerAngles().y, SpawnYaw(at), 1e-3);
    seen.insert(at);
    gm().ReloadScene();
    t.Frames(2);  // the load at the end of the first, the start in the second
  }
  EXPECT_EQ(static_cast<int>(seen.size()), config.spawnPoints) << "each point comes up over 24 starts";
}

INSTANTIATE_TEST_SUITE_P(Points, SpawnTest, ::testing::Values(1, 3));

// One change to the balance: the stored values before the start, the signed amount, then the text
// and totals expected after it.
struct MoneyCase {
  const char* name;
  bool coins;  // AddCoins instead of AddMoney
  int money0, coins0, amount;
  const char* text;
  int money, coinsAfter;
  friend void PrintTo(const MoneyCase& c, std::ostream* os) { *os << c.name; }
};

class MoneyTest : public GameSceneTest, public ::testing::WithParamInterface<MoneyCase> {};

TEST_P(MoneyTest, EveryChangeShowsTheCashAndStoresMoneyAndCoinsTogether) {
  const MoneyCase c = GetParam();
  // Both values must be stored before Open(), since the start reads them; the first text check
  // confirms that it did.
  store.Set(SaveKeys::Money, c.money0);
  store.Set(SaveKeys::Coins, c.coins0);
  Open();
  EXPECT_EQ(Text("MoneyText").text, "Money: " + std::to_string(c.money0) + "$");
  // Drops the writes made during the start, so the comparison at the end sees only those of the
  // one change.
  store.writes.clear();

  if (c.coins)
    gm().AddCoins(c.amount);
  else
    gm().AddMoney(c.amount);

  EXPECT_EQ(Text("MoneyText").text, c.text);
  EXPECT_EQ(gm().Money(), c.money);
  EXPECT_EQ(gm().coins, c.coinsAfter);
  // Both keys are written on each change, money first, even if only one value moved: Purchase
  // stores 700 and then the unchanged 4 coins.
  const std::vector<std::pair<std::string, int32_t>> expected = {{std::string(SaveKeys::Money), c.money},
                                                                 {std::string(SaveKeys::Coins), c.coinsAfter}};
  EXPECT_EQ(store.writes, expected);
}

// Spending is a negative amount: 1000 - 300 leaves 700. Coin raises coins from 9 to 10 and leaves
// the cash text at 50.
INSTANTIATE_TEST_SUITE_P(Changes, MoneyTest,
                         ::testing::Values(MoneyCase{"Purchase", false, 1000, 4, -300, "Money: 700$", 700, 4},
                                           MoneyCase{"Pickup", false, 0, 0, 250, "Money: 250$", 250, 0},
                                           MoneyCase{"SpendAll", false, 300, 2, -300, "Money: 0$", 0, 2},
                                           MoneyCase{"Coin", true, 50, 9, 1, "Money: 50$", 50, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// The thresholds are given as list text for the scene. The scores are added one by one, and
// starScore is what remains towards the next star afterwards.
struct StarCase {
  const char* name;
  std::string scoreForStar;
  int starImages;
  std::vector<int> scores;
  int stars, starScore;
  friend void PrintTo(const StarCase& c, std::ostream* os) { *os << c.name; }
};

class StarTest : public GameSceneTest, public ::testing::WithParamInterface<StarCase> {};

TEST_P(StarTest, StarScoreRisesIntoStarsOneAtATimeAndStopsAtTheTop) {
  const StarCase c = GetParam();
  config.scoreForStar = c.scoreForStar;
  config.starImages = c.starImages;
  Open();
  // One call earns at most one star and the surplus is lost. With thresholds 3 and 5, adding 10
  // gives one star and resets the score to 0; the following 4 is still short of 5.
  for (int s : c.scores) gm().AddStarScore(s);

  EXPECT_EQ(gm().Stars(), c.stars);
  EXPECT_EQ(gm().starScore, c.starScore);
  // An icon must have the earned colour exactly when its index is below the star count. The loop
  // is bounded by the icons, so three stars with two icons expects both lit and looks for no
  // third.
  for (int k = 0; k < c.starImages; ++k)
    EXPECT_EQ(t.world().Find("Star" + std::to_string(k))->GetComponent<UiImage>()->color == Color(1, 0.8f, 0, 1), k < c.stars)
        << "icon " << k;
}

// In SecondStar, 3 meets the first threshold, then 1 + 4 meets the second. In
// TopLevelCountsNothing, the 100 and the 7 arrive after the last threshold and leave the score at
// 0. An empty threshold list also keeps it at 0.
INSTANTIATE_TEST_SUITE_P(
    Scores, StarTest,
    ::testing::Values(StarCase{"BelowTheFirst", "[3, 5]", 2, {1, 1}, 0, 2}, StarCase{"FirstStar", "[3, 5]", 2, {1, 1, 1}, 1, 0},
                      StarCase{"SecondStar", "[3, 5]", 2, {3, 1, 4}, 2, 0},
                      StarCase{"ExcessDropped", "[3, 5]", 2, {10, 4}, 1, 4},
                      StarCase{"TopLevelCountsNothing", "[3, 5]", 2, {3, 5, 100, 7}, 2, 0},
                      StarCase{"MoreStarsThanIcons", "[1, 1, 1]", 2, {1, 1, 1, 1}, 3, 0},
                      StarCase{"NoThresholds", "[]", 2, {5}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Describes at most one pause, placed by game time but measured in real time, because game time
// stands still during it.
struct PauseCase {
  const char* name;
  double pauseAt;  // game seconds after the start; negative: no pause
  double pauseFor;  // real seconds
  friend void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }
};

class ScheduledStepsTest : public GameSceneTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(ScheduledStepsTest, InitialisedAtHalfASecondRewardAtOneKeptListAtOnePointOneOfGameTime) {
  const PauseCase c = GetParam();
  // Both the reward and the kept weapons have to be stored before the scene opens. The free
  // SaveWeapons is called because there is no game manager yet.
  store.Set(SaveKeys::Reward, Item::Sniper);
  ::SaveWeapons({Item::Shotgun}, SaveKeys::Weapons);
  Open();
  std::vector<Equip> equips;
  RecordEquips(equips);

  double initializedGame = -1, initializedReal = -1;
  bool paused = false;
  while (SinceStart() < 1.5) {
    // The flag limits the run to one pause: game time is still past pauseAt after resuming, so the
    // condition alone would pause again on the next frame.
    if (!paused && c.pauseAt >= 0 && SinceStart() >= c.pauseAt) {
      paused = true;
      Time::SetTimeScale(0);
      t.Seconds(c.pauseFor);
      Time::SetTimeScale(1);
    }
    t.Frames(1);
    // Only the first frame that sees the flag set is recorded; the negative start value marks that
    // none has been seen yet.
    if (gm().initialized && initializedGame < 0) {
      initializedGame = SinceStart();
      initializedReal = t.world().RealtimeSinceStartup() - realStart;
    }
  }

  // A step can run only on a frame, so it may come up to one 60 Hz frame late but not early. The
  // small extra absorbs rounding.
  constexpr double frame = 1.0 / 60 + 1e-6;
  // A pause delays only the steps still ahead of it. Pausing at 0.7 for 2 s leaves initialising at
  // 0.5 real seconds but moves the reward from 1.0 to 3.0.
  const auto realShift = [&](double gameAt) { return c.pauseAt >= 0 && c.pauseAt < gameAt ? c.pauseFor : 0.0; };
  EXPECT_GE(initializedGame, 0.5 - 1e-6);
  EXPECT_LT(initializedGame, 0.5 + frame);
  EXPECT_NEAR(initializedReal, 0.5 + realShift(0.5), 2 * frame);
  // Must stop the test on a mismatch, since the loop below reads both entries by index.
  ASSERT_EQ(equips.size(), 2u);
  const std::pair<const char*, double> order[] = {{"Sniper", 1.0}, {"Shotgun", 1.1}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(equips[i].item, order[i].first);
    EXPECT_GE(equips[i].game, order[i].second - 1e-6);
    EXPECT_LT(equips[i].game, order[i].second + frame);
    EXPECT_NEAR(equips[i].real, order[i].second + realShift(order[i].second), 2 * frame);
  }
  // The reward is cleared by a single write of 0 and the kept count is back at 0, so neither is
  // handed out again at the next start.
  EXPECT_EQ(WritesOf(SaveKeys::Reward), std::vector<int32_t>{0});
  EXPECT_EQ(store.Get(SaveKeys::SavedWeapons), 0);
  EXPECT_TRUE(gm().weaponsList.empty()) << "neither the reward nor the kept list counts as gained in this run";
}

INSTANTIATE_TEST_SUITE_P(Pauses, ScheduledStepsTest,
                         ::testing::Values(PauseCase{"Running", -1, 0}, PauseCase{"PausedBeforeAll", 0.2, 3},
                                           PauseCase{"PausedBetweenInitialisedAndReward", 0.7, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Separates clearing the stored value from granting it, as an unusable value is cleared without
// giving an item.
struct RewardCase {
  const char* name;
  int32_t stored;
  int granted;  // item index, or -1 for none
  bool cleared;
  bool warned;
  friend void PrintTo(const RewardCase& c, std::ostream* os) { *os << c.name; }
};

class RewardTest : public GameSceneTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(RewardTest, TheStoredRewardIsEquippedOneSecondAfterTheStartWhenItIsAnInventoryIndex) {
  const RewardCase c = GetParam();
  // A case value of 0 leaves the key absent instead of storing a zero.
  if (c.stored != 0) store.Set(SaveKeys::Reward, c.stored);
  Open();
  // The two times bracket the reward at 1 s and end before the kept list at 1.1 s, so a weapon
  // drawn by then comes from the reward.
  RunUntil(0.98);
  EXPECT_EQ(Drawn(), nullptr);
  RunUntil(1.05);

  InventoryItem* drawn = Drawn();
  EXPECT_EQ(drawn ? drawn->index : -1, c.granted);
  EXPECT_EQ(WritesOf(SaveKeys::Reward), c.cleared ? std::vector<int32_t>{0} : std::vector<int32_t>{});
  const auto warnings = t.log().Messages(LogLevel::Warning);
  // Stops the test before warnings[0] is read from an empty list.
  ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << "the inventory is not asked for an item it lacks";
  if (c.warned) {
    EXPECT_NE(warnings[0].find("RewardPlayer"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(std::to_string(c.stored)), std::string::npos) << warnings[0];
  }
}

// Both 4 and -2 equip nothing, yet the key is reset to 0 and one warning names the value, so the
// same bad value does not warn again at the next start.
INSTANTIATE_TEST_SUITE_P(Stored, RewardTest,
                         ::testing::Values(RewardCase{"None", 0, -1, false, false},
                                           RewardCase{"Shotgun", Item::Shotgun, Item::Shotgun, true, false},
                                           RewardCase{"Rifle", Item::Rifle, Item::Rifle, true, false},
                                           RewardCase{"BeyondTheItems", 4, -1, true, true},
                                           RewardCase{"Negative", -2, -1, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameSceneTest, PauseFreezesTimeAndLeavingLoadsTheMenuOneSecondLaterWithTimeRunning) {
  Open();
  ASSERT_TRUE(gm().CallMethod("Pause"));
  EXPECT_TRUE(Shown("PauseMenu"));
  const double pausedAt = t.world().GameTime();
  // Exact equality holds below because frames at time scale 0 add nothing to game time.
  t.Frames(30);
  EXPECT_EQ(t.world().GameTime(), pausedAt);
  ASSERT_TRUE(gm().CallMethod("ResumeGame"));
  EXPECT_FALSE(Shown("PauseMenu"));
  EXPECT_EQ(Time::TimeScale(), 1);

  // Leaves from a paused game, where the scale is 0 at the call and has to be 1 again right after
  // it.
  gm().CallMethod("Pause");
  ASSERT_TRUE(gm().CallMethod("GoToMainMenu"));
  EXPECT_EQ(Time::TimeScale(), 1);
  EXPECT_TRUE(Shown("PauseLoadingPanel"));
  EXPECT_FALSE(Shown("PauseMenu"));
  // The kept objects are already gone after one frame, while the game scene is still active.
  t.Frames(1);
  for (std::string_view kept : {KitObjectNames::GameController, KitObjectNames::Player, KitObjectNames::Inventory})
    EXPECT_EQ(CountNamed(kept), 0) << kept;

  // Restarts the clock that RunUntil measures from, so the 0.95 and 1.0 below count from leaving
  // the game rather than from opening the scene.
  MarkStart();
  RunUntil(0.95);
  EXPECT_EQ(t.world().ActiveSceneIndex(), 1);
  RunUntil(1.0);
  t.Frames(1);
  EXPECT_EQ(t.world().ActiveSceneIndex(), 0);
  // Checks the scale captured when the menu loaded; reading the current one would not show what
  // the load itself saw.
  EXPECT_EQ(timeScaleAtMenuLoad, 1.0f);
  EXPECT_NE(t.world().Find("MenuRoot"), nullptr);
  for (std::string_view kept : {KitObjectNames::GameController, KitObjectNames::Player, KitObjectNames::Inventory})
    EXPECT_EQ(CountNamed(kept), 0) << kept << " must not survive into the menu";
}

TEST_F(GameSceneTest, RatingOpensTheStoreDeepLinkOfThisApplicationAndMarksRated) {
  Open();
  // Counting first makes the test independent of links opened earlier, and the exact increase by
  // one ensures that back() is the new link.
  const size_t before = t.app().OpenedLinks().size();
  ASSERT_TRUE(gm().CallMethod("RateUs"));
  ASSERT_EQ(t.app().OpenedLinks().size(), before + 1);
  EXPECT_EQ(t.app().OpenedLinks().back(), "market://details?id=" + Application::Identifier());
  EXPECT_EQ(store.Get(SaveKeys::Rated), 1);
}

// The parameter says whether a weapon was picked up in this run, which decides between the offer
// and the reload.
class DeathTest : public GameSceneTest, public ::testing::WithParamInterface<bool> {
 protected:
  /// Starts the scene, plays two seconds and, when asked, picks up a rifle.
  void PlayUntilDeath() {
    // Two seconds take the run past the start-up steps at 0.5, 1 and 1.1 s. Death therefore
    // happens at 2 s, and its four-second wait ends at 6 s.
    Open();
    RunUntil(2);
    if (GetParam()) {
      gm().weaponsList.push_back(Item::Rifle);
      gm().WeaponPicked(true);
    }
    // These references turn false once their objects are destroyed, which is how the tests tell a
    // surviving scene from a reloaded one.
    first = GameManager::instance;
    firstPlayer = gm().player;
  }
  size_t GameOverPlays() {
    size_t n = 0;
    for (const auto& p : t.audio().Plays()) n += p.clipName == "gameOver";
    return n;
  }
  std::string PickedLog() const { return std::string("weapon picked: ") + (GetParam() ? "True" : "False"); }

  Ref<GameManager> first;
  Ref<GameObject> firstPlayer;
};

TEST_P(DeathTest, TheDeathScreenShowsAtOnceAndFourSecondsLaterTheOfferOrAReload) {
  PlayUntilDeath();
  gm().PlayerDied();

  EXPECT_TRUE(gm().wastedPanel->ActiveSelf());
  EXPECT_TRUE(t.log().Contains(LogLevel::Info, PickedLog()));
  EXPECT_EQ(GameOverPlays(), 1u);
  // Guards the back() call in the next check.
  ASSERT_FALSE(t.audio().Sounding().empty());
  EXPECT_EQ(t.audio().Sounding().back()->clipName, "gameOver");
  for (const auto& p : t.audio().Plays())
    if (p.clipName == "track") {
      EXPECT_EQ(p.end, AudioEnd::Stopped) << "the music stops";
    }
  t.Frames(1);
  EXPECT_EQ(CountNamed(KitObjectNames::GameController), 0);

  // 3.95 s after the death, just before the wait ends.
  RunUntil(5.95);
  EXPECT_TRUE(first) << "nothing happens before 4 s";
  EXPECT_FALSE(Shown("Rewarded Weapon"));
  RunUntil(6.0);
  // Two frames, as for any reload: one to load the scene and one to start it.
  t.Frames(2);
  if (GetParam()) {
    EXPECT_TRUE(first) << "the offer keeps the scene";
    EXPECT_TRUE(Shown("Rewarded Weapon"));
    EXPECT_EQ(Time::TimeScale(), 1);
  } else {
    EXPECT_FALSE(first) << "the game scene was loaded afresh";
    ASSERT_TRUE(GameManager::instance);
    EXPECT_FALSE(firstPlayer);
    // Kept across loads unless destroyed: exactly the fresh ones are left.
    for (std::string_view kept : {KitObjectNames::GameController, KitObjectNames::Player, KitObjectNames::Inventory})
      EXPECT_EQ(CountNamed(kept), 1) << kept;
    // gm() now returns the new manager, whose player must be the one live character and not a
    // leftover from the old scene.
    EXPECT_EQ(gm().player.Get(), &PlayerCharacter::Instance()->gameObject());
  }
}

TEST_P(DeathTest, RepeatedReportsOfOneDeathActOnlyOnTheFirst) {
  PlayUntilDeath();
  gm().PlayerDied();
  // Taken after the first report, so it already includes that death's own scheduled call; a later
  // report that scheduled another would raise it.
  const size_t pending = t.world().PendingCallCount();
  gm().PlayerDied();
  // The third report comes a second later, still within the wait, so ignoring repeats only in the
  // same frame would not be enough.
  RunUntil(3);
  gm().PlayerDied();

  EXPECT_EQ(t.world().PendingCallCount(), pending) << "no second offer or reload is scheduled";
  EXPECT_EQ(GameOverPlays(), 1u);
  size_t logged = 0;
  for (const auto& m : t.log().Messages(LogLevel::Info)) logged += m == PickedLog();
  EXPECT_EQ(logged, 1u);
  RunUntil(6.0);
  t.Frames(2);
  // The outcome at 6 s is the same as for a single report: the scene survives with a weapon and is
  // replaced without one.
  EXPECT_EQ(static_cast<bool>(first), GetParam());
}

INSTANTIATE_TEST_SUITE_P(WeaponPicked, DeathTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("WithWeapon") : std::string("WithoutWeapon"); });

}  // namespace
}  // namespace game_test
