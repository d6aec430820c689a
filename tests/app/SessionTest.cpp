// The headless session depends on its seed alone: two runs with one seed print the same lines,
// a recorded run replays to the same lines, and another seed plays another game.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/app/SessionFixture.h"

namespace {

using session_test::Session;
using session_test::SessionSetup;

constexpr double kSeconds = 60;

std::vector<std::string> Play(const SessionSetup& setup) {
  Session s(setup);
  s.Run(kSeconds);
  return s.Lines();
}

bool Has(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

/// A run worth comparing: it reached the game and something happened there.
void ExpectEventful(const std::vector<std::string>& lines) {
  EXPECT_TRUE(Has(lines, "entered the game scene"));
  EXPECT_GT(lines.size(), 16u) << "hardly anything happened";
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(SessionDeterminismTest, OneSeedPrintsTheSameLinesTwice) {
  const auto first = Play(SessionSetup::Seeded(7));
  const auto second = Play(SessionSetup::Seeded(7));
  ExpectEventful(first);
  EXPECT_EQ(Joined(first), Joined(second));
}

TEST(SessionDeterminismTest, AnotherSeedPlaysAnotherGame) {
  const auto a = Play(SessionSetup::Seeded(7));
  const auto b = Play(SessionSetup::Seeded(8));
  ExpectEventful(b);
  EXPECT_NE(Joined(a), Joined(b));
}

TEST(SessionDeterminismTest, ARecordedRunReplaysToTheSameLines) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("session-" + std::to_string(::getpid()) + ".jsonl")).string();
  const auto recorded = Play(SessionSetup::Seeded(11).Recording(path));
  const auto replayed = Play(SessionSetup::Seeded(11).Replaying(path));
  std::filesystem::remove(path);
  ExpectEventful(recorded);
  EXPECT_EQ(Joined(recorded), Joined(replayed));
}

// The autopilot's every key, turn and press is the seed's alone, not only the lines they lead
// to: two runs record the same input.
TEST(SessionDeterminismTest, OneSeedRecordsTheSameInputTwice) {
  const std::string base =
      (std::filesystem::temp_directory_path() / ("session-input-" + std::to_string(::getpid()))).string();
  std::string recorded[2];
  for (int run = 0; run < 2; ++run) {
    const std::string path = base + "-" + std::to_string(run) + ".jsonl";
    ExpectEventful(Play(SessionSetup::Seeded(3).Recording(path)));
    std::ifstream in(path);
    recorded[run].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
  }
  EXPECT_GT(std::count(recorded[0].begin(), recorded[0].end(), '\n'), 100) << "hardly any input";
  EXPECT_TRUE(recorded[0] == recorded[1]) << "the two runs' input differs";
}

// A failed ad show is logged at error level by the ads manager, as the game's outcome of a
// network that could not fill; it is counted apart so it does not fail the run.
TEST(SessionReportTest, FailedAdShowsAreCountedApartFromFaults) {
  GameTestWorld t;
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  {
    SessionReport report(t.world(), t.ads(), t.log(), out);
    Log::Error("The ad failed to be shown.");
    report.AfterFrame();
    EXPECT_EQ(report.FaultLines(), 0u);
    Log::Error("The ad failed to be shown.");
    Log::Error("Enemy 'Police': the player is gone");
    report.AfterFrame();
    EXPECT_EQ(report.FaultLines(), 1u);
    report.PrintSummary(2, 2.0 / 60);
  }
  std::fclose(out);
  const std::string printed(text, size);
  std::free(text);
  EXPECT_NE(printed.find("error: Enemy 'Police': the player is gone"), std::string::npos) << printed;
  EXPECT_NE(printed.find("error log lines: 3 (2 of them failed ad shows)"), std::string::npos) << printed;
}

}  // namespace
