// Side missions: the progress lines in their fixed order, completion tested only when a
// mission is shown, chains of missions met by the run's totals, the end of the sequence and
// stored indices outside the list, and the first display when the game scene starts.

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "tests/core/GameManagerFixture.h"

namespace game_test {
namespace {

/// The counters in MissionProgress's declaration order.
using Counters = std::array<int, 7>;

// Tests set config.missions before Open(), change the totals with Count() and call SetMission() to
// evaluate and redraw. Lines() then reads the whole display for comparison with Expect().
class SideMissionTest : public GameSceneTest {
 protected:
  // One line for each kind of target, so a mission that sets all seven fits.
  SideMissionTest() { config.missionLines = 7; }
  MissionProgress& Progress() { return *MissionProgress::instance; }
  // Overwrites the totals instead of adding to them, and does not refresh the display.
  void Count(const Counters& c) {
    MissionProgress& p = Progress();
    p.policeKilled = c[0];
    p.swatKilled = c[1];
    p.mafiaMembersKilled = c[2];
    p.policeCarsExploded = c[3];
    p.ambulanceExploded = c[4];
    p.carsExploded = c[5];
    p.coinsCollected = c[6];
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < config.missionLines; ++i) lines.push_back(Text("MissionLine" + std::to_string(i)).text);
    return lines;
  }
  /// `shown` followed by the untouched lines.
  std::vector<std::string> Expect(std::vector<std::string> shown) {
    // "old" is the text a line holds until something is written to it, so padding with it also
    // checks that no extra line was touched.
    shown.resize(static_cast<size_t>(config.missionLines), "old");
    return shown;
  }
};

// The mission is a single JSON object, which the test wraps into a list of one.
struct LinesCase {
  const char* name;
  const char* mission;
  Counters counters;
  std::vector<std::string> lines;
  friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
};

class SideMissionLinesTest : public SideMissionTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(SideMissionLinesTest, EachSetTargetGetsALineInTheFixedOrderWithItsCounter) {
  const LinesCase c = GetParam();
  config.missions = std::string("[") + c.mission + "]";
  Open();
  Count(c.counters);
  // Opening the scene has already drawn the mission with zero counters; this second call is what
  // brings the new counts onto the lines.
  ASSERT_TRUE(gm().CallMethod("SetMission"));
  EXPECT_EQ(Lines(), Expect(c.lines));
  EXPECT_EQ(gm().currentMission, 0) << "no target is met";
}

// The display order differs from the counter order. In AllSeven the counters 1 to 7 appear as 5,
// 6, 7, 3, 4, 1, 2. The JSON keys, such as "policeToKilll", must keep exactly this spelling to be
// read.
INSTANTIATE_TEST_SUITE_P(
    Missions, SideMissionLinesTest,
    ::testing::Values(
        LinesCase{"PoliceAndCarsInDisplayOrder", R"({"policeToKilll": 5, "carsToExplode": 2})", {}, {"Cars Exploded: 0/2", "Police Killed: 0/5"}},
        LinesCase{"PoliceProgress", R"({"policeToKilll": 10})", {3, 0, 0, 0, 0, 0, 0}, {"Police Killed: 3/10"}},
        LinesCase{"SwatAloneInLineZero", R"({"swatToKill": 4})", {0, 1, 0, 0, 0, 0, 0}, {"Swat Killed: 1/4"}},
        LinesCase{"AllSeven",
                  R"({"policeToKilll": 10, "swatToKill": 20, "mafiaMembersTokill": 30, "policeCarsToExplode": 40,
                      "ambulanceToExplode": 50, "carsToExplode": 60, "coinsToCollect": 70})",
                  {1, 2, 3, 4, 5, 6, 7},
                  {"Ambulances Exploded: 5/50", "Cars Exploded: 6/60", "Coins Collected: 7/70", "Mafia Members Killed: 3/30",
                   "Police Cars Exploded: 4/40", "Police Killed: 1/10", "Swat Killed: 2/20"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every target holds the mission back on its own: with all others met, one short of the
// unmet target completes nothing and reaching it completes the mission (mafia kills,
// ambulances and police cars included, which no other mission here leaves last).
TEST_F(SideMissionTest, EachTargetAloneUnmetHoldsTheMissionBack) {
  // Mission k sets every target to 2 (k + 1), so each one starts unmet by the run's totals.
  std::string missions = "[";
  // Eight missions for seven targets: the index stays on the last mission once the sequence ends,
  // so the eighth is needed for it to reach 7.
  for (int k = 0; k < 8; ++k) {
    const int n = 2 * (k + 1);
    missions += fmt::format(R"({}{{"policeToKilll": {}, "swatToKill": {}, "mafiaMembersTokill": {}, "policeCarsToExplode": {},
                               "ambulanceToExplode": {}, "carsToExplode": {}, "coinsToCollect": {}}})",
                            k ? "," : "", n, n, n, n, n, n, n);
  }
  config.missions = missions + "]";
  Open();
  const char* const targets[] = {"police", "swat", "mafia", "police cars", "ambulances", "cars", "coins"};
  for (int unmet = 0; unmet < 7; ++unmet) {
    SCOPED_TRACE(targets[unmet]);
    // In the first pass every target is 2: the totals are all 2 except one at 1, which holds the
    // mission back. Raising that one to 2 completes it, and the next mission, which asks for 4 of
    // each, stops the chain.
    const int n = 2 * (unmet + 1);
    Counters c;
    c.fill(n);
    c[static_cast<size_t>(unmet)] = n - 1;
    Count(c);
    gm().SetMission();
    EXPECT_EQ(gm().currentMission, unmet) << "one short of the only unmet target";
    c[static_cast<size_t>(unmet)] = n;
    Count(c);
    gm().SetMission();
    EXPECT_EQ(gm().currentMission, unmet + 1);
  }
}

TEST_F(SideMissionTest, CountingAloneCompletesNothingTheNextDisplayDoesAndShorterLinesLeaveTheRest) {
  config.missions = R"([{"policeToKilll": 5, "carsToExplode": 2}, {"coinsToCollect": 2}])";
  Open();
  // Meets both targets of the first mission, yet the index, the store and the lines stay as they
  // were until SetMission() runs.
  Count({5, 0, 0, 0, 0, 2, 0});
  EXPECT_EQ(gm().currentMission, 0);
  EXPECT_TRUE(WritesOf(SaveKeys::Mission).empty());
  EXPECT_EQ(Lines(), Expect({"Cars Exploded: 0/2", "Police Killed: 0/5"}));

  gm().SetMission();
  EXPECT_EQ(gm().currentMission, 1);
  EXPECT_EQ(WritesOf(SaveKeys::Mission), std::vector<int32_t>{1});
  EXPECT_EQ(Lines(), Expect({"Coins Collected: 0/2", "Police Killed: 5/5"}));
}

TEST_F(SideMissionTest, MissionsAlreadyMetByTheRunsTotalsCompleteInOneChain) {
  config.missions = R"([{"policeToKilll": 1}, {"policeToKilll": 3}, {"carsToExplode": 1}, {"coinsToCollect": 1}])";
  Open();
  // Four police kills cover the targets of 1 and 3, so one call passes two missions and stops at
  // the cars. Each step is stored separately, as 1 and then 2.
  Count({4, 0, 0, 0, 0, 0, 0});
  gm().SetMission();

  EXPECT_EQ(gm().currentMission, 2);
  EXPECT_EQ(WritesOf(SaveKeys::Mission), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Lines(), Expect({"Cars Exploded: 0/1"}));
}

TEST_F(SideMissionTest, AfterTheLastMissionTheSequenceEndsAndTheIndexStaysInTheList) {
  config.missions = R"([{"coinsToCollect": 1}, {"swatToKill": 1}])";
  Open();
  // Meets both missions at once. The stored value ends at 2, the list's length, which marks the
  // sequence as finished, while currentMission stays at 1, the last valid index.
  Count({0, 1, 0, 0, 0, 0, 1});
  gm().SetMission();
  EXPECT_EQ(WritesOf(SaveKeys::Mission), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(gm().currentMission, 1);
  const std::vector<std::string> last = Lines();
  EXPECT_EQ(last, Expect({"Swat Killed: 1/1"}));

  // Higher totals would change the text to 9/1 if the finished mission were drawn again.
  Count({9, 9, 9, 9, 9, 9, 9});
  gm().SetMission();
  EXPECT_EQ(Lines(), last) << "nothing further is shown";
  EXPECT_EQ(WritesOf(SaveKeys::Mission).size(), 2u);
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 0u);

  // The reloaded scene reads the stored 2 and draws nothing, so all its lines still hold their
  // initial text.
  gm().ReloadScene();
  t.Frames(2);
  EXPECT_EQ(Lines(), Expect({})) << "the fresh scene shows no mission either";
  EXPECT_EQ(gm().currentMission, 1);
}

// A stored mission value and what the start makes of it: the index in use, the lines drawn, the
// values written back and the number of warnings.
struct StartCase {
  const char* name;
  const char* missions;
  int32_t stored;  // "Mission" before the start; -100: absent
  int currentMission;
  std::vector<std::string> lines;
  std::vector<int32_t> writes;
  size_t warnings;
  friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

class SideMissionStartTest : public SideMissionTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SideMissionStartTest, TheGameSceneShowsTheStoredMissionWhenItStarts) {
  const StartCase c = GetParam();
  config.missions = c.missions;
  // Absence needs a marker of its own, because -1 is itself tested as a stored value.
  if (c.stored != -100) store.Set(SaveKeys::Mission, c.stored);
  Open();
  EXPECT_EQ(gm().currentMission, c.currentMission);
  EXPECT_EQ(Lines(), Expect(c.lines));
  EXPECT_EQ(WritesOf(SaveKeys::Mission), c.writes);
  EXPECT_EQ(t.log().Count(LogLevel::Warning), c.warnings);
}

// Two missions make 0 and 1 the valid indices and 2 the finished state.
constexpr const char* kTwo = R"([{"policeToKilll": 2}, {"coinsToCollect": 3}])";

// A stored 2 means all done and is accepted silently. 7 and -1 also show no mission, but each logs
// a warning, and the stored value is not rewritten. A mission without targets is met at once, so
// the start stores 1 and draws the second mission.
INSTANTIATE_TEST_SUITE_P(
    Stored, SideMissionStartTest,
    ::testing::Values(StartCase{"FirstLaunch", kTwo, -100, 0, {"Police Killed: 0/2"}, {}, 0},
                      StartCase{"Second", kTwo, 1, 1, {"Coins Collected: 0/3"}, {}, 0},
                      StartCase{"AllDone", kTwo, 2, 1, {}, {}, 0},
                      StartCase{"BeyondTheList", kTwo, 7, 1, {}, {}, 1},
                      StartCase{"Negative", kTwo, -1, 1, {}, {}, 1},
                      StartCase{"NoMissions", "[]", -100, 0, {}, {}, 0},
                      StartCase{"AnEmptyMissionCompletesAtOnce", R"([{}, {"swatToKill": 2}])", -100, 1, {"Swat Killed: 0/2"}, {1}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SideMissionTest, TheFirstCounterComponentKeepsTheSlotUntilItIsDestroyed) {
  Open();
  MissionProgress* first = MissionProgress::instance.Get();
  ASSERT_NE(first, nullptr);
  // Adding another counter component while the first lives must not redirect the counts to the
  // newcomer.
  t.Object("SecondCounters")->AddComponent<MissionProgress>();
  EXPECT_EQ(MissionProgress::instance.Get(), first);
  Destroy(&first->gameObject());
  // Runs a frame so that the third component is added after the first is gone.
  t.Frames(1);
  auto* third = t.Object("ThirdCounters")->AddComponent<MissionProgress>();
  EXPECT_EQ(MissionProgress::instance.Get(), third) << "a destroyed holder frees the slot";
}

}  // namespace
}  // namespace game_test
