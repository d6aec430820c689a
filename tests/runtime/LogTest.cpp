// One event is one line: whatever a message carries, the log never prints a line break or a
// terminal control inside it, and text from outside is shown quoted.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Log.h"
#include "runtime/LogCapture.h"

namespace {

TEST(LogTest, ControlCharactersAreEscapedSoOneEventIsOneLine) {
  struct Case {
    std::string message, logged;
  };
  const std::vector<Case> cases = {
      {"plain text, with a tab\tand ü", "plain text, with a tab\tand ü"},
      {"a\nb", "a\\nb"},
      {"picture http://x/a.png\n[error] forged", "picture http://x/a.png\\n[error] forged"},
      {"carriage\rreturn", "carriage\\rreturn"},
      {"escape \x1b[2K and bell \x07 and delete \x7f", "escape \\x1b[2K and bell \\x07 and delete \\x7f"},
      {"a C1 control \xc2\x9b" "31m", "a C1 control \\xc2\\x9b31m"},
      {std::string("nul \0 inside", 12), "nul \\x00 inside"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Log::Warning(c.message);
    ASSERT_EQ(log.Messages(LogLevel::Warning).size(), 1u);
    EXPECT_EQ(log.Messages(LogLevel::Warning)[0], c.logged);
  }
}

TEST(LogTest, QuotedTextShowsWhereItStartsAndEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://127.0.0.1/a.png", "\"http://127.0.0.1/a.png\""},
      {"", "\"\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {"two\nlines\ttab", "\"two\\nlines\\ttab\""},
      {"é", "\"é\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Quoted(text), quoted) << text;
  EXPECT_EQ(EscapeControls("a\tb\nc"), "a\\tb\\nc");
}

}  // namespace
