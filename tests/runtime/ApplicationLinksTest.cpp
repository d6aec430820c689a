// Links: percent-encoding of outside values, the store links, the scheme filter, recording in
// headless runs and the desktop opener started without a shell.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/UrlBuilder.h"
#include "runtime/app/ApplicationServices.h"
#include "tests/support/TestWorld.h"

namespace {

namespace fs = std::filesystem;

// Checks how outside text is made part of a link and which links are then opened. The first tests
// call the encoding helpers directly, and the store link test builds an ApplicationServices from
// chosen settings and reads the result through the static Application functions. The opener tests
// start a real child process: a script generated in SetUp writes its arguments to a file, the test
// waits with WaitForOpeners, and only then compares the file with the link it passed. A link that
// is refused must leave no such file.
TEST(UrlBuilder, PercentEncodeKeepsOnlyTheUnreservedSet) {
  // Escapes are made byte by byte with upper-case hex digits: the two UTF-8 bytes C3 A9 give
  // "%C3%A9", and a space gives "%20" rather than "+".
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"com.city_game-2~x", "com.city_game-2~x"},
      {"AZaz09", "AZaz09"},
      {"x&y=1 #", "x%26y%3D1%20%23"},
      {"a/b?c", "a%2Fb%3Fc"},
      {"100%", "100%25"},
      {"+;,'\"$()", "%2B%3B%2C%27%22%24%28%29"},
      {"\xC3\xA9", "%C3%A9"},
      {"\n\x7F", "%0A%7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
  // The length 3 is given because a plain literal would end at its zero byte, leaving just "a" to
  // encode.
  EXPECT_EQ(PercentEncode(std::string_view("a\0b", 3)), "a%00b");
}

TEST(UrlBuilder, HostileIdStaysOneQueryValue) {
  std::string link = AppendQueryValue("market://details?id=", "x&y=1 #");
  EXPECT_EQ(link, "market://details?id=x%26y%3D1%20%23");
  // The fixed prefix holds none of these characters, so a match could only come from the value.
  EXPECT_EQ(link.find_first_of("&# "), std::string::npos);
  // The first '=' must be the prefix's own: the link has 35 characters and the encoded value 15,
  // so it sits at 35 - 15 - 1 = 19, right before the value.
  EXPECT_EQ(link.find('='), link.size() - std::string("x%26y%3D1%20%23").size() - 1);
}

TEST(ApplicationStoreLinks, BuiltFromTheSettingsAndTheEncodedId) {
  TestWorld t;
  ApplicationSettings s;
  s.identifier = "com.example.city";
  s.storeWebDetailsBase = "https://apps.test/details?id=";
  // Not used by name below, but it has to stay alive: the static Application functions answer from
  // its settings.
  ApplicationServices services(s);
  EXPECT_EQ(Application::Identifier(), "com.example.city");
  EXPECT_EQ(Application::StoreDeepLink(Application::Identifier()), "market://details?id=com.example.city");
  EXPECT_EQ(Application::StoreWebPage("x&y=1 #"), "https://apps.test/details?id=x%26y%3D1%20%23");
}

/// A temporary folder with an opener script that writes its argument count and arguments,
/// one per line, and notes whether descriptor 47 of the test process reached it.
class ApplicationOpenerTest : public ::testing::Test {
 protected:
  // Fixed in advance because the script is written in SetUp, before the descriptor is opened.
  static constexpr int kProbeFd = 47;

  void SetUp() override {
    // Process id and test name together keep test processes that run side by side out of each
    // other's folder.
    dir = fs::temp_directory_path() / ("app-opener-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    out = dir / "argv";
    script = dir / "opener.sh";
    // The script collects its lines in a temporary name and renames it last, so "argv" is either
    // absent or complete. The unnamed stream closes at the end of this statement; a script still
    // open for writing could not be executed.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "out='" << out.string() << "'\n"
                          << "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                          << "if [ -e /proc/$$/fd/" << kProbeFd << " ]; then echo inherited >> \"$out.tmp\"; fi\n"
                          << "mv \"$out.tmp\" \"$out\"\n";
    // A file made by ofstream has no execute permission, so it has to be added before the script
    // can be started.
    fs::permissions(script, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir); }

  ApplicationSettings Desktop() const {
    ApplicationSettings s;
    s.linkMode = LinkMode::Open;
    s.opener = script.string();
    return s;
  }
  /// The lines the opener wrote, or none when it did not run.
  std::vector<std::string> OpenerLines() const {
    std::vector<std::string> lines;
    std::ifstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  TestWorld t;
  fs::path dir, out, script;
};

TEST_F(ApplicationOpenerTest, OnlyWebAndStoreSchemesAreOpened) {
  struct Case {
    std::string url;
    bool opened;
  } cases[] = {
      {"http://city.test/", true},
      {"https://city.test/a?b=c", true},
      {"market://details?id=com.citygame.app", true},
      {"HTTPS://CITY.TEST/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"intent://x#Intent;end", false},
      {"mailto:a@city.test", false},
      {"/usr/bin/id", false},
      {"-a https://city.test/", false},
      {" https://city.test/", false},
      {"https://city.test/\nsecond line", false},
      {"", false},
  };
  ApplicationServices services(Desktop());
  size_t refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Drops the previous case's output, which could otherwise pass for this one's or make a
    // refused link look opened.
    fs::remove(out);
    t.log().Clear();
    Application::OpenURL(c.url);
    // The child runs on its own, so its file may be read only after this wait. Zero means that no
    // opener failed.
    EXPECT_EQ(services.WaitForOpeners(), 0);
    if (c.opened) {
      EXPECT_EQ(OpenerLines(), (std::vector<std::string>{"1", c.url}));
      EXPECT_EQ(services.OpenedLinks().back(), c.url);
      EXPECT_EQ(t.log().Count(LogLevel::Warning), 0u);
    } else {
      ++refused;
      EXPECT_FALSE(fs::exists(out)) << "nothing may be started";
      EXPECT_EQ(t.log().Count(LogLevel::Warning), 1u);
    }
  }
  EXPECT_EQ(services.RefusedLinkCount(), refused);
  // Of the 13 cases 9 are refused, so 4 links are recorded as opened.
  EXPECT_EQ(services.OpenedLinks().size(), std::size(cases) - refused);
}

TEST_F(ApplicationOpenerTest, HostileLinkReachesTheOpenerAsOneArgumentAndNoShellRunsIt) {
  // A descriptor of the game (like the save store's) that the opener must not inherit.
  int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  // dup2 leaves close-on-exec off on the copy, so descriptor 47 would pass through exec unless it
  // is closed when the opener is started.
  ASSERT_EQ(::dup2(fd, kProbeFd), kProbeFd);
  ::close(fd);

  const std::string marker = (dir / "ran").string();
  // Four shell constructs each try to create a file of their own, numbered 1 to 4: a semicolon,
  // $(), backticks and &&. A file that appears tells which one was interpreted.
  const std::string link = "https://city.test/a b?q=\"x\" 'y';touch " + marker + "1;$(touch " + marker + "2)`touch " +
                           marker + "3`&&touch " + marker + "4|cat";
  ApplicationServices services(Desktop());
  Application::OpenURL(link);
  EXPECT_EQ(services.WaitForOpeners(), 0);
  ::close(kProbeFd);

  // Comparing the whole list also shows that the script added no "inherited" line.
  EXPECT_EQ(OpenerLines(), (std::vector<std::string>{"1", link}));
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(fs::exists(marker + std::to_string(i))) << i;
}

TEST_F(ApplicationOpenerTest, HeadlessRunRecordsLinksAndStartsNothing) {
  ApplicationSettings s = Desktop();
  // The working opener script stays in the settings, so a link that was started after all would
  // leave a file behind.
  s.linkMode = LinkMode::Record;
  ApplicationServices services(s);
  Application::OpenURL(Application::StoreDeepLink(Application::Identifier()));
  Application::OpenURL("https://city.test/");
  Application::OpenURL("ftp://city.test/");
  EXPECT_EQ(services.OpenedLinks(),
            (std::vector<std::string>{"market://details?id=com.citygame.app", "https://city.test/"}));
  EXPECT_EQ(services.RunningOpeners(), 0u);
  EXPECT_EQ(services.RefusedLinkCount(), 1u);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ApplicationOpenerTest, MissingOpenerIsAWarningAndAFailingOneIsCounted) {
  ApplicationSettings s = Desktop();
  s.opener = (dir / "no-such-opener").string();
  {
    ApplicationServices services(s);
    Application::OpenURL("https://city.test/");
    // No child is left to wait for: the failed start is known when OpenURL returns, and it shows
    // as one warning.
    EXPECT_EQ(services.RunningOpeners(), 0u);
    EXPECT_EQ(t.log().Count(LogLevel::Warning), 1u);
  }
  t.log().Clear();
  s.opener = "false";  // found on PATH, exits with status 1
  ApplicationServices services(s);
  Application::OpenURL("https://city.test/");
  EXPECT_EQ(services.WaitForOpeners(), 1);
}

}  // namespace
