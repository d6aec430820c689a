#pragma once
// Recording the input of a run to a file and replaying it: one JSON object per line,
// {"frame": F, "kind": "KeyDown", "key": 116, ...}, in the order the frames saw them.

#include <fstream>
#include <string>

#include "kits/input/InputSources.h"

/// Passes another source's events through and writes each one to a file.
class RecordingInput final : public InputSource {
 public:
  /// Throws std::runtime_error when the file cannot be written.
  RecordingInput(InputSource& inner, const std::string& path);
  void Poll(long long frame, std::vector<InputEvent>& out) override;

 private:
  InputSource& inner_;
  std::ofstream file_;
};

/// Reads a recording into a plan. Throws std::runtime_error naming the file and line on a bad one.
void LoadRecording(const std::string& path, ScriptedInput& into);
