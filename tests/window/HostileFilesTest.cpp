// The window's own files as a careless or hostile user leaves them beside the store: a folder,
// a pipe, a device or a link to one in place of settings.json or window.txt, and numbers out of
// range. The game starts and plays (no abort, no hang on a pipe), says what it found in one
// warning each, and leaves what is not a file of its own where it is; a damaged file is kept.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/window/VirtualDisplay.h"
#include "tests/window/WindowHarness.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A character device like /dev/null (needs root; otherwise a link to /dev/null).
void MakeDevice(const fs::path& p) {
  if (mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) fs::create_symlink("/dev/null", p);
}

struct Thing {
  const char* name;
  std::function<void(const fs::path& scratch, const fs::path& at)> make;
  /// A part of the warning naming it; for a damaged file, the copy set aside.
  const char* warning;
  bool damaged = false;
};

const std::vector<Thing>& Things() {
  static const std::vector<Thing> things = {
      {"folder", [](auto&, auto& p) { fs::create_directory(p), std::ofstream(p / "inside") << "kept"; }, "a folder"},
      {"pipe", [](auto&, auto& p) { mkfifo(p.c_str(), 0600); }, "a pipe"},
      {"device", [](auto&, auto& p) { MakeDevice(p); }, "a device"},
      {"link to a folder", [](auto& s, auto& p) { fs::create_directory(s / "d"), fs::create_directory_symlink(s / "d", p); },
       "a folder"},
      {"link to a pipe", [](auto& s, auto& p) { mkfifo((s / "p").c_str(), 0600), fs::create_symlink(s / "p", p); },
       "a pipe"},
      {"link to a device", [](auto& s, auto& p) { MakeDevice(s / "n"), fs::create_symlink(s / "n", p); }, "a device"},
  };
  return things;
}

}  // namespace

TEST(WindowHostileFilesTest, TheWindowStartsWhateverStandsInPlaceOfItsFilesAndLeavesItAlone) {
  ASSERT_FALSE(VirtualDisplay::Shared().Name().empty()) << VirtualDisplay::Shared().Error();
  std::vector<Thing> settings = Things(), window = Things();
  // Numbers out of range: a key code past int, a window size past the limits.
  settings.push_back({"numbers out of range",
                      [](auto&, auto& p) {
                        std::ofstream(p) << R"({"mouseSensitivity": 1e300, "bindings": {"jump": "Key99999999999", "fire": "Key4294967383"}})";
                      },
                      "", false});
  window.push_back({"numbers out of range", [](auto&, auto& p) { std::ofstream(p) << "99999999999 4294967896 7\n"; },
                    "window.txt.damaged-", true});
  // Each run puts one thing in place of each file, paired so that every kind meets both files.
  for (size_t i = 0; i < settings.size(); ++i) {
    const Thing& s = settings[i];
    const Thing& w = window[(i + 1) % window.size()];
    SCOPED_TRACE(std::string("settings.json: ") + s.name + ", window.txt: " + w.name);
    const fs::path data = TempFolder("hostile");
    fs::create_directories(data / "scratch");
    s.make(data / "scratch", data / "settings.json");
    w.make(data / "scratch", data / "window.txt");
    const std::string windowBefore = fs::is_regular_file(fs::symlink_status(data / "window.txt")) ? Slurp(data / "window.txt") : "";
    const fs::file_type settingsType = fs::symlink_status(data / "settings.json").type();
    const fs::file_type windowType = fs::symlink_status(data / "window.txt").type();

    // A bound far past a normal start: a start that blocks on a pipe fails here, not by hanging.
    const std::string cmd = "env DISPLAY=" + VirtualDisplay::Shared().Name() +
                            " LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout 300 " +
                            CITYGAME_EXE + " --autopilot --seconds 2 --data-dir " + data.string() + " >" +
                            (data / "out.txt").string() + " 2>" + (data / "err.txt").string() + " </dev/null";
    const int raw = std::system(cmd.c_str());
    const std::string err = Slurp(data / "err.txt");
    ASSERT_TRUE(WIFEXITED(raw)) << err;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << "124: the start hung; 134: it aborted\n" << err;

    auto warningAbout = [&](const std::string& file, const char* part) {
      std::istringstream lines(err);
      for (std::string line; std::getline(lines, line);)
        if (line.starts_with("[warning]") && line.find(file) != std::string::npos && line.find(part) != std::string::npos)
          return true;
      return false;
    };
    if (*s.warning) {
      EXPECT_TRUE(warningAbout((data / "settings.json").string(), s.warning)) << err;
      EXPECT_EQ(fs::symlink_status(data / "settings.json").type(), settingsType) << "settings.json was moved or replaced";
    }
    if (w.damaged) {
      EXPECT_TRUE(warningAbout((data / "window.txt").string(), "damaged")) << err;
      std::vector<fs::path> aside;
      for (const auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().starts_with(w.warning)) aside.push_back(e.path());
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(Slurp(aside[0]), windowBefore) << "the damaged file is kept as it was";
    } else {
      EXPECT_TRUE(warningAbout((data / "window.txt").string(), w.warning)) << err;
      EXPECT_EQ(fs::symlink_status(data / "window.txt").type(), windowType) << "window.txt was moved or replaced";
    }
    for (const char* name : {"settings.json", "window.txt"}) {
      if (fs::is_directory(data / name) && !fs::is_symlink(data / name)) {
        EXPECT_EQ(Slurp(data / name / "inside"), "kept") << name;
      }
    }
  }
}
