/*
 * Turns argument strings into a filled `CommandLine`, then readies the paths it names. CLI11
 * writes most values straight into the result, while seconds and seed arrive as text and go
 * through the readers here once parsing has succeeded. The helpers share one convention: an empty
 * string means the value passed, anything else is the finished error line. `PrepareSessionPaths`
 * belongs after a successful parse, because it takes the parsed options, looks at the disk and
 * rewrites some of the paths.
 */
#include "app/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

// CLI11's own checks would let nan through and wrap a negative seed: both are read as text.
std::string ReadSeconds(const std::string& text, double frameTime, double& out) {
  // `end` has to reach the string's full size, so "12x" fails because strtod stops after two of
  // three characters. An overflow such as "1e999" comes back as infinity and is caught by
  // `isfinite`.
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (text.empty() || end != begin + text.size() || !std::isfinite(v))
    return "--seconds " + text + ": not a number of seconds";
  // Zero and negative durations end here too. With a `frameTime` of 1/60, "0.01" is refused and
  // "0.02" passes.
  if (v < frameTime)
    return fmt::format("--seconds {}: shorter than one frame ({:.4f} s)", text, static_cast<double>(frameTime));
  if (v > kMaxSessionSeconds) return fmt::format("--seconds {}: longer than the limit of {:.0f} s", text, kMaxSessionSeconds);
  out = v;
  return {};
}

std::string ReadSeed(const std::string& text, uint64_t& out) {
  // The digit test refuses signs, blanks and empty text; leading zeros pass, so "007" is 7. A
  // value one above the 64-bit maximum is all digits, and only `ec` reports it.
  const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (!digits || ec != std::errc() || end != text.data() + text.size())
    return "--seed " + text + ": not a whole number from 0 to 18446744073709551615";
  out = v;
  return {};
}

std::string Lower(std::string s) {
  // `tolower` is undefined for negative values, which a plain `char` can hold for non-ASCII bytes,
  // hence the cast to unsigned first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The document comes from a server; a local file only through --remote-file.
std::string CheckRemote(const std::string& url) {
  const std::string lower = Lower(url);
  for (const char* scheme : {"http://", "https://"}) {
    const std::string s = scheme;
    if (lower.rfind(s, 0) == 0 && url.size() > s.size() && url[s.size()] != '/') return {};
  }
  return "--remote " + url + ": not an http or https address (a local document needs --remote-file)";
}

// Gives the words for an error line. Callers obtain the status with `fs::status`, which follows
// symlinks, so a link is described by its target.
const char* KindOf(const fs::file_status& st) {
  switch (st.type()) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::character:
    case fs::file_type::block: return "a device";
    case fs::file_type::fifo: return "a pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::regular: return "a file";
    default: return "not a regular file";
  }
}

// An existing file to read: empty when it is one, else why not.
std::string CheckReadableFile(const std::string& option, const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (!fs::exists(st)) return option + " " + path + ": no such file";
  if (!fs::is_regular_file(st)) return option + " " + path + ": " + KindOf(st) + ", not a file";
  return {};
}

// Options one front end cannot honour, refused rather than ignored.
std::string CheckFrontEnd(const CLI::App& app, const SessionOptions& o, const FrontEndOptions& f) {
  // `count` tells whether an option was typed, whatever its value, so repeating a default is
  // refused as well. It needs `app` to have parsed already.
  if (f.headless)
    for (const char* option : {"--window", "--fullscreen", "--windowed", "--frame-cap"})
      if (app.count(option) > 0) return std::string(option) + ": an option of the window, not of --headless";
  if (!o.replay.empty() && f.autopilot) return "--autopilot: --replay plays the recorded input instead";
  // Level 0 is a valid choice, so only a negative value means that no level was picked.
  if (!o.replay.empty() && o.graphics >= 0)
    return "--graphics " + std::to_string(o.graphics) + ": the autopilot's pick on a first launch; --replay plays the recorded one";
  return {};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, SessionOptions defaults) {
  CommandLine result;
  SessionOptions& o = result.options;
  // The defaults must be in place before the options are bound to `o`: CLI11 overwrites only what
  // the arguments mention, and the rest keeps the caller's values.
  o = std::move(defaults);
  std::string seconds, seed;

  CLI::App app{"An open-world action game. On a desktop it opens a window played with keyboard, mouse, touch or a\n"
               "gamepad; with --headless (or without a display) an autopilot plays a headless session and prints\n"
               "its report.",
               "citygame"};
  app.set_version_flag("--version", std::string("citygame ") + CITYGAME_VERSION, "Print the name and version and exit");
  app.footer(
      "Commands:\n"
      "  balance                     Play many seeded headless sessions and draw a report (citygame balance --help)\n\n"
      "The game's data is found beside the executable (../share/citygame/assets); --assets names another folder.");
  app.add_option("--seconds", seconds, "Simulated seconds to play (default 600)");
  app.add_option("--seed", seed, "Seed of the game's random numbers and of the autopilot (default 1)");
  auto* dataDir = app.add_option("--data-dir", o.dataDir, "Folder of the save store (prefs.db inside it)");
  // `PrepareSessionPaths` derives the store from the data folder and would overwrite a path given
  // here, so the two options exclude each other.
  app.add_option("--store", o.store, "Save store file (default: the user's data folder)")->excludes(dataDir);
  app.add_option("--assets", o.assets, "Folder of scene and template files (default: the game's own, beside the executable)");
  auto* remote = app.add_option("--remote", o.remote, "Address of the remote configuration document (http or https)");
  app.add_option("--remote-file", o.remoteFile, "A local remote configuration document, for offline play")
      ->excludes(remote);
  app.add_option("--graphics", o.graphics, "Graphics level the autopilot picks on a first launch (0-3)")
      ->check(CLI::Range(0, 3));
  app.add_option("--record", o.record, "Write the input of this run to a file");
  app.add_option("--replay", o.replay, "Play a recorded input file instead of the autopilot");
  app.add_flag("--quiet", o.quiet, "Print only the report, not a line per event");
  FrontEndOptions& f = result.frontEnd;
  app.add_flag("--headless", f.headless, "Play without a window (the autopilot or a recording)");
  app.add_flag("--autopilot", f.autopilot, "Let the autopilot play in the window");
  // No variable is bound: the check itself stores the size through `f`. CLI11 takes an empty
  // string from a check as success and other text as the error.
  app.add_option("--window", "Window size WxH (default: the last one, else 1280x720)")
      ->check([&f](const std::string& s) {
        return ParseWindowSize(s, f.width, f.height) ? "" : "expected WxH from 64x64 to 16384x16384, e.g. 1280x720";
      });
  bool fullscreen = false, windowed = false;
  auto* full = app.add_flag("--fullscreen", fullscreen, "Fill the screen (default: the last mode)");
  app.add_flag("--windowed", windowed, "Play in a window (default: the last mode)")->excludes(full);
  app.add_option("--frame-cap", f.frameCap, "Frames per second at most in the window (0: vsync only)")
      ->check(CLI::Range(0, 1000));
  app.add_option("--metrics", o.metrics, "Write the session's metrics as one JSON line to this file");
  app.add_option("--series", o.series, "Write the session's samples every 10 simulated seconds to this CSV file");

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    // Help and version requests are exceptions derived from `ParseError`, so their handlers must
    // stay ahead of the general one, or they would be reported as errors.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    result.outcome = CommandLine::Outcome::Help;
    result.text = app.help();
    return result;
  } catch (const CLI::CallForVersion& e) {
    result.outcome = CommandLine::Outcome::Help;
    result.text = std::string(e.what()) + "\n";
    return result;
  } catch (const CLI::ParseError& e) {
    result.outcome = CommandLine::Outcome::Error;
    result.text = e.what();
    // A message may span several lines, while an error outcome promises a single one.
    std::replace(result.text.begin(), result.text.end(), '\n', ' ');
    return result;
  }

  // With neither flag, the field keeps -1 and the remembered mode applies. The flags exclude each
  // other, so `fullscreen` alone decides between 1 and 0.
  if (fullscreen || windowed) f.fullscreen = fullscreen ? 1 : 0;
  f.secondsGiven = !seconds.empty();

  // The first failure wins and skips the later checks. Empty text counts as not given, which
  // leaves the default duration, seed or address in force.
  std::string error = CheckFrontEnd(app, o, f);
  if (error.empty() && !seconds.empty()) error = ReadSeconds(seconds, o.frameTime, o.seconds);
  if (error.empty() && !seed.empty()) error = ReadSeed(seed, o.seed);
  if (error.empty() && !o.remote.empty()) error = CheckRemote(o.remote);
  if (!error.empty()) {
    result.outcome = CommandLine::Outcome::Error;
    result.text = std::move(error);
  }
  return result;
}

bool ParseWindowSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  // The fourth conversion exists only to catch trailing text: "1280x720" converts three items,
  // "1280x720p" four and "1280x" two, so exactly three is right. The outputs are assigned after
  // the range test, so a refusal leaves them untouched.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) return false;
  if (w < 64 || h < 64 || w > 16384 || h > 16384) return false;
  width = w;
  height = h;
  return true;
}

// The data folder comes first because it sets `o.store`, which the next block then checks like a
// path given directly. The first problem returns at once, so a data folder created earlier stays
// even if a later path is refused.
std::string PrepareSessionPaths(SessionOptions& o) {
  std::error_code ec;
  if (!o.dataDir.empty()) {
    const fs::file_status st = fs::status(o.dataDir, ec);
    if (fs::exists(st) && !fs::is_directory(st)) return "--data-dir " + o.dataDir + ": " + KindOf(st) + ", not a folder";
    // `create_directories` can return false without an error, so `ec` has to confirm the failure.
    if (!fs::exists(st) && !fs::create_directories(o.dataDir, ec) && ec)
      return "--data-dir " + o.dataDir + ": cannot create it (" + ec.message() + ")";
    o.store = (fs::path(o.dataDir) / "prefs.db").string();
  }
  if (!o.store.empty()) {
    // The store itself never moves what is not a regular file; here a mistyped path stops the run.
    const fs::file_status st = fs::status(o.store, ec);
    if (fs::exists(st) && !fs::is_regular_file(st))
      return "save store " + o.store + ": " + KindOf(st) + ", not a store file; it is left alone";
  }
  // Files the run writes: each must be a file (or nothing yet) in a folder that exists.
  for (const auto& [option, path] : {std::pair<const char*, const std::string*>{"--record", &o.record},
                                     {"--metrics", &o.metrics}, {"--series", &o.series}}) {
    if (path->empty()) continue;
    const fs::file_status st = fs::status(*path, ec);
    if (fs::exists(st) && !fs::is_regular_file(st))
      return std::string(option) + " " + *path + ": " + KindOf(st) + ", not a file";
    // A bare name such as "run.csv" has an empty parent path, which would fail the folder test;
    // "." stands for the working folder instead.
    fs::path folder = fs::path(*path).parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec))
      return std::string(option) + " " + *path + ": the folder " + folder.string() + " does not exist";
  }
  if (!o.replay.empty())
    if (std::string e = CheckReadableFile("--replay", o.replay); !e.empty()) return e;
  if (!o.remoteFile.empty()) {
    if (std::string e = CheckReadableFile("--remote-file", o.remoteFile); !e.empty()) return e;
    // An absolute path keeps naming the same file if the working folder changes later:
    // "../cfg.json" seen from /a/b becomes /a/cfg.json. If the conversion fails, the path stays as
    // typed.
    const fs::path absolute = fs::absolute(o.remoteFile, ec);
    if (!ec) o.remoteFile = absolute.lexically_normal().string();
  }
  return {};
}
