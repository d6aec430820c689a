#pragma once
// The game's command line: options read and checked into one SessionOptions, or one line
// saying what is wrong with them.

#include <string>
#include <vector>

#include "app/HeadlessSession.h"

/// What a command line asks for.
struct CommandLine {
  enum class Outcome {
    Run,    ///< `options` are checked and ready
    Help,   ///< print `text` (the usage) to standard output and exit 0
    Error,  ///< print `text` (one line) to standard error and exit 2
  };
  Outcome outcome = Outcome::Run;
  SessionOptions options;
  std::string text;
};

/// Reads the arguments (without the program name) against `defaults`. Checks every value
/// without touching the disk: numbers in range (a seed is a decimal 64-bit unsigned number, a
/// duration is finite, at least one frame and at most kMaxSessionSeconds), addresses of the
/// schemes allowed.
CommandLine ParseCommandLine(const std::vector<std::string>& args, SessionOptions defaults);

/// Checks and prepares the paths of parsed options: creates the data folder, and refuses a
/// store, recording or replay path that cannot be what it names. Empty when all is well,
/// otherwise the one error line.
std::string PrepareSessionPaths(SessionOptions& options);

/// Longest session the command line accepts (about 31 years of game time).
inline constexpr double kMaxSessionSeconds = 1e9;
