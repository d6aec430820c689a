// Mapping JSON documents onto records of strings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/net/JsonMapping.h"
#include "tests/runtime/FuzzFindings.h"

namespace {

using ::testing::HasSubstr;

// The two records of the remote document, as gameplay declares them.
struct NineFields {
  // Members are spelled like their JSON keys, but the link between them is the table below.
  std::string IsEnabled, AppTitle, IconUrl, InterstitialSpriteUrl, Id, Text, FRate, TotalInterstitialPerc,
      HouseInterstitialPerc;
  static constexpr auto JsonKeys() {
    using K = JsonKey<NineFields>;
    // The array's length is deduced from its entries, so a new field needs a member and one more
    // entry, with no count to update.
    return std::array{K{"IsEnabled", &NineFields::IsEnabled},
                      K{"AppTitle", &NineFields::AppTitle},
                      K{"IconUrl", &NineFields::IconUrl},
                      K{"InterstitialSpriteUrl", &NineFields::InterstitialSpriteUrl},
                      K{"Id", &NineFields::Id},
                      K{"Text", &NineFields::Text},
                      K{"FRate", &NineFields::FRate},
                      K{"TotalInterstitialPerc", &NineFields::TotalInterstitialPerc},
                      K{"HouseInterstitialPerc", &NineFields::HouseInterstitialPerc}};
  }
};

// Shares its first two keys with NineFields, so one document can fill both records.
struct FourFields {
  std::string TotalInterstitialPerc, HouseInterstitialPerc, UsingAppLovin, RewardedAppLovin;
  static constexpr auto JsonKeys() {
    using K = JsonKey<FourFields>;
    return std::array{K{"TotalInterstitialPerc", &FourFields::TotalInterstitialPerc},
                      K{"HouseInterstitialPerc", &FourFields::HouseInterstitialPerc},
                      K{"UsingAppLovin", &FourFields::UsingAppLovin},
                      K{"RewardedAppLovin", &FourFields::RewardedAppLovin}};
  }
  // Lets a test compare the whole record at once. The order here must match the expected values
  // written in the cases.
  std::array<std::string, 4> Values() const {
    return {TotalInterstitialPerc, HouseInterstitialPerc, UsingAppLovin, RewardedAppLovin};
  }
};

// Starts each field as "old", so a test can tell a field that was emptied from one that was left
// alone.
FourFields Stale() { return {"old", "old", "old", "old"}; }

// Must stay equal to Stale().Values(), or the checks for an untouched record would fail.
const std::array<std::string, 4> kUntouched = {"old", "old", "old", "old"};

// One document and the record expected after it. Where maps is false, values is kUntouched.
struct MapCase {
  const char* name;
  std::string text;
  bool maps;
  std::array<std::string, 4> values;  // Total, House, UsingAppLovin, RewardedAppLovin after mapping
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

// A document that maps replaces all four fields: a missing key or a value that is not a string
// gives "", not "old". Of duplicate keys the last one counts even when it is no string, so "1"
// followed by the number 2 gives "". Keys are compared after their escapes are decoded, with case
// and spaces significant.
class JsonMappingRules : public ::testing::TestWithParam<MapCase> {};

TEST_P(JsonMappingRules, MapOrLeaveUntouched) {
  const MapCase& c = GetParam();
  FourFields record = Stale();
  std::string error;
  EXPECT_EQ(MapJson(c.text, record, {}, &error), c.maps) << error;
  // Checked for both outcomes: a refused document must not leave the record partly filled, even
  // when a good value comes before the error, as in TrailingComma.
  EXPECT_EQ(record.Values(), c.values);
  // The error text must be empty exactly when mapping succeeds.
  EXPECT_EQ(error.empty(), c.maps);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, JsonMappingRules, ::testing::Values(
    MapCase{"AllKeys", R"({"TotalInterstitialPerc":"40","HouseInterstitialPerc":"60","UsingAppLovin":"0","RewardedAppLovin":"1"})", true, {"40", "60", "0", "1"}},
    MapCase{"WhitespaceAround", " \n\t{ \"UsingAppLovin\" : \"1\" }\r\n ", true, {"", "", "1", ""}},
    MapCase{"MissingKeysEmpty", R"({"HouseInterstitialPerc":"5"})", true, {"", "5", "", ""}},
    MapCase{"EmptyObject", "{}", true, {"", "", "", ""}},
    MapCase{"UnknownKeysIgnored", R"({"Other":"x","UsingAppLovin":"1","Deep":{"a":[1,2]}})", true, {"", "", "1", ""}},
    MapCase{"CaseVariantIsUnknown", R"({"usingAppLovin":"1","USINGAPPLOVIN":"2","TotalInterstitialPerc ":"3"})", true, {"", "", "", ""}},
    MapCase{"NonStringValuesEmpty", R"({"TotalInterstitialPerc":50,"HouseInterstitialPerc":true,"UsingAppLovin":null,"RewardedAppLovin":["1"]})", true, {"", "", "", ""}},
    MapCase{"ObjectValueEmpty", R"({"RewardedAppLovin":{"RewardedAppLovin":"1"}})", true, {"", "", "", ""}},
    MapCase{"NestedKeyIsNotTopLevel", R"({"x":{"UsingAppLovin":"1"},"y":[{"UsingAppLovin":"2"}]})", true, {"", "", "", ""}},
    MapCase{"LastDuplicateWins", R"({"UsingAppLovin":"1","UsingAppLovin":"2"})", true, {"", "", "2", ""}},
    MapCase{"LastDuplicateNotAString", R"({"UsingAppLovin":"1","UsingAppLovin":2})", true, {"", "", "", ""}},
    MapCase{"EscapesDecoded", R"({"U\u0073ingAppLovin":"a\"b\\c\u00e9\n"})", true, {"", "", "a\"b\\c\xc3\xa9\n", ""}},
    MapCase{"EmptyText", "", false, kUntouched},
    MapCase{"OnlyWhitespace", "  \n ", false, kUntouched},
    MapCase{"Array", R"([{"UsingAppLovin":"1"}])", false, kUntouched},
    MapCase{"Number", "42", false, kUntouched},
    MapCase{"String", R"("UsingAppLovin")", false, kUntouched},
    MapCase{"Null", "null", false, kUntouched},
    MapCase{"Garbage", "<html>not found</html>", false, kUntouched},
    MapCase{"Unterminated", R"({"UsingAppLovin":"1")", false, kUntouched},
    MapCase{"TrailingComma", R"({"UsingAppLovin":"1",})", false, kUntouched},
    MapCase{"SingleQuotes", R"({'UsingAppLovin':'1'})", false, kUntouched},
    MapCase{"Comment", R"(/* c */ {"UsingAppLovin":"1"})", false, kUntouched},
    MapCase{"TwoObjects", R"({"UsingAppLovin":"1"}{"UsingAppLovin":"2"})", false, kUntouched},
    MapCase{"ObjectThenGarbage", R"({"UsingAppLovin":"1"} x)", false, kUntouched},
    MapCase{"ObjectThenNul", std::string(R"({"UsingAppLovin":"1"})") + '\0', false, kUntouched},
    MapCase{"InvalidUtf8", "{\"UsingAppLovin\":\"\xff\"}", false, kUntouched},
    MapCase{"ControlCharInString", "{\"UsingAppLovin\":\"a\nb\"}", false, kUntouched}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

std::string Nested(int depth) {
  // {"a":[[...]]} with depth levels in all, the object included.
  return R"({"a":)" + std::string(static_cast<size_t>(depth - 1), '[') +
         std::string(static_cast<size_t>(depth - 1), ']') + R"(,"UsingAppLovin":"1"})";
}

// One document with the limits it is mapped under. Empty braces for limits mean the defaults,
// which the cases pin at 32 levels and 1048576 bytes.
struct LimitCase {
  const char* name;
  std::string text;
  JsonMapLimits limits;
  bool maps;
  std::string reason;  // part of the error when it does not map
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// Both limits are inclusive, so cases come in pairs at and just over them. Nested(4) is the object
// plus three arrays and passes maxDepth 4; Nested(5) fails. The text 200000 levels deep is about
// 400 kB, below the default size limit, so depth has to be what refuses it.
class JsonMappingLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(JsonMappingLimits, RefusedForTheRightReason) {
  const LimitCase& c = GetParam();
  FourFields record = Stale();
  std::string error;
  EXPECT_EQ(MapJson(c.text, record, c.limits, &error), c.maps) << error;
  if (c.maps) {
    // Both Nested and PaddedTo carry this key. In Nested it follows the arrays, so finding "1"
    // shows that mapping went on correctly after them.
    EXPECT_EQ(record.UsingAppLovin, "1");
  } else {
    EXPECT_EQ(record.Values(), kUntouched);
    // Matching the reason makes sure the intended limit refused the text, not some other error.
    EXPECT_THAT(error, HasSubstr(c.reason));
  }
}

// The object is 21 bytes long, so PaddedTo(64) adds 43 spaces. Trailing whitespace is valid JSON,
// which leaves size as the sole difference between cases. A size below 21 would cut the object
// itself.
std::string PaddedTo(size_t size) {
  std::string s = R"({"UsingAppLovin":"1"})";
  s.resize(size, ' ');
  return s;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, JsonMappingLimits, ::testing::Values(
    LimitCase{"DepthAtTheLimit", Nested(4), {.maxDepth = 4}, true, ""},
    LimitCase{"DepthOverTheLimit", Nested(5), {.maxDepth = 4}, false, "nested deeper than 4"},
    LimitCase{"DefaultDepthAtTheLimit", Nested(32), {}, true, ""},
    LimitCase{"VeryDeepNestingStopsEarly", Nested(200000), {}, false, "nested deeper than 32"},
    LimitCase{"SizeAtTheLimit", PaddedTo(64), {.maxBytes = 64}, true, ""},
    LimitCase{"SizeOverTheLimit", PaddedTo(65), {.maxBytes = 64}, false, "over the limit of 64"},
    LimitCase{"DefaultSizeAtTheLimit", PaddedTo(size_t{1} << 20), {}, true, ""},
    LimitCase{"DefaultSizeOverTheLimit", PaddedTo((size_t{1} << 20) + 1), {}, false, "over the limit of 1048576"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(JsonMapping, OneDocumentFillsBothRecordsInOneCallEach) {
  // Holds the keys of both records, so each call also meets keys that its record does not have and
  // must ignore them. The line breaks fall between members, where JSON allows them.
  const std::string doc = R"({"IsEnabled":"true","AppTitle":"Other Game","IconUrl":"http://127.0.0.1/i.png",
    "InterstitialSpriteUrl":"http://127.0.0.1/s.png","Id":"com.example.other","Text":"Play now","FRate":"4.5",
    "TotalInterstitialPerc":"40","HouseInterstitialPerc":"60","UsingAppLovin":"1","RewardedAppLovin":"0"})";
  NineFields nine;
  ASSERT_TRUE(MapJson(doc, nine));
  EXPECT_EQ(nine.IsEnabled, "true");
  EXPECT_EQ(nine.AppTitle, "Other Game");
  EXPECT_EQ(nine.IconUrl, "http://127.0.0.1/i.png");
  EXPECT_EQ(nine.InterstitialSpriteUrl, "http://127.0.0.1/s.png");
  EXPECT_EQ(nine.Id, "com.example.other");
  EXPECT_EQ(nine.Text, "Play now");
  EXPECT_EQ(nine.FRate, "4.5");
  EXPECT_EQ(nine.TotalInterstitialPerc, "40");
  EXPECT_EQ(nine.HouseInterstitialPerc, "60");

  // The second call reads the same text afresh; the two percentages must arrive in this record as
  // well as in the first.
  FourFields four;
  ASSERT_TRUE(MapJson(doc, four));
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(four.Values(), (std::array<std::string, 4>{"40", "60", "1", "0"}));
}

// This form takes key and pointer pairs instead of a record. Two entries name "A" and both must
// receive "1", while b, whose key is absent, goes from "old" to empty.
TEST(JsonMapping, FieldListFormFillsEveryFieldThatNamesAKey) {
  std::string a = "old", b = "old", alsoA = "old";
  ASSERT_TRUE(MapJson(R"({"A":"1"})", {{"A", &a}, {"B", &b}, {"A", &alsoA}}));
  EXPECT_EQ(a, "1");
  EXPECT_EQ(b, "");
  EXPECT_EQ(alsoA, "1");
}

// Inputs the fuzzer found troublesome, kept under fixtures/net/, must map or fail cleanly.
class JsonMappingFuzzFindings : public ::testing::TestWithParam<std::filesystem::path> {};
// Keeps gtest from failing the suite when there are no fixtures to run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(JsonMappingFuzzFindings);

TEST_P(JsonMappingFuzzFindings, MapsOrFailsCleanly) {
  // Binary mode keeps line endings and other bytes as they are in the file, so the parser sees the
  // exact input.
  std::ifstream in(GetParam(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FourFields record = Stale();
  std::string error;
  // Mapping may succeed or fail, and success has no further check, as the fixtures carry no
  // expected values. The default limits apply, so an oversized or too deep fixture counts as a
  // clean failure if the record stays as it was and an error is given.
  if (!MapJson(text, record, {}, &error)) {
    EXPECT_EQ(record.Values(), kUntouched);
    EXPECT_FALSE(error.empty());
  }
}

// The prefix selects the fixtures meant for this suite; the image tests look for their own prefix.
INSTANTIATE_TEST_SUITE_P(Fixtures, JsonMappingFuzzFindings,
                         ::testing::ValuesIn(fuzz_findings::Find("JsonMappingFuzz-")), fuzz_findings::CaseName);

}  // namespace
