#pragma once
// The game's command line: options read and checked into one SessionOptions, or one line
// saying what is wrong with them.

#include <string>
#include <vector>

#include "app/HeadlessSession.h"

/// What the command line asks of the window (a headless run ignores it but `headless`).
struct FrontEndOptions {
  /// Play without a window even when a display is there.
  bool headless = false;
  /// Let the autopilot play in the window.
  bool autopilot = false;
  /// Window size; 0: the remembered one.
  int width = 0;
  int height = 0;
  /// -1: the remembered mode; 0 windowed; 1 fullscreen.
  int fullscreen = -1;
  /// Frames per second at most (0: vsync only).
  int frameCap = 0;
  /// `--seconds` was given: the window stops after that much real time.
  bool secondsGiven = false;
};

/// What a command line asks for.
struct CommandLine {
  enum class Outcome {
    Run,    ///< `options` are checked and ready
    Help,   ///< print `text` (the usage or the version) to standard output and exit 0
    Error,  ///< print `text` (one line) to standard error and exit 2
  };
  Outcome outcome = Outcome::Run;
  SessionOptions options;
  FrontEndOptions frontEnd;
  std::string text;
};

/// Reads "WxH" (64 to 16384 each); false, leaving width and height alone, for anything else.
bool ParseWindowSize(const std::string& text, int& width, int& height);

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
