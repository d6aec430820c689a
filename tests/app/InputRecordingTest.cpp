// A recorded run's input replays event for event, frame for frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/HeadlessSession.h"
#include "app/InputRecording.h"
#include "runtime/LogCapture.h"

#include <functional>
#include <unistd.h>

namespace {

// Sends scripted input through RecordingInput into a file and back through LoadRecording,
// comparing events frame by frame. Other tests give the loader broken text and check the
// exception's message, compare the header of a recording with that of another run, and record to
// /dev/full to see how a failed write is reported, by the recorder alone and by a whole session.
// Paths carry the process id, so test processes running side by side do not overwrite each other's
// files.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))).string();
}

// A header the loader accepts, so that a test can put a bad event after it and know the event is
// what gets refused.
std::string HeaderLine() { return R"({"recording": 1, "version": "0.1.0", "seed": 1, "seconds": 600, "frameTime": 0.016666666666666666, "graphics": -1, "remote": "", "store": ""})"; }

// Positions and deltas are compared with ==, so a number that changes on its way through the text
// counts as a different event.
bool Same(const InputEvent& a, const InputEvent& b) {
  return a.kind == b.kind && a.key == b.key && a.position == b.position && a.delta == b.delta && a.button == b.button;
}

TEST(InputRecordingTest, ReplayGivesTheRecordedEventsInTheirFrames) {
  ScriptedInput plan;
  // Frame 9 gets both a button and a pointer move, so the order within one frame is checked too.
  plan.PressKey(3, 116, 2).Drag(5, {10, 20}, {1.5f, -2}, 2).PressButton(9, "Fire button").MovePointer(9, {0.25f, 4});
  const std::string path = TempPath("recording.jsonl");
  std::vector<std::vector<InputEvent>> recorded(12);
  {
    // The block destroys the recorder before the file is loaded, so the recording is finished when
    // it is read.
    RecordingInput rec(plan, path);
    for (long long f = 0; f < 12; ++f) rec.Poll(f, recorded[static_cast<size_t>(f)]);
  }
  ScriptedInput replay;
  LoadRecording(path, replay);
  size_t total = 0;
  for (long long f = 0; f < 12; ++f) {
    std::vector<InputEvent> got;
    replay.Poll(f, got);
    const auto& want = recorded[static_cast<size_t>(f)];
    // Stops the test on a mismatch, because the loop below indexes both lists by the size of the
    // replayed one.
    ASSERT_EQ(got.size(), want.size()) << "frame " << f;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], want[i])) << "frame " << f << " event " << i;
    total += got.size();
  }
  EXPECT_EQ(total, 2u + 4u + 2u);  // key down/up, pointer down/2 moves/up, button and move
  std::filesystem::remove(path);
}

TEST(InputRecordingTest, ABadLineNamesTheFileAndLine) {
  const std::string path = TempPath("bad.jsonl");
  std::ofstream(path) << HeaderLine() << "\n{\"frame\": 1, \"kind\": \"KeyDown\", \"key\": 116}\n{\"frame\": 2, \"kind\": \"Teleport\"}\n";
  ScriptedInput replay;
  try {
    LoadRecording(path, replay);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), path + ":3: unknown event kind");
  }
  std::filesystem::remove(path);
}

// A recording says what made it; anything else on its first line is not one of ours.
TEST(InputRecordingTest, ARecordingWithoutItsHeaderIsRefusedNamingTheLine) {
  const std::string path = TempPath("headless.jsonl");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"frame\": 1, \"kind\": \"KeyDown\", \"key\": 116}\n", ":1: no header line"},
      {"{\"recording\": 2, \"version\": \"9\"}\n", ":1: a recording of another format"},
      {"{\"recording\": 1, \"version\": \"0.1.0\", \"seed\": -1}\n", ":1: the header's seed"},
      {"", ": empty, not a recording"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(text);
    // The temporary stream closes at the end of the statement, so the text is on file before
    // LoadRecording opens it; trunc drops the previous case's text.
    std::ofstream(path, std::ios::trunc) << text;
    ScriptedInput replay;
    try {
      LoadRecording(path, replay);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      // rfind from position 0 tests for a prefix: the message must start with the path and the
      // reason, and may go on with more detail.
      EXPECT_EQ(std::string(e.what()).rfind(path + why, 0), 0u) << e.what();
    }
  }
  std::filesystem::remove(path);
}

// The header carries what decides the run; a replay under anything else is named.
TEST(InputRecordingTest, TheHeaderNamesEachDifferenceFromTheRunThatReplaysIt) {
  RecordingHeader made;
  made.seed = 7;
  made.seconds = 30;
  made.graphics = 2;
  made.remote = "http://127.0.0.1:9/config.json";
  made.store = "fnv1a64:0000000000000001";
  const std::string path = TempPath("header.jsonl");
  {
    // The recorder is never polled, so the file gets a header and no events.
    ScriptedInput nothing;
    RecordingInput rec(nothing, path, made);
  }
  ScriptedInput replay;
  const RecordingHeader back = LoadRecording(path, replay);
  std::filesystem::remove(path);
  EXPECT_EQ(back.Differences(made), "") << "the header reads back as written";
  EXPECT_EQ(back.version, RecordingHeader().version);
  // Two empty versions would also pass the comparison above, so the version must hold some text.
  EXPECT_NE(back.version, "");

  struct Case {
    const char* name;
    std::function<void(RecordingHeader&)> change;
    std::string differs;  // "" when the run is the recorded one
  };
  // In each expected text the recorded value comes first and the current run's second. A run whose
  // store is empty counts as no difference, and several differences are joined with "; ".
  const std::vector<Case> cases = {
      {"same", [](RecordingHeader&) {}, ""},
      {"seed", [](RecordingHeader& h) { h.seed = 8; }, "seed 7, this run 8"},
      {"seconds", [](RecordingHeader& h) { h.seconds = 600; }, "seconds 30, this run 600"},
      {"graphics", [](RecordingHeader& h) { h.graphics = -1; }, "graphics 2, this run -1"},
      {"frame time", [](RecordingHeader& h) { h.frameTime = 1.0 / 30; }, "frame time"},
      {"version", [](RecordingHeader& h) { h.version = "0.0.1"; }, "version " + made.version + ", this run 0.0.1"},
      {"remote", [](RecordingHeader& h) { h.remote.clear(); }, "remote document \"http://127.0.0.1:9/config.json\", this run (the shipped one)"},
      {"store", [](RecordingHeader& h) { h.store = "fnv1a64:0000000000000002"; }, "the save store holds other values"},
      {"store unknown", [](RecordingHeader& h) { h.store.clear(); }, ""},
      {"two at once", [](RecordingHeader& h) { h.seed = 9, h.graphics = 0; }, "seed 7, this run 9; graphics 2, this run 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHeader now = made;
    c.change(now);
    const std::string d = back.Differences(now);
    // Searching for an empty string succeeds in any text, so the cases without a difference need
    // an exact comparison.
    if (c.differs.empty())
      EXPECT_EQ(d, "");
    else
      EXPECT_NE(d.find(c.differs), std::string::npos) << d;
  }
}

// A full disk: the first failed write is one error line naming the file; the run goes on.
TEST(InputRecordingTest, AWriteThatFailsIsOneErrorLineNamingTheFile) {
  ScriptedInput plan;
  // One key press starts in each of the frames 0 to 4, so each of them has an event to write and
  // to pass on.
  for (int f = 0; f < 5; ++f) plan.PressKey(f, 116, 1);
  LogCapture log;
  // On Linux this device opens normally but fails writes with "no space left", which stands for a
  // full disk.
  RecordingInput rec(plan, "/dev/full");
  for (long long f = 0; f < 6; ++f) {
    std::vector<InputEvent> got;
    rec.Poll(f, got);
    EXPECT_FALSE(got.empty() && f < 5) << "the events still reach the game";
  }
  EXPECT_TRUE(rec.Failed());
  const auto errors = log.Messages(LogLevel::Error);
  // Several events fail to be written, yet only one error may appear; the assertion also guards
  // the errors[0] below.
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_NE(errors[0].find("\"/dev/full\" could not be written"), std::string::npos) << errors[0];
}

}  // namespace

namespace {

// The whole headless session on a full disk: it says so at the first failed write, plays on,
// and ends with status 1 instead of 0.
TEST(InputRecordingTest, ASessionWhoseRecordingCannotBeWrittenEndsWithStatusOne) {
  const std::string data = TempPath("full-disk-session");
  SessionOptions o;
  o.seconds = 2;
  o.assets = std::string(GAME_SOURCE_DIR) + "/assets";
  o.dataDir = data;
  o.record = "/dev/full";
  o.quiet = true;
  LogCapture log;
  EXPECT_EQ(RunHeadlessSession(o), 1);
  const auto errors = log.Messages(LogLevel::Error);
  ASSERT_FALSE(errors.empty());
  // Only the first error is checked, so later ones do not fail the test. The text in brackets is
  // the system's message for ENOSPC.
  EXPECT_NE(errors[0].find("Recording \"/dev/full\" could not be written (No space left on device)"), std::string::npos)
      << errors[0];
  std::filesystem::remove_all(data);
}

}  // namespace
