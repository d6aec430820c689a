#pragma once
// The window's size and mode, the one place they are kept between runs: window.txt ("W H F",
// F 1 for full screen) in the user's state folder, or beside a store given on the command
// line. What F11, Alt+Enter and the settings screen change is what the next start opens. A
// damaged file is set aside as window.txt.damaged-<time> with a warning; anything at the path
// that is not a regular file is left alone (and not written over).

#include <string>

struct WindowState {
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  /// False when the file is not a file or could not be set aside: Save leaves it alone.
  bool writable = true;

  /// The state in `file`; missing or empty path: the defaults.
  static WindowState Load(const std::string& file);
  /// Writes the state (a temporary file and a rename); false with a warning when it cannot.
  bool Save(const std::string& file) const;
  /// The state file for the store at `storePath`; for the default store, one left beside it
  /// by an older game is moved to the state folder first. Empty: none (a store in memory).
  static std::string FileFor(const std::string& storePath);
};
