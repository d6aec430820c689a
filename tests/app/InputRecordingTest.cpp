// A recorded run's input replays event for event, frame for frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/InputRecording.h"

namespace {

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))).string();
}

bool Same(const InputEvent& a, const InputEvent& b) {
  return a.kind == b.kind && a.key == b.key && a.position == b.position && a.delta == b.delta && a.button == b.button;
}

TEST(InputRecordingTest, ReplayGivesTheRecordedEventsInTheirFrames) {
  ScriptedInput plan;
  plan.PressKey(3, 116, 2).Drag(5, {10, 20}, {1.5f, -2}, 2).PressButton(9, "Fire button").MovePointer(9, {0.25f, 4});
  const std::string path = TempPath("recording.jsonl");
  std::vector<std::vector<InputEvent>> recorded(12);
  {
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
    ASSERT_EQ(got.size(), want.size()) << "frame " << f;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], want[i])) << "frame " << f << " event " << i;
    total += got.size();
  }
  EXPECT_EQ(total, 2u + 4u + 2u);  // key down/up, pointer down/2 moves/up, button and move
  std::filesystem::remove(path);
}

TEST(InputRecordingTest, ABadLineNamesTheFileAndLine) {
  const std::string path = TempPath("bad.jsonl");
  std::ofstream(path) << "{\"frame\": 1, \"kind\": \"KeyDown\", \"key\": 116}\n{\"frame\": 2, \"kind\": \"Teleport\"}\n";
  ScriptedInput replay;
  try {
    LoadRecording(path, replay);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), path + ":2: unknown event kind");
  }
  std::filesystem::remove(path);
}

}  // namespace
