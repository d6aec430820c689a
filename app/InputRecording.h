#pragma once
// Recording the input of a run to a file and replaying it: a header line saying what made it
// ({"recording": 1, "version": "0.1.0", "seed": 1, ...}), then one JSON object per event,
// {"frame": F, "kind": "KeyDown", "key": 116, ...}, in the order the frames saw them.

#include <cstdint>
#include <string>

#include "kits/input/InputSources.h"

struct SessionOptions;

/// What made a recording: its replay plays the same run only under the same.
struct RecordingHeader {
  /// The game's version.
  std::string version;
  uint64_t seed = 1;
  double seconds = 600;
  double frameTime = 1.0 / 60.0;
  int graphics = -1;
  /// The remote document's address, or its file with "file:" in front; empty: the shipped one.
  std::string remote;
  /// A digest of the save store's values at the start; empty when not known.
  std::string store;

  /// This game's version with the defaults above.
  RecordingHeader();
  /// The header of a run of these options (the store's digest is the caller's to add).
  static RecordingHeader For(const SessionOptions& options);
  /// Empty when `now` plays the run this header recorded, else what differs ("seed 7, this run
  /// 8; ..."). A store digest is compared only when both are known.
  std::string Differences(const RecordingHeader& now) const;
};

/// Passes another source's events through and writes each one to a file, after the header.
/// A write that fails (a full disk) is an error line, once; the run goes on.
class RecordingInput final : public InputSource {
 public:
  /// Throws std::runtime_error when the file cannot be opened for writing.
  RecordingInput(InputSource& inner, const std::string& path, const RecordingHeader& header = {});
  ~RecordingInput() override;
  RecordingInput(const RecordingInput&) = delete;
  RecordingInput& operator=(const RecordingInput&) = delete;

  void Poll(long long frame, std::vector<InputEvent>& out) override;
  /// A write failed: the file does not hold the whole run.
  bool Failed() const { return failed_; }

 private:
  void Write(const std::string& text);

  InputSource& inner_;
  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
};

/// Reads a recording into a plan and returns its header. Throws std::runtime_error naming the
/// file and line on a bad one (a recording without a header included).
RecordingHeader LoadRecording(const std::string& path, ScriptedInput& into);
