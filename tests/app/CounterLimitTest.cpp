// A store may hold any 32-bit value: in the shipped game scene every counter the game adds to
// stops at the largest int instead of wrapping (which the sanitizer build stops at), both in
// the store and on screen, and the report's numbering does not wrap either.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "app/SessionReport.h"
#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "platform/Prefs.h"
#include "platform/ui/UiText.h"
#include "tests/app/SessionFixture.h"
#include "traversal/SushiChallenge.h"
#include "traversal/SwingBubbleManager.h"

namespace {

constexpr int kMax = std::numeric_limits<int>::max();

struct CounterCase {
  const char* key;
  std::function<void()> add;          // what the game does when one is earned
  const char* textObject;             // the HUD text that shows it
  std::string shown;                  // what it shows afterwards
  std::vector<const char*> alsoAtMax;  // other keys stored at the limit first
  int stored = kMax;                   // the key's value afterwards
};

TEST(CounterLimitTest, CountersAtTheLargestIntStayThereInTheShippedGameScene) {
  const std::vector<CounterCase> cases = {
      {SaveKeys::Money.data(), [] { GameManager::instance->AddMoney(500); }, "HUD/MoneyText", "Money: 2147483647$", {}},
      {SaveKeys::Coins.data(), [] { GameManager::instance->AddCoins(1); }, nullptr, "", {}},
      {SaveKeys::Bubbles.data(), [] { SwingBubbleManager::instance->AddBubble(); }, "HUD/BubbleText",
       "Swing Bubbles: 2147483647", {}},
      // A progress at the limit completes a challenge; the completed count is at the limit too.
      {SaveKeys::SushiCompletedChallenges.data(), [] { SushiChallenge::instance->SushiCollected(); },
       "HUD/SushiChallengesText", "Sushi Challenges: 2147483647", {SaveKeys::SushiCurrentProgress.data()}},
      // Alone, it completes one challenge and counts on from zero.
      {SaveKeys::SushiCurrentProgress.data(), [] { SushiChallenge::instance->SushiCollected(); },
       "HUD/SushiChallengesText", "Sushi Challenges: 1", {}, 2},
  };
  for (const CounterCase& c : cases) {
    SCOPED_TRACE(c.key);
    GameTestWorld t{session_test::SessionSystems(1)};
    session_test::SameFrameHttp http;
    Http::SetClient(&http);
    t.world().SetAssetsFolder(session_test::kAssets.string());
    Prefs::SetInt(c.key, kMax);
    for (const char* k : c.alsoAtMax) Prefs::SetInt(k, kMax);
    Prefs::SetInt(SaveKeys::BubbleIntroShowed, 1);
    t.world().LoadObjectsFromFile("scenes/Game.json");
    t.Frames(2);
    for (int i = 0; i < 3; ++i) c.add();
    t.Frames(1);
    EXPECT_EQ(Prefs::GetInt(c.key, 0), c.stored);
    if (c.textObject) {
      GameObject* text = t.world().Find(c.textObject);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->GetComponent<UiText>()->text, c.shown);
    }
    EXPECT_EQ(t.log().Count(LogLevel::Error), 0u) << session_test::ErrorLines(t.log());
    Http::SetClient(nullptr);
  }
}

TEST(CounterLimitTest, TheReportNumbersAStoryMissionAfterTheLargestIntWithoutWrapping) {
  GameTestWorld t;
  Prefs::SetInt(SaveKeys::CurrentStoryMission, kMax);
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  {
    SessionReport report(t.world(), t.ads(), t.log(), out);
    Prefs::SetInt(SaveKeys::CurrentStoryMission, 0);
    report.AfterFrame();
  }
  std::fclose(out);
  const std::string lines(text, size);
  std::free(text);
  EXPECT_NE(lines.find("completed story mission 2147483648\n"), std::string::npos) << lines;
}

}  // namespace
