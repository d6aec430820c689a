// The game's command line: parses the options and runs the session they ask for: a window
// when a display is there, else (or with --headless) the headless session. A bad command line
// is one line on standard error and exit status 2.

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/Balance.h"
#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/HeadlessSession.h"
#include "app/WindowSession.h"

int main(int argc, char** argv) {
  const std::string data = FindGameData();
  if (argc > 1 && std::string_view(argv[1]) == "balance") return RunBalanceCommand(argc - 1, argv + 1, data);
  SessionOptions defaults;
  if (!data.empty()) defaults.assets = data + "/assets";
  CommandLine cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::move(defaults));
  if (cl.outcome == CommandLine::Outcome::Help) {
    fmt::print("{}", cl.text);
    return 0;
  }
  if (cl.outcome == CommandLine::Outcome::Run && cl.options.assets.empty())
    cl.text = "no game data in " + ExpectedGameData() + "; name the assets folder with --assets DIR";
  if (cl.outcome == CommandLine::Outcome::Run && cl.text.empty()) cl.text = PrepareSessionPaths(cl.options);
  if (!cl.text.empty()) {
    fmt::print(stderr, "citygame: {}\n", cl.text);
    return 2;
  }
  if (cl.frontEnd.headless) return RunHeadlessSession(std::move(cl.options));
  WindowSessionOptions w;
  w.session = std::move(cl.options);
  w.width = cl.frontEnd.width;
  w.height = cl.frontEnd.height;
  w.fullscreen = cl.frontEnd.fullscreen;
  w.autopilot = cl.frontEnd.autopilot;
  w.frameCap = cl.frontEnd.frameCap;
  w.secondsLimit = cl.frontEnd.secondsGiven;
  return RunWindowOrHeadless(std::move(w));
}
