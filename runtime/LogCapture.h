#pragma once
// Log configuration and a capturing sink that tests (and the headless report) read.

#include <mutex>
#include <string>
#include <vector>

#include "platform/Log.h"

struct LogEntry {
  LogLevel level;
  std::string message;
};

/// Collects every log line written while it lives (several may live at once).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// A copy of the lines captured so far.
  std::vector<LogEntry> Entries() const;
  /// Number of lines captured so far.
  size_t Size() const;
  /// A copy of the lines from index `first` on (empty when there are none).
  std::vector<LogEntry> EntriesSince(size_t first) const;
  /// The messages captured at a level, in order.
  std::vector<std::string> Messages(LogLevel level) const;
  /// True when some line at the level equals message exactly.
  bool Contains(LogLevel level, const std::string& message) const;
  /// Number of lines at a level.
  size_t Count(LogLevel level) const;
  void Clear();

  /// Called by the log for every line.
  void Add(LogLevel level, const std::string& message);

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
};

struct LogConfig {
  /// Switches the console (stderr) output on or off; captures are unaffected.
  static void SetConsoleEnabled(bool enabled);
  /// Lowest level written to the console.
  static void SetConsoleLevel(LogLevel level);
};
