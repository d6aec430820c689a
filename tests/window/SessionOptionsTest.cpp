// Every option of the game means the same in the window as headless, or is refused with one
// line and exit status 2 where it cannot apply; and a recording made in either front end plays
// back in the other to the same report.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/window/VirtualDisplay.h"
#include "tests/window/WindowHarness.h"

namespace {

enum class FrontEnd { Headless, Window };

/// The game with `args` ("{dir}" a fresh folder for this run) in one front end: the window
/// small, on the virtual display, played by the autopilot unless `person`.
GameOutcome Play(FrontEnd f, const std::string& dir, std::string args, bool person = false) {
  for (size_t at; (at = args.find("{dir}")) != std::string::npos;) args.replace(at, 5, dir);
  if (f == FrontEnd::Headless) return RunGame("-u DISPLAY -u WAYLAND_DISPLAY", "--headless " + args);
  const std::string env = "DISPLAY=" + VirtualDisplay::Shared().Name() + " LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy";
  const std::string size = args.find("--window") == std::string::npos ? "--window 480x270 " : "";
  return RunGame(env, std::string(person ? "" : "--autopilot ") + size + args);
}

const char* Name(FrontEnd f) { return f == FrontEnd::Headless ? "headless" : "window"; }

/// The report's deterministic lines: everything before the headless performance section.
std::string ReportLines(const std::string& out) {
  const size_t end = out.find("Performance\n");
  return end == std::string::npos ? out : out.substr(0, end);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Case {
  const char* what;
  std::string args;
  /// Exit status by front end: headless, window.
  int status[2];
  /// Part of the one line of a refusal, or what a run that ran must show.
  std::function<void(const GameOutcome&, const std::string& dir)> check;
  bool person = false;
};

std::function<void(const GameOutcome&, const std::string&)> Refused(std::string line) {
  return [line](const GameOutcome& o, const std::string&) {
    // The sanitized build's leak report (and its list of suppressions) about the display
    // driver, when one was probed, aside.
    size_t report = std::min(o.err.find("\n====="), o.err.find("\n-----"));
    const std::string err = report == std::string::npos ? o.err : o.err.substr(0, report + 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << o.err;
    EXPECT_TRUE(Has(o.err, line)) << o.err;
    EXPECT_EQ(o.out, "");
  };
}

TEST(SessionOptionsTest, EveryOptionMeansTheSameInBothFrontEndsOrIsRefused) {
  ASSERT_FALSE(VirtualDisplay::Shared().Name().empty()) << VirtualDisplay::Shared().Error();
  const std::string shared = TempFolder("options-shared");
  // A remote document of our own: its house ad's picture address shows where it came from.
  {
    std::ifstream in(std::string(GAME_SOURCE_DIR) + "/assets/remote/config.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string doc = text.str();
    for (const std::string from : {"127.0.0.1:8731/house_icon", "127.0.0.1:8731/house_interstitial"})
      doc.replace(doc.find(from), from.size(), "127.0.0.1:9/own-document");
    std::ofstream(shared + "/remote.json") << doc;
  }
  const std::vector<Case> cases = {
      {"--record writes the run's input", "--seconds 3 --data-dir {dir} --record {dir}/run.jsonl", {0, 0},
       [](const GameOutcome&, const std::string& dir) { EXPECT_TRUE(Has(ReadFile(dir + "/run.jsonl"), "\"frame\"")); }},
      {"--metrics and --series write the seed's numbers", "--seconds 3 --seed 5 --data-dir {dir} --metrics {dir}/m.json --series {dir}/s.csv",
       {0, 0},
       [](const GameOutcome&, const std::string& dir) {
         const std::string line = ReadFile(dir + "/m.json");
         EXPECT_TRUE(Has(line, "\"seed\":5")) << line;
         EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
         EXPECT_EQ(ReadFile(dir + "/s.csv").rfind("seed,seconds,", 0), 0u);
       }},
      {"without --quiet a line per event", "--seconds 2 --data-dir {dir}", {0, 0},
       [](const GameOutcome& o, const std::string&) {
         EXPECT_TRUE(Has(o.out, "opened the menu")) << o.out;
         EXPECT_TRUE(Has(o.out, "Report\n")) << o.out;
       }},
      {"--quiet prints the report alone", "--seconds 2 --quiet --data-dir {dir}", {0, 0},
       [](const GameOutcome& o, const std::string&) {
         EXPECT_FALSE(Has(o.out, "opened the menu")) << o.out;
         EXPECT_TRUE(Has(o.out, "Report\n")) << o.out;
       }},
      {"--remote-file is the document played with", "--seconds 12 --quiet --data-dir {dir} --remote-file " + shared + "/remote.json",
       {0, 0},
       [](const GameOutcome& o, const std::string&) {
         EXPECT_TRUE(Has(o.err, "127.0.0.1:9/own-document")) << o.err;
         EXPECT_FALSE(Has(o.err, "8731")) << "the shipped document was fetched: " << o.err;
       }},
      {"--data-dir holds the save store", "--seconds 2 --quiet --data-dir {dir}/saves", {0, 0},
       [](const GameOutcome&, const std::string& dir) { EXPECT_TRUE(std::filesystem::exists(dir + "/saves/prefs.db")); }},
      {"--autopilot and --replay", "--seconds 2 --autopilot --replay " + shared + "/remote.json", {2, 2},
       Refused("--autopilot: --replay plays the recorded input instead")},
      {"--graphics and --replay", "--seconds 2 --graphics 1 --replay " + shared + "/remote.json", {2, 2},
       Refused("--graphics 1: the autopilot's pick on a first launch; --replay plays the recorded one"), /*person=*/true},
      {"--graphics where a person plays", "--seconds 2 --graphics 1 --data-dir {dir}", {0, 2},
       [](const GameOutcome& o, const std::string&) {
         if (o.status == 2) Refused("--graphics 1: the autopilot's pick")(o, "");
       },
       /*person=*/true},
      {"--window headless", "--seconds 2 --window 800x600 --data-dir {dir}", {2, 0},
       [](const GameOutcome& o, const std::string&) {
         if (o.status == 2) Refused("--window: an option of the window, not of --headless")(o, "");
       }},
      {"--frame-cap headless", "--seconds 2 --frame-cap 30 --data-dir {dir}", {2, 0},
       [](const GameOutcome& o, const std::string&) {
         if (o.status == 2) Refused("--frame-cap: an option of the window, not of --headless")(o, "");
       }},
  };
  for (const Case& c : cases)
    for (FrontEnd f : {FrontEnd::Headless, FrontEnd::Window}) {
      SCOPED_TRACE(std::string(Name(f)) + ": " + c.what);
      const std::string dir = TempFolder(std::string("options-") + Name(f));
      const GameOutcome o = Play(f, dir, c.args, c.person);
      EXPECT_EQ(o.status, c.status[f == FrontEnd::Window]) << o.err;
      c.check(o, dir);
    }
}

TEST(SessionOptionsTest, ARecordingPlaysBackInTheOtherFrontEndToTheSameReport) {
  ASSERT_FALSE(VirtualDisplay::Shared().Name().empty()) << VirtualDisplay::Shared().Error();
  struct Way {
    FrontEnd recordIn, replayIn;
  } ways[] = {{FrontEnd::Window, FrontEnd::Headless}, {FrontEnd::Headless, FrontEnd::Window}};
  for (const Way& w : ways) {
    SCOPED_TRACE(std::string("recorded ") + Name(w.recordIn) + ", replayed " + Name(w.replayIn));
    const std::string dir = TempFolder(std::string("replay-") + Name(w.recordIn));
    const std::string recording = dir + "/run.jsonl";
    const GameOutcome recorded = Play(w.recordIn, dir + "/a", "--seconds 10 --seed 1 --data-dir {dir} --record " + recording);
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    ASSERT_TRUE(Has(recorded.out, "entered the game scene")) << "a run worth comparing reaches the city: " << recorded.out;
    const GameOutcome replayed = Play(w.replayIn, dir + "/b", "--seconds 10 --seed 1 --data-dir {dir} --replay " + recording,
                                      /*person=*/true);
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(ReportLines(replayed.out), ReportLines(recorded.out));
  }
}

}  // namespace
