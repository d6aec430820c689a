// The game's command line: parses the options and runs the session they ask for.

#include <CLI/CLI.hpp>

#include "app/HeadlessSession.h"
#include "app/WindowSession.h"

int main(int argc, char** argv) {
  SessionOptions o;
  o.assets = GAME_SOURCE_DIR "/assets";
  CLI::App app{"Headless game session played by an autopilot"};
  app.add_option("--seconds", o.seconds, "Simulated seconds to play")->check(CLI::PositiveNumber);
  app.add_option("--seed", o.seed, "Seed of the game's random numbers and of the autopilot");
  app.add_option("--data-dir", o.dataDir, "Folder of the save store (prefs.db inside it)");
  app.add_option("--store", o.store, "Save store file (default: the user's data folder)");
  app.add_option("--assets", o.assets, "Folder of scene and template files");
  app.add_option("--remote", o.remote, "Address of the remote configuration document (http or https)");
  app.add_option("--graphics", o.graphics, "Graphics level the autopilot picks on a first launch (0-3)")
      ->check(CLI::Range(0, 3));
  app.add_option("--record", o.record, "Write the input of this run to a file");
  app.add_option("--replay", o.replay, "Play a recorded input file instead of the autopilot");
  app.add_flag("--quiet", o.quiet, "Print only the report");
  WindowSessionOptions w;
  bool headless = false;
  std::string size;
  app.add_flag("--headless", headless, "Play without a window (the autopilot or a recording)");
  app.add_flag("--autopilot", w.autopilot, "Let the autopilot play in the window");
  app.add_option("--window", size, "Window size WxH (default: the last one, else 1280x720)")
      ->check([&w](const std::string& s) { return ParseWindowSize(s, w.width, w.height) ? "" : "expected WxH, e.g. 1280x720"; });
  bool fullscreen = false, windowed = false;
  app.add_flag("--fullscreen", fullscreen, "Fill the screen (default: the last mode)");
  app.add_flag("--windowed", windowed, "Play in a window (default: the last mode)")->excludes("--fullscreen");
  app.add_option("--frame-cap", w.frameCap, "Frames per second at most in the window (0: vsync only)")->check(CLI::NonNegativeNumber);
  CLI11_PARSE(app, argc, argv);

  if (headless) return RunHeadlessSession(std::move(o));
  w.session = std::move(o);
  if (fullscreen || windowed) w.fullscreen = fullscreen ? 1 : 0;
  w.secondsLimit = app.count("--seconds") > 0;
  return RunWindowOrHeadless(std::move(w));
}
