// The game's command line: parses the options and runs the session they ask for.

#include <CLI/CLI.hpp>

#include <string_view>

#include "app/Balance.h"
#include "app/HeadlessSession.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "balance") return RunBalanceCommand(argc - 1, argv + 1, GAME_SOURCE_DIR);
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
  app.add_option("--metrics", o.metrics, "Write the session's metrics as one JSON line to this file");
  app.add_option("--series", o.series, "Write the session's samples every 10 simulated seconds to this CSV file");
  CLI11_PARSE(app, argc, argv);

  return RunHeadlessSession(std::move(o));
}
