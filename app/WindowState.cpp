/*
 * Keeps the window's size and mode between runs as one short line of text. FileFor picks the path,
 * Load turns the file into a state, and Save writes a state back. When the file cannot be used,
 * Load falls back to the default size in windowed mode, and the `writable` flag it sets decides
 * whether a later Save may replace what lies at the path.
 */
#include "app/WindowState.h"

#include <charconv>
#include <string_view>

#include "platform/Log.h"
#include "runtime/prefs/DataPaths.h"
#include "runtime/prefs/UserFile.h"

namespace {

constexpr size_t kMaxStateBytes = 256;

// A whole number in [lo, hi] and the text after it, or false.
bool ReadInt(std::string_view& text, int lo, int hi, int& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || v < lo || v > hi) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  out = v;
  return true;
}

// Fills `s` only once the whole text has been accepted, so a failed parse leaves the defaults in
// place. "1600 900 1" gives a 1600x900 full screen state, while "1600 900 2" and "1600 900 1 x"
// are refused, the last for the text left over.
bool Parse(std::string_view text, WindowState& s) {
  int w = 0, h = 0, f = 0;
  if (!ReadInt(text, 64, 16384, w) || !ReadInt(text, 64, 16384, h) || !ReadInt(text, 0, 1, f)) return false;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
  if (!text.empty()) return false;
  s.width = w;
  s.height = h;
  s.fullscreen = f == 1;
  return true;
}

}  // namespace

WindowState WindowState::Load(const std::string& file) {
  WindowState s;
  if (file.empty()) return s;
  const UserFileText read = ReadUserFile(file, kMaxStateBytes);
  switch (read.status) {
    // Nothing saved yet is no error: the state stays writable, so the first Save can create the
    // file.
    case UserFileText::Missing: return s;
    case UserFileText::NotAFile:
      s.writable = false;
      Log::Warning("Window state {} is {}, not a window state file; it is left alone and the window opens at "
                   "{}x{} (its size and mode will not be kept)",
                   Quoted(file), DescribeKind(read.kind), s.width, s.height);
      return s;
    case UserFileText::Failed:
      s.writable = false;
      Log::Warning("Window state {} cannot be read ({}); the window opens at {}x{}", Quoted(file), read.error, s.width,
                   s.height);
      return s;
    case UserFileText::Ok:
      if (Parse(read.text, s)) return s;
      break;
    case UserFileText::TooBig: break;
  }
  WindowState defaults;
  std::string error;
  const std::string aside = SetAsideUserFile(file, ".damaged-", error);
  if (aside.empty()) {
    // The damaged file is still at the path, so Save must not write over it.
    defaults.writable = false;
    Log::Warning("Window state {} is damaged and could not be set aside ({}); it is left as it is and the window "
                 "opens at {}x{}",
                 Quoted(file), error, defaults.width, defaults.height);
  } else {
    Log::Warning("Window state {} is damaged (expected \"WIDTH HEIGHT FULLSCREEN\", from 64x64 to 16384x16384); "
                 "set aside as {}; the window opens at {}x{}",
                 Quoted(file), Quoted(aside), defaults.width, defaults.height);
  }
  return defaults;
}

bool WindowState::Save(const std::string& file) const {
  // No warning here, as Load has already given one when it cleared `writable`.
  if (file.empty() || !writable) return false;
  const std::string text = std::to_string(width) + ' ' + std::to_string(height) + ' ' + (fullscreen ? "1" : "0") + '\n';
  if (std::string error = WriteUserFile(file, text); !error.empty()) {
    Log::Warning("Cannot write the window state {}: {}", Quoted(file), error);
    return false;
  }
  return true;
}

std::string WindowState::FileFor(const std::string& storePath) {
  return PlaceUserFile(storePath, UserStateFolder(), "window.txt", "Window state");
}
