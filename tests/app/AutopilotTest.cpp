// The autopilot's way-finding, and what it does in the shipped scenes: it picks the graphics
// level it is told and starts the game, walks to the first story mission and starts it, and
// gets into a car and drives it to the stunt trophy.

#include <gtest/gtest.h>

#include <string>

#include "app/autopilot/PilotGrid.h"
#include "core/SaveKeys.h"
#include "missions/Storyline.h"
#include "platform/Prefs.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/traffic/VehicleEntry.h"
#include "tests/app/SessionFixture.h"

namespace {

// ---- way-finding ------------------------------------------------------------------------

struct GridCase {
  const char* name;
  std::vector<GroundRect> obstacles;
  Vec3 from, to;
  Travel travel;
  bool reachable;
  friend void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }
};

const GroundRect kArea{0, 40, 0, 40};

const GridCase kGridCases[] = {
    {"OpenGround", {}, {3, 0, 3}, {37, 0, 35}, Travel::OnFoot, true},
    // A wall from the south edge to z = 30: the way leads round its north end.
    {"RoundAWall", {{18, 22, 0, 30}}, {5, 0, 5}, {35, 0, 5}, Travel::OnFoot, true},
    {"WalledIn", {{25, 26, 25, 35}, {34, 35, 25, 35}, {25, 35, 25, 26}, {25, 35, 34, 35}}, {5, 0, 5}, {30, 0, 30},
     Travel::OnFoot, false},
    // A gap of 2.8 m in a wall across the area: a person fits through, a car does not.
    {"WallAcross", {{0, 40, 19, 21}}, {5, 0, 5}, {5, 0, 35}, Travel::OnFoot, false},
    {"GapOnFoot", {{0, 19.6f, 19, 21}, {22.4f, 40, 19, 21}}, {5, 0, 5}, {5, 0, 35}, Travel::OnFoot, true},
    {"GapByCar", {{0, 19.6f, 19, 21}, {22.4f, 40, 19, 21}}, {5, 0, 5}, {5, 0, 35}, Travel::ByCar, false},
};

class AutopilotGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(AutopilotGridTest, FindsAClearWayOrNone) {
  const GridCase& c = GetParam();
  PilotGrid grid;
  grid.Build(kArea, c.obstacles, {});
  const std::vector<Vec3> path = grid.FindPath(c.from, c.to, c.travel);
  if (!c.reachable) {
    // No way: the path ends short of the goal (at the free cell nearest it) or is empty.
    EXPECT_TRUE(path.empty() || Vec3::Distance(path.back(), c.to) > PilotGrid::kCell) << "reached " << path.back().x;
    return;
  }
  ASSERT_FALSE(path.empty());
  EXPECT_LT(Vec3::Distance(path.back(), c.to), 0.01f);
  Vec3 at = c.from;
  for (const Vec3& p : path) {
    EXPECT_TRUE(grid.Clear(at, p, c.travel)) << "blocked leg to (" << p.x << ", " << p.z << ")";
    at = p;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AutopilotGridTest, ::testing::ValuesIn(kGridCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AutopilotGridTest, WalksOnPavementAndDrivesOnTheStreet) {
  // A street band across the middle (outside the one block), with pavement on both sides.
  PilotGrid grid;
  grid.Build(kArea, {}, {{0, 40, 0, 16}, {0, 40, 24, 40}});
  const Vec3 from{2, 0, 20}, to{38, 0, 20};
  // The share of the way's length that runs on the street (sampled every 10 cm).
  auto streetShare = [&](const std::vector<Vec3>& path) {
    int on = 0, all = 0;
    Vec3 at = from;
    for (const Vec3& p : path) {
      const int steps = std::max(1, static_cast<int>(Vec3::Distance(at, p) * 10));
      for (int k = 1; k <= steps; ++k, ++all)
        on += grid.OnStreet(Vec3::Lerp(at, p, static_cast<float>(k) / static_cast<float>(steps))) ? 1 : 0;
      at = p;
    }
    return all ? static_cast<float>(on) / static_cast<float>(all) : 0.0f;
  };
  EXPECT_GT(streetShare(grid.FindPath(from, to, Travel::ByCar)), 0.9f);
  // On foot the same way would cost more than the detour along the pavement.
  EXPECT_LT(streetShare(grid.FindPath(from, to, Travel::OnFoot)), 0.5f);
}

// ---- in the shipped scenes -----------------------------------------------------------------

class AutopilotMenuTest : public ::testing::TestWithParam<int> {};

TEST_P(AutopilotMenuTest, PicksTheGraphicsLevelItIsGivenAndStartsTheGame) {
  const int level = GetParam();
  session_test::Session s(session_test::SessionSetup::Seeded(static_cast<uint64_t>(40 + level), level).Quiet());
  // The game scene itself is not needed here: a stand-in records that it was asked for.
  bool entered = false;
  s.world().RegisterScene(1, SceneBuilder([&](World&) { entered = true; }));
  s.Run(40);
  EXPECT_EQ(Prefs::GetInt(SaveKeys::Graphics, 10), level);
  EXPECT_TRUE(entered);
  EXPECT_EQ(s.log().Count(LogLevel::Error), 0u) << session_test::ErrorLines(s.log());
}

INSTANTIATE_TEST_SUITE_P(Levels, AutopilotMenuTest, ::testing::Values(0, 1, 2, 3));

TEST(AutopilotGameTest, WalksToTheFirstStoryMissionAndStartsIt) {
  session_test::Session s(session_test::SessionSetup::Seeded(5, 0).Quiet());
  bool started = false, menuNamed = false, storyNamed = false;
  s.Run(90, [&] {
    if (s.world().ActiveSceneIndex() == 0 && s.pilot()->CurrentGoal() == "the menu") menuNamed = true;
    if (!started && s.pilot()->CurrentGoal() == "story") storyNamed = true;
    if (const Storyline* story = Storyline::instance.Get(); story && (story->missionStarted || story->currentMission > 0))
      started = true;
  });
  EXPECT_TRUE(started) << "last activity: " << s.pilot()->Activity();
  // The goal it names is the one it pursues: the menu, then the story's start point.
  EXPECT_TRUE(menuNamed);
  EXPECT_TRUE(storyNamed) << "goal at the end: " << s.pilot()->CurrentGoal();
}

TEST(AutopilotGameTest, NamesTheDeathScreenWhileDead) {
  session_test::Session s(session_test::SessionSetup::Seeded(5, 0).Quiet());
  bool killed = false;
  std::string whileDead;
  s.Run(60, [&] {
    PlayerCharacter* pc = PlayerCharacter::Instance();
    PlayerHealth* health = pc ? pc->gameObject().GetComponent<PlayerHealth>() : nullptr;
    if (!health) return;
    if (!killed && s.world().GameTime() > 20) {
      health->TakeDamage(health->currentHealth + 1000);
      killed = true;
    }
    if (health->IsDead() && s.world().FrameCount() % 6 == 5) whileDead = s.pilot()->CurrentGoal();
  });
  ASSERT_TRUE(killed);
  EXPECT_EQ(whileDead, "death");
}

TEST(AutopilotGameTest, DrivesACarToTheStuntTrophy) {
  constexpr int kStunt = 3;  // the shipped story's stunt mission
  session_test::Session s(session_test::SessionSetup::Seeded(9, 0).Quiet());
  // Stored before the menu's first frame, as an earlier play would have left them.
  Prefs::SetInt(SaveKeys::CurrentStoryMission, kStunt);
  Prefs::SetInt(SaveKeys::Graphics, 0);
  bool drove = false, won = false;
  std::string goalWhileDriving;
  // Moving traffic near the player slows the drive: room for the way round it.
  s.Run(320, [&] {
    if (PlayerCharacter* pc = PlayerCharacter::Instance())
      if (auto* entry = pc->gameObject().GetComponent<VehicleEntryControl>(); entry && entry->IsDriving()) {
        drove = true;
        if (goalWhileDriving.empty()) goalWhileDriving = s.pilot()->CurrentGoal();
      }
    if (const Storyline* story = Storyline::instance.Get(); story && story->currentMission == kStunt + 1) won = true;
  });
  EXPECT_TRUE(drove) << "last activity: " << s.pilot()->Activity();
  EXPECT_TRUE(won) << "last activity: " << s.pilot()->Activity();
  EXPECT_EQ(goalWhileDriving, "story");
}

}  // namespace
