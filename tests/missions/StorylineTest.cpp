// The chain of story missions: what is saved and activated, the HUD lines, the success screen,
// the time taken in real time, reports before a start, the notification and the delayed
// switch-off of a finished mission's objects.

#include <gtest/gtest.h>

#include <string>

#include "core/SaveKeys.h"
#include "tests/missions/StoryFixture.h"

namespace {

// Drives the storyline through its own calls on a scene built from a short list of missions, then
// reads back the preferences, HUD texts, active flags, sound counts and time scale it leaves
// behind. Load has to come before any call to Story(), which dereferences the static instance.
// Reporting progress is what wins a mission; the win moves the chain on at once and stops game
// time, so tests that go on afterwards call PauseGame(false) first. Delays are then passed with
// game time, while the time taken is tested by advancing real time separately.
class StorylineTest : public StoryFixture {};

/// Wins the current mission by reporting its whole amount.
void Win(Storyline& story) {
  // The amount is copied before the loop because the last report moves currentMission on; read
  // inside the loop, it would become the next mission's amount. The count is only right from
  // progress 0, as earlier reports would make the surplus spill into the next mission.
  const int amount = story.missions.at(static_cast<size_t>(story.currentMission)).amount;
  for (int i = 0; i < amount; ++i) story.AddAndCheckMissionStatus();
}

TEST_F(StorylineTest, ThreeMissionsWonInTurnSaveOneTwoThenZeroAndTheFirstStartPointIsBack) {
  Load({{"Kill", 2, 100}, {"Collect", 1, 50}, {"Stunt", 1, 30}});
  EXPECT_TRUE(Named("Start0").ActiveSelf());
  EXPECT_FALSE(Named("Start1").ActiveSelf());

  // The index expected after each win, (round + 1) % 3: winning mission 0 stores 1, winning 1
  // stores 2, and winning the last one wraps to 0.
  const int saved[] = {1, 2, 0};
  int money = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const StoryMission& m = Story().missions[static_cast<size_t>(round)];
    // The awards add up over the rounds to 100, 150 and 180, while the reward text shows just the
    // award of the mission that was won.
    money += m.award;
    Story().StartTheMission();
    Win(Story());
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::CurrentStoryMission, -1), saved[round]);
    EXPECT_EQ(Story().currentMission, saved[round]);
    EXPECT_TRUE(Named("Start" + std::to_string(saved[round])).ActiveSelf());
    EXPECT_EQ(Story().progress, 0);
    EXPECT_FALSE(Story().missionStarted);
    EXPECT_EQ(Text("Hud/Success/Reward").text, std::to_string(m.award) + "$");
    EXPECT_EQ(Manager().money, money);
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::Money, -1), money);
    Story().PauseGame(false);
  }
  EXPECT_TRUE(Named("Start0").ActiveSelf());
}

struct GoalCase {
  const char* type;
  int amount;
  const char* goal;
};

class StoryGoalTest : public StoryFixture, public ::testing::WithParamInterface<GoalCase> {};

TEST_P(StoryGoalTest, TheGoalLineNamesTheTypeAndAmount) {
  const GoalCase& c = GetParam();
  Load({{c.type, c.amount, 10}});
  Story().StartTheMission();
  EXPECT_EQ(Story().missionText, c.goal);
  EXPECT_EQ(Title().text, "Mission:");
  EXPECT_EQ(Line(0).text, c.goal);
  EXPECT_EQ(Line(1).text, "     0/" + std::to_string(c.amount) + " done");
  // The scene gives this third line its text beforehand, so finding it unchanged shows that a
  // start writes the title and the first two lines only.
  EXPECT_EQ(Line(2).text, "untouched");
  EXPECT_EQ(Line(0).fontSize, 22);
  EXPECT_EQ(Title().fontSize, 18);
  for (UiText* line : {&Title(), &Line(0), &Line(1)}) EXPECT_EQ(line->color, Color::White());
  EXPECT_TRUE(Story().missionStarted);
}

// Collect has a singular form, so it is tried at 1, 2 and 12; the Stunt goal carries no number,
// even with an amount of 3.
INSTANTIATE_TEST_SUITE_P(Types, StoryGoalTest,
                         ::testing::Values(GoalCase{"Kill", 5, "    Defeat 5 enemies"},
                                           GoalCase{"Collect", 1, "    Collect 1 gold bar"},
                                           GoalCase{"Collect", 2, "    Collect 2 gold bars"},
                                           GoalCase{"Collect", 12, "    Collect 12 gold bars"},
                                           GoalCase{"Explode", 1, "    Explode 1 objects"},
                                           GoalCase{"Stunt", 3, "    Collect the stunt trophy"}),
                         [](const auto& info) { return info.param.type + std::to_string(info.param.amount); });

TEST_F(StorylineTest, ProgressLineCountsAndTheLastReportShowsTheSuccessScreen) {
  Load({{"Kill", 5, 250}, {"Explode", 2, 75}});
  Story().StartTheMission();
  // Set to 1 beforehand so that the 0 read at the end can only come from the win; the default of
  // -1 there would reveal a missing key.
  t.prefs().SetInt(SaveKeys::VideoWatched, 1);
  for (int i = 0; i < 3; ++i) Story().AddAndCheckMissionStatus();
  EXPECT_EQ(Line(1).text, "     3/5 done");
  EXPECT_EQ(Story().progressText, "     3/5 done");
  EXPECT_FALSE(Shown("MissionSuccess"));
  EXPECT_EQ(t.world().TimeScale(), 1.0f);

  // Three reports are already in, so these two make 5 of 5 and the second one completes the
  // mission.
  Story().AddAndCheckMissionStatus();
  Story().AddAndCheckMissionStatus();
  EXPECT_TRUE(Shown("MissionSuccess"));
  EXPECT_EQ(Text("Hud/Success/Reward").text, "250$");
  EXPECT_EQ(Manager().money, 250);
  // The legend is back over the next waiting mission.
  EXPECT_EQ(Title().text, "Green - Story Mission");
  EXPECT_EQ(Title().color, Color(0, 0.8f, 0, 1));
  EXPECT_EQ(Title().fontSize, 18);
  EXPECT_EQ(Line(0).text, "Purple - Shop, Upgrades");
  EXPECT_EQ(Line(0).color, Color(0.5f, 0, 0.5f, 1));
  EXPECT_EQ(Line(0).fontSize, 18);
  EXPECT_EQ(Line(1).text, "");
  // The game stands still behind the screen until its control resumes it.
  EXPECT_EQ(t.world().TimeScale(), 0.0f);
  // The interstitial request consumed the rewarded-video flag.
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::VideoWatched, -1), 0);
  Story().PauseGame(false);
  EXPECT_EQ(t.world().TimeScale(), 1.0f);
  Story().PauseGame(true);
  EXPECT_EQ(t.world().TimeScale(), 0.0f);
}

TEST_F(StorylineTest, TimeTakenIsRealTimeInMinutesAndTwoDigitSeconds) {
  Load({{"Kill", 1, 5}});
  const struct {
    double seconds;
    bool pausedMeanwhile;
    const char* shown;
  } cases[] = {
      {125, false, "2:05"}, {59, false, "0:59"}, {65.9, false, "1:05"}, {0.4, false, "0:00"},
      {600, false, "10:00"}, {3599.99, false, "59:59"}, {3600, false, "60:00"}, {61, true, "1:01"},
  };
  // With a single mission the chain wraps back to index 0 after each win, so every case plays the
  // same mission again. Seconds are cut off, not rounded (65.9 gives 1:05), and minutes run past
  // an hour (3600 gives 60:00).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    Story().StartTheMission();
    if (c.pausedMeanwhile) Story().PauseGame(true);  // real time runs on while paused
    t.Frames(1);
    // The frame just run has already used up part of the time, so it is subtracted to make the
    // total exactly the case's seconds.
    t.driver().AdvanceRealTime(c.seconds - t.driver().FrameTime());
    Story().AddAndCheckMissionStatus();
    EXPECT_EQ(Text("Hud/Success/Time").text, c.shown);
    Story().PauseGame(false);
  }
}

TEST_F(StorylineTest, ReportsBeforeAStartCountAndCompleteTheWaitingMission) {
  Load({{"Kill", 2, 40}, {"Kill", 1, 0}});
  Story().AddAndCheckMissionStatus();
  EXPECT_EQ(Story().progress, 1);
  EXPECT_EQ(Line(1).text, "     1/2 done");
  EXPECT_FALSE(Story().missionStarted);
  // The second report reaches 2 of 2, which pays the 40 and stores index 1 although
  // StartTheMission was never called.
  Story().AddAndCheckMissionStatus();
  EXPECT_TRUE(Shown("MissionSuccess"));
  EXPECT_EQ(Story().currentMission, 1);
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::CurrentStoryMission, -1), 1);
  EXPECT_EQ(Manager().money, 40);
}

TEST_F(StorylineTest, TheNotificationStandsStillWhileTheGameIsPaused) {
  Load({{"Collect", 3, 10}});
  UiText& note = Text("Hud/Notification");
  Story().StartTheMission();
  t.Frames(1);
  EXPECT_TRUE(Shown("MissionStartedNotification"));
  EXPECT_EQ(note.text, "Mision Started");
  EXPECT_EQ(Plays("whip"), 1);

  Story().PauseGame(true);
  // Ten seconds is longer than the whole notification sequence, so an unchanged text and sound
  // count mean that it waits on game time.
  t.Seconds(10);
  EXPECT_TRUE(Shown("MissionStartedNotification"));
  EXPECT_EQ(note.text, "Mision Started");
  EXPECT_EQ(Plays("whip"), 1);

  Story().PauseGame(false);
  // Counted from the start without the pause, the checks fall at about 2.1, 4.9 and 5.2 seconds:
  // the goal text and second sound have come by the first, and the switch-off lies between the
  // last two.
  t.Seconds(2.1);
  EXPECT_TRUE(Shown("MissionStartedNotification"));
  EXPECT_EQ(note.text, "    Collect 3 gold bars");
  EXPECT_EQ(Plays("whip"), 2);
  t.Seconds(2.8);
  EXPECT_TRUE(Shown("MissionStartedNotification"));
  t.Seconds(0.3);
  EXPECT_FALSE(Shown("MissionStartedNotification"));
  EXPECT_EQ(Plays("whip"), 2);
}

TEST_F(StorylineTest, AFinishedMissionsObjectsGoTenThousandSecondsAfterItsSuccess) {
  Load({{"Kill", 1, 0}, {"Kill", 1, 0}});
  GameObject& first = Named("Objects0");
  GameObject& second = Named("Objects1");

  Win(Story());
  Story().PauseGame(false);
  // The two steps bracket the delay: at 9990 the objects are still on, and 20 more reach 10010,
  // just past it.
  t.world().Step(9990);
  EXPECT_TRUE(first.ActiveSelf());
  t.world().Step(20);
  EXPECT_FALSE(first.ActiveSelf());
  EXPECT_TRUE(second.ActiveSelf());

  // Winning the last mission: the chain wraps to 0 and the last mission's objects go.
  Win(Story());
  Story().PauseGame(false);
  EXPECT_EQ(Story().currentMission, 0);
  t.world().Step(10010);
  EXPECT_FALSE(second.ActiveSelf());
}

TEST_F(StorylineTest, TheHudSwitchesOnlyTheCurrentMissionsObjects) {
  Load({{"Kill", 3, 0}, {"Kill", 3, 0}});
  Story().DisableTheObjects();
  EXPECT_FALSE(Named("Objects0").ActiveSelf());
  EXPECT_TRUE(Named("Objects1").ActiveSelf());
  // A second call must leave the objects off, which shows that the method sets the state and does
  // not toggle it.
  Story().DisableTheObjects();
  EXPECT_FALSE(Named("Objects0").ActiveSelf());
  Story().SpawnTheObjects();
  EXPECT_TRUE(Named("Objects0").ActiveSelf());
}

struct StoredCase {
  int stored;
  int current;
};

class StoryStoredIndexTest : public StoryFixture, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoryStoredIndexTest, TheStoredMissionIsTheCurrentOneAndOutsideTheListTheFirst) {
  // The index has to be stored before Load, because the storyline picks its current mission while
  // the scene starts.
  t.prefs().SetInt(SaveKeys::CurrentStoryMission, GetParam().stored);
  Load({{"Kill", 1, 0}, {"Kill", 1, 0}, {"Kill", 1, 0}});
  EXPECT_EQ(Story().currentMission, GetParam().current);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Named("Start" + std::to_string(i)).ActiveSelf(), i == GetParam().current) << i;
  EXPECT_EQ(Title().text, "Green - Story Mission");
}

// With three missions the valid indices are 0 to 2, so 3 is the first one past the end and -1 the
// first below it; both fall back to 0, as does 99.
INSTANTIATE_TEST_SUITE_P(Values, StoryStoredIndexTest,
                         ::testing::Values(StoredCase{2, 2}, StoredCase{1, 1}, StoredCase{3, 0}, StoredCase{99, 0},
                                           StoredCase{-1, 0}),
                         [](const auto& info) {
                           // Test names may not contain a minus sign, so -1 becomes Minus1.
                           const int v = info.param.stored;
                           return (v < 0 ? "Minus" : "Stored") + std::to_string(v < 0 ? -v : v);
                         });

}  // namespace
