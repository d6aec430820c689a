// A long session played by the autopilot ends without an error log line, and the number of
// live objects stops growing after the first minute. GAME_SOAK_SECONDS sets the length (ten
// simulated minutes by default; GAME_SOAK_SECONDS=3600 for the hour-long form).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "missions/Storyline.h"
#include "tests/app/SessionFixture.h"

namespace {

double SoakSeconds() {
  const char* v = std::getenv("GAME_SOAK_SECONDS");
  const double s = v ? std::atof(v) : 0;
  return s > 0 ? s : 600;
}

/// Live objects may exceed the first minute's peak by this share (traffic, pedestrians, loot
/// and wrecks come and go); a leak grows past it.
constexpr double kGrowthAllowed = 0.25;

TEST(SoakTest, AutopilotPlaysWithoutErrorsOrGrowth) {
  const double seconds = SoakSeconds();
  // The low graphics level keeps the traffic (the heaviest part of a frame) small enough for CI.
  session_test::Session s(session_test::SessionSetup::Seeded(3, 0).Quiet());
  World& w = s.world();
  size_t firstMinutePeak = 0, peak = 0;
  std::vector<size_t> minutePeaks;
  long long frame = 0;
  int missionsStarted = 0;
  bool wasStarted = false;
  s.Run(seconds, [&] {
    ++frame;
    const Storyline* story = Storyline::instance.Get();
    const bool started = story && story->missionStarted;
    missionsStarted += started && !wasStarted ? 1 : 0;
    wasStarted = started;
    const size_t live = w.LiveObjectCount();
    peak = std::max(peak, live);
    if (frame % 3600 != 0) return;
    if (minutePeaks.empty()) firstMinutePeak = peak;
    minutePeaks.push_back(peak);
    peak = 0;
  });
  ASSERT_FALSE(minutePeaks.empty()) << "run at least one simulated minute";
  EXPECT_EQ(s.log().Count(LogLevel::Error), 0u) << session_test::ErrorLines(s.log());
  const auto bound = static_cast<size_t>(static_cast<double>(firstMinutePeak) * (1 + kGrowthAllowed));
  std::string trend;
  for (size_t p : minutePeaks) trend += std::to_string(p) + " ";
  for (size_t m = 1; m < minutePeaks.size(); ++m)
    EXPECT_LE(minutePeaks[m], bound) << "minute " << m + 1 << "; peaks per minute: " << trend;
  RecordProperty("live_objects_per_minute", trend);
  // It played rather than stood about.
  EXPECT_GE(missionsStarted, 1);
}

}  // namespace
