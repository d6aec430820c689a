// The house ad against a loopback server: the document's values, the icon and full-screen
// forms, the game's own id, clicks, and what failed downloads leave behind.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/SaveKeys.h"
#include "monetisation/GetJSON.h"
#include "monetisation/RemoteDocument.h"
#include "platform/Application.h"
#include "platform/Prefs.h"
#include "platform/net/ImageDecode.h"
#include "platform/ui/Ui.h"
#include "tests/support/PictureEncoding.h"
#include "tests/kits/UiTestPng.h"
#include "tests/monetisation/MonetisationFixture.h"

namespace {

using namespace monetisation_test;
using ui_test::EncodePng;
using ui_test::GradientRgba;

/// The objects of one house ad as a scene sets them up.
struct HouseAdScene {
  // These are plain pointers and do not turn null when the world destroys an object. A test that
  // expects removal must take a Ref beforehand.
  GameObject* ad = nullptr;
  UiImage* image = nullptr;
  GameObject* caption = nullptr;
  GameObject* close = nullptr;
  GameObject* ratePanel = nullptr;
  GetJSON* house = nullptr;
};

class GetJSONTest : public MonetisationTest {
 protected:
  GetJSONTest() {
    // The two pictures differ in size, so a sprite's rectangle tells which one was downloaded: 3 x
    // 2 for the icon, 4 x 5 for the full-screen form.
    server.PutBytes("/icon.png", EncodePng(3, 2, GradientRgba(3, 2)));
    server.PutBytes("/full.png", EncodePng(4, 5, GradientRgba(4, 5)));
    // A complete document that shows the icon form. Tests vary it with With(), which works on a
    // copy, so a change made for one house ad does not leak into the next.
    base = {{"IsEnabled", "true"},
            {"AppTitle", "Other App"},
            {"IconUrl", server.Url("/icon.png")},
            {"InterstitialSpriteUrl", server.Url("/full.png")},
            {"Id", "com.example.other"},
            {"Text", "Play Other App"},
            {"FRate", "5"},
            {"TotalInterstitialPerc", "40"},
            {"HouseInterstitialPerc", "60"}};
  }

  /// A house ad showing the scene's picture, tinted clear, caption and close button hidden.
  HouseAdScene Build(bool interstitial, const std::string& url = "") {
    // Numbered names keep the objects apart when one test builds several house ads in the same
    // world: the first gets HouseAd1, the second HouseAd2.
    const std::string n = std::to_string(++built_);
    HouseAdScene s;
    s.ad = t.Object("HouseAd" + n);
    s.image = s.ad->AddComponent<UiImage>();
    s.image->SetSprite(sceneSprite.get());
    // The starting colour has zero alpha, so a test that later reads white knows the component
    // changed the tint along with the picture.
    s.image->color = kSceneColor;
    s.caption = t.Object("Caption" + n);
    s.caption->AddComponent<UiText>()->text = "scene caption";
    // The caption and the close button start switched off. Finding either one active afterwards
    // therefore proves that GetJSON switched it on.
    s.caption->SetActive(false);
    s.close = t.Object("Close" + n);
    s.close->SetActive(false);
    s.ratePanel = t.Object("RatePanel" + n);
    // The component sits on an object of its own, so a test can switch that object off without
    // touching the ad. Its fields are filled in after AddComponent returns, so Build must finish
    // before Settle runs the frames in which the document is fetched.
    s.house = t.Object("House" + n)->AddComponent<GetJSON>();
    s.house->HouseAd = s.ad;
    s.house->HouseAdText = s.caption;
    s.house->CloseButton = s.close;
    s.house->FRatePanel = s.ratePanel;
    s.house->interstitial = interstitial;
    // An empty url leaves the choice to MonetisationSettings::documentUrl, which the fixture
    // points at /config.json on the loopback server.
    s.house->url = url;
    return s;
  }

  /// The house ad still shows exactly what the scene gave it.
  static void ExpectAsSceneSetUp(const HouseAdScene& s, const std::string& label) {
    // The sprite is compared by address, so even a downloaded picture with equal pixels would
    // count as a change. The close button is not checked here, because a full-screen ad whose
    // picture failed still switches it on.
    EXPECT_TRUE(s.ad->ActiveSelf()) << label;
    EXPECT_EQ(s.image->sprite, sceneSprite.get()) << label;
    EXPECT_EQ(s.image->color, kSceneColor) << label;
    EXPECT_FALSE(s.caption->ActiveSelf()) << label;
    EXPECT_EQ(s.caption->GetComponent<UiText>()->text, "scene caption") << label;
  }

  static constexpr Color kSceneColor{1, 1, 1, 0};
  // Images receive the bare pointer from get(), so this static owner keeps the sprite alive across
  // the scenes of the whole suite. It is shared, so a test must not modify it.
  static inline std::shared_ptr<Sprite> sceneSprite = Sprite::Create(Texture::Create(2, 2), {}, {0.5f, 0.5f});
  Members base;
  int built_ = 0;
};

TEST_F(GetJSONTest, IconFormReadsEveryValueAndShowsThePictureWithItsCaptionFetchingOnce) {
  // Kept in a variable because the component's json field is expected to hold the served text
  // character for character.
  const std::string doc = Document(base);
  server.Put("/config.json", doc);
  HouseAdScene s = Build(false);
  Settle();

  GetJSON& h = *s.house;
  EXPECT_EQ(h.json, doc);
  EXPECT_EQ(h.isEnabled, "true");
  EXPECT_EQ(h.appTitle, "Other App");
  EXPECT_EQ(h.iconUrl, server.Url("/icon.png"));
  EXPECT_EQ(h.interstitialSpriteUrl, server.Url("/full.png"));
  EXPECT_EQ(h.id, "com.example.other");
  EXPECT_EQ(h.text, "Play Other App");
  // The remote values stay text. The percentages are checked twice, first as the text received and
  // then as the integers parsed from it.
  EXPECT_EQ(h.FRate(), "5");
  EXPECT_EQ(h.totalInterstitialPercString, "40");
  EXPECT_EQ(h.houseInterstitialPercString, "60");
  EXPECT_EQ(h.totalInterstitialPerc, 40);
  EXPECT_EQ(h.houseInterstitialPerc, 60);

  // A changed address shows that a new sprite was set. This is an ASSERT because the lines below
  // would otherwise examine the scene's own 2 x 2 picture and report misleading differences.
  ASSERT_NE(s.image->sprite, sceneSprite.get());
  const Texture* shown = s.image->sprite->GetTexture();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Pixels(), GradientRgba(3, 2)) << "the downloaded icon, not the interstitial picture";
  EXPECT_EQ(s.image->sprite->GetRect(), (Rect{0, 0, 3, 2}));
  EXPECT_EQ(s.image->sprite->GetPivot(), (Vec2{0.5f, 0.5f}));
  EXPECT_EQ(s.image->color, Color::White());
  EXPECT_TRUE(s.caption->ActiveSelf());
  EXPECT_EQ(s.caption->GetComponent<UiText>()->text, "Play Other App");
  EXPECT_FALSE(s.close->ActiveSelf());
  EXPECT_EQ(server.Hits("/icon.png"), 1);
  // The document names both pictures, but the icon form must request just the one it displays.
  EXPECT_EQ(server.Hits("/full.png"), 0);

  GameObject& holder = s.house->gameObject();
  // Two frames pass while the holder is inactive, so the component really goes through being off.
  // Settle then gives a second fetch the time to show up in the hit count.
  holder.SetActive(false);
  t.Frames(2);
  holder.SetActive(true);
  Settle();
  EXPECT_EQ(server.Hits("/config.json"), 1) << "switched off and on again, it does not fetch again";
}

struct EnabledCase {
  const char* isEnabled;  // nullptr: no "IsEnabled" member
  bool interstitial;
  // The expected outcome: whether the ad stays active, downloads its picture and opens a link when
  // clicked.
  bool shown;
  // GoogleTest finds this friend through argument-dependent lookup and uses it to describe the
  // parameter in failure messages, where it would otherwise print raw bytes.
  friend void PrintTo(const EnabledCase& c, std::ostream* os) {
    *os << (c.interstitial ? "full screen, " : "icon, ")
        << (c.isEnabled ? '"' + std::string(c.isEnabled) + '"' : "missing");
  }
};

class GetJSONEnabledTest : public GetJSONTest, public ::testing::WithParamInterface<EnabledCase> {};

TEST_P(GetJSONEnabledTest, OnlyExactlyTrueShowsTheIconFormWhileTheFullScreenFormAlwaysShows) {
  const EnabledCase c = GetParam();
  // A null isEnabled makes With() remove the member, which is how the missing case is built.
  server.Put("/config.json", Document(With(base, "IsEnabled", c.isEnabled)));
  HouseAdScene s = Build(c.interstitial);
  Settle();
  const std::string picture = c.interstitial ? "/full.png" : "/icon.png";

  EXPECT_EQ(s.ad->ActiveSelf(), c.shown);
  // A hidden ad must not spend a request on its picture, so the expected count is zero rather than
  // merely an unused download.
  EXPECT_EQ(server.Hits(picture), c.shown ? 1 : 0);
  if (c.shown) {
    ASSERT_NE(s.image->sprite, sceneSprite.get());
    EXPECT_EQ(s.image->sprite->GetRect(), c.interstitial ? (Rect{0, 0, 4, 5}) : (Rect{0, 0, 3, 2}));
  } else {
    EXPECT_EQ(s.image->sprite, sceneSprite.get());
  }
  // The two forms differ in what accompanies the picture: the full-screen form gets a close button
  // and no caption, the icon form a caption and no close button.
  EXPECT_EQ(s.close->ActiveSelf(), c.shown && c.interstitial);
  EXPECT_EQ(s.caption->ActiveSelf(), c.shown && !c.interstitial);

  // The handler is called directly, even for a hidden ad, so the component's own check is tested
  // and not just the fact that an inactive object is hard to click. The full-screen case with
  // "false" still expects its link to open.
  s.house->HouseAdClicked();
  const std::vector<std::string> expected = {app.Settings().storeWebDetailsBase + "com.example.other"};
  EXPECT_EQ(app.OpenedLinks(), c.shown ? expected : std::vector<std::string>{}) << "a disabled house ad opens nothing";
}

// For the icon form the comparison is exact: a different case, a leading space or "1" all count as
// disabled. The full-screen cases use values the icon form would refuse, to show that the member
// does not decide there.
INSTANTIATE_TEST_SUITE_P(Variants, GetJSONEnabledTest,
                         ::testing::Values(EnabledCase{"true", false, true}, EnabledCase{"True", false, false},
                                           EnabledCase{"1", false, false}, EnabledCase{"TRUE", false, false},
                                           EnabledCase{" true", false, false}, EnabledCase{nullptr, false, false},
                                           EnabledCase{"True", true, true}, EnabledCase{"1", true, true},
                                           EnabledCase{"false", true, true}),
                         [](const auto& info) {
                           std::string name = info.param.interstitial ? "full_" : "icon_";
                           const std::string value = info.param.isEnabled ? info.param.isEnabled : "missing";
                           // Test names may hold only letters, digits and underscores, so other
                           // characters become underscores. The cast is needed because
                           // std::isalnum is undefined for negative char values.
                           for (char ch : value) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           // The index keeps names unique after the replacement. The fifth case, "
                           // true" in icon form, becomes icon__true_4.
                           return name + "_" + std::to_string(info.index);
                         });

TEST_F(GetJSONTest, TheGamesOwnIdRemovesTheHouseAdWithoutDownloadingAPicture) {
  // The house ad would advertise the running game itself, which is the condition for removing it.
  server.Put("/config.json", Document(With(base, "Id", Application::Identifier().c_str())));
  HouseAdScene icon = Build(false);
  HouseAdScene full = Build(true);
  // Taken while both objects still exist. A Ref tests false once its object is destroyed, so the
  // checks after Settle need not touch the plain pointers, which no longer point at live objects.
  Ref<GameObject> iconAd = icon.ad, fullAd = full.ad;
  Settle();

  EXPECT_FALSE(iconAd);
  EXPECT_FALSE(fullAd);
  // Each component fetches the document for itself, so two house ads make two requests.
  EXPECT_EQ(server.Hits("/config.json"), 2);
  EXPECT_EQ(server.Hits("/icon.png") + server.Hits("/full.png"), 0);
}

TEST_F(GetJSONTest, AClickOpensOnlyAPlainPackageIdOnTheStorePage) {
  struct Case {
    const char* id;
    // Among these ids, ASCII letters of both cases, digits, underscores and dots pass. Path and
    // query characters, spaces, percent signs, bytes outside ASCII and an empty id do not, since
    // the id is appended directly to the store address.
    bool opened;
  } cases[] = {{"com.example.other", true}, {"Com.Example_2.App9", true},
               {"x&y=1 #", false},          {"", false},
               {"com.example/../x", false}, {"com.example?id=evil", false},
               {"com example", false},      {"com.\xC3\xA9xample", false},
               {"com.example%2Fx", false}};
  HouseAdScene s = Build(false);
  // No frames run in this test, so no document arrives and the fields are set by hand. Without
  // "true" here the icon form would ignore every click, whatever its id.
  s.house->isEnabled = "true";
  for (const Case& c : cases) {
    // Clearing the log for each case makes the warning count below belong to this id alone.
    t.log().Clear();
    const size_t before = app.OpenedLinks().size();
    s.house->id = c.id;
    s.house->HouseAdClicked();

    if (c.opened) {
      ASSERT_EQ(app.OpenedLinks().size(), before + 1) << c.id;
      EXPECT_EQ(app.OpenedLinks().back(), app.Settings().storeWebDetailsBase + c.id);
      EXPECT_EQ(t.log().Count(LogLevel::Warning), 0u) << c.id;
    } else {
      EXPECT_EQ(app.OpenedLinks().size(), before) << c.id;
      const auto warnings = t.log().Messages(LogLevel::Warning);
      ASSERT_EQ(warnings.size(), 1u) << c.id;
      // The empty id is left out because find("") succeeds at position 0 in any string, so the
      // check would fail for a reason unrelated to echoing.
      if (*c.id) {
        EXPECT_EQ(warnings[0].find(c.id), std::string::npos) << "the hostile id is not echoed";
      }
    }
  }
  // The opener keeps its own count of refused links. Zero here means that the component turned the
  // bad ids away before calling it.
  EXPECT_EQ(app.RefusedLinkCount(), 0u) << "nothing hostile reached the link opener";
}

TEST_F(GetJSONTest, TheRateButtonOpensTheGamesPageStoresRatedAndHidesThePanel) {
  HouseAdScene s = Build(false);
  // This needs no document: the link is built from the game's own identifier, not from the id of
  // the advertised app.
  s.house->FRateClicked();

  EXPECT_EQ(app.OpenedLinks(),
            std::vector<std::string>{app.Settings().storeWebDetailsBase + app.Settings().identifier});
  // The fallback of -1 separates a value that was not stored from the 10 expected here.
  EXPECT_EQ(Prefs::GetInt(SaveKeys::Rated, -1), 10);
  EXPECT_FALSE(s.ratePanel->ActiveSelf());
}

TEST_F(GetJSONTest, MissingMembersReadEmptyOrZeroAndFRateIsTheExactText) {
  // The spaces around the text must survive, because FRate is handed on as it came and not trimmed
  // or parsed.
  server.Put("/spaced.json", Document(With(base, "FRate", " 4.5 stars ")));
  // Holds one known member and one unknown one. The unknown member must not make the whole
  // document unreadable.
  server.Put("/sparse.json", Document({{"IsEnabled", "false"}, {"Unknown", "x"}}));
  HouseAdScene spaced = Build(false, server.Url("/spaced.json"));
  HouseAdScene sparse = Build(false, server.Url("/sparse.json"));
  Settle();

  EXPECT_EQ(spaced.house->FRate(), " 4.5 stars ");
  EXPECT_EQ(sparse.house->FRate(), "");
  EXPECT_EQ(sparse.house->id, "");
  EXPECT_EQ(sparse.house->totalInterstitialPerc, 0) << "a document without the member reads 0, not the default";
  EXPECT_EQ(sparse.house->houseInterstitialPerc, 0);
  EXPECT_EQ(server.Hits("/config.json"), 0) << "a scene's own url wins over the setting";
}

TEST_F(GetJSONTest, AFailedOrUnreadableDocumentLeavesTheHouseAdAsTheSceneSetItUp) {
  struct Case {
    const char* path;
    // Where the body contains a readable IsEnabled, it says "false". Had such a document been
    // accepted, the icon ad would be hidden, so an ad that is still showing proves the refusal.
    const char* body;  // nullptr: nothing served (404)
    int status;
  } cases[] = {{"/missing.json", nullptr, 404},
               {"/error.json", R"({"IsEnabled": "false"})", 500},
               {"/garbage.json", "IsEnabled=false", 200},
               {"/array.json", R"([{"IsEnabled": "false"}])", 200},
               {"/empty.json", "", 200},
               {"/two.json", R"({"IsEnabled": "false"}{})", 200}};
  std::vector<HouseAdScene> scenes;
  for (const Case& c : cases) {
    if (c.body) server.Put(c.path, c.body, c.status);
    // The house ads are built in one world and settled together. Each has its own path, so the hit
    // counts stay separate.
    scenes.push_back(Build(false, server.Url(c.path)));
  }
  Settle();

  for (size_t i = 0; i < scenes.size(); ++i) {
    ExpectAsSceneSetUp(scenes[i], cases[i].path);
    EXPECT_EQ(scenes[i].house->isEnabled, "") << cases[i].path;
    // 100 is the value the field holds before a document is read. A document that was read but
    // lacks the member would give 0, so this tells a refused document from a sparse one.
    EXPECT_EQ(scenes[i].house->totalInterstitialPerc, 100) << cases[i].path;
    // One request per document: a failure is not retried.
    EXPECT_EQ(server.Hits(cases[i].path), 1) << cases[i].path;
  }
}

TEST_F(GetJSONTest, WithTheServerDownNothingChanges) {
  // The setting still holds the server's address, so the component makes its request and finds
  // nobody listening.
  server.Stop();
  HouseAdScene s = Build(false);
  Settle();
  ExpectAsSceneSetUp(s, "server down");
  EXPECT_EQ(s.house->json, "");
}

TEST_F(GetJSONTest, APictureThatCannotBeFetchedOrDecodedKeepsTheScenePictureAndTheFullScreenFormClosable) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time from overwriting or deleting each
  // other's file.
  const fs::path localPicture = fs::temp_directory_path() / ("house_local_" + std::to_string(getpid()) + ".png");
  {
    const auto png = EncodePng(2, 2, GradientRgba(2, 2));
    std::ofstream(localPicture, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  server.PutBytes("/junk.png", {'G', 'I', 'F', '8', '9', 'a', 0, 1, 2, 3});
  // One pixel wider than the decoder's limit but a single row high, so the download stays small
  // and it is the dimension check that refuses it.
  server.PutBytes("/wide.png", EncodePng(kMaxImageDimension + 1, 1, GradientRgba(kMaxImageDimension + 1, 1)));
  server.PutBytes("/heavy.png", EncodePng(160, 160, GradientRgba(160, 160)));  // over the 64 KiB test limit
  // The body is a good picture; the 404 status alone must be enough to reject it.
  server.PutBytes("/gone.png", EncodePng(2, 2, GradientRgba(2, 2)), 404);
  const std::string pictures[] = {server.Url("/gone.png"),
                                  server.Url("/junk.png"),
                                  server.Url("/wide.png"),
                                  server.Url("/heavy.png"),
                                  "file://" + localPicture.string(),
                                  "ftp://127.0.0.1/x.png",
                                  "",
                                  server.Url("/not-served.png")};

  std::vector<std::pair<HouseAdScene, std::string>> scenes;
  for (bool interstitial : {false, true}) {
    for (size_t i = 0; i < std::size(pictures); ++i) {
      // The bool prints as 0 or 1, so the fourth picture in full-screen form is described by
      // /doc1_3.json. Separate documents let all the combinations run at once.
      const std::string path = "/doc" + std::to_string(interstitial) + "_" + std::to_string(i) + ".json";
      const char* key = interstitial ? "InterstitialSpriteUrl" : "IconUrl";
      // Just the address for the form under test is replaced. The other one stays good, so falling
      // back to it would be noticed as a changed sprite.
      server.Put(path, Document(With(base, key, pictures[i].c_str())));
      scenes.emplace_back(Build(interstitial, server.Url(path)), pictures[i]);
    }
  }
  Settle();
  // Removed after Settle, so the file exists for as long as a request could try to read it.
  fs::remove(localPicture);

  for (const auto& [s, picture] : scenes) {
    const std::string label = (s.house->interstitial ? "full screen: " : "icon: ") + picture;
    ExpectAsSceneSetUp(s, label);
    // A full-screen ad covers the game, so its close button must appear even when its picture does
    // not.
    EXPECT_EQ(s.close->ActiveSelf(), s.house->interstitial) << label;
  }
  // Two requests, one from each form.
  EXPECT_EQ(server.Hits("/wide.png"), 2) << "downloaded, then refused by the decoder";
}

// A house-ad picture is bounded by its pixel count, read from its header before decoding: a
// plain 4096 x 4096 picture is a few kilobytes to download but 64 MB to decode, so it is
// refused with a warning saying why; one at the bound shows, decoded off the main thread.
TEST_F(GetJSONTest, APictureOfTooManyPixelsIsRefusedFromItsHeader) {
  struct Case {
    int width, height;
    bool shows;
  };
  // The limit is 1024 x 1024 = 1048576 pixels and is inclusive. 1025 x 1024 is 1049600, just over.
  // 4096 x 1 is as wide as the refused square but holds 4096 pixels, which shows that the area
  // decides here and not the width.
  const Case cases[] = {{4096, 4096, false}, {1025, 1024, false}, {1024, 1024, true}, {4096, 1, true}};
  std::vector<std::pair<HouseAdScene, Case>> scenes;
  for (const Case& c : cases) {
    const std::string name = "/solid" + std::to_string(c.width) + "x" + std::to_string(c.height);
    // One byte per pixel with a single value throughout. Such data compresses very well, which
    // keeps even the largest picture within the download limit, so that the pixel check is what
    // refuses it.
    const std::vector<uint8_t> grey(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 200);
    server.PutBytes(name + ".png", picture_encoding::EncodePng(c.width, c.height, PNG_FORMAT_GRAY, grey));
    server.Put(name + ".json", Document(With(base, "IconUrl", server.Url(name + ".png").c_str())));
    scenes.emplace_back(Build(false, server.Url(name + ".json")), c);
  }
  Settle(60);
  const auto warnings = t.log().Messages(LogLevel::Warning);
  for (const auto& [s, c] : scenes) {
    const std::string label = std::to_string(c.width) + " x " + std::to_string(c.height);
    SCOPED_TRACE(label);
    // The warnings of all the pictures share one log, so the match includes the size to tie each
    // refusal to its own picture.
    const bool refused = std::any_of(warnings.begin(), warnings.end(), [&](const std::string& m) {
      return m.find("picture is " + label + ", over the limit of 1048576 pixels") != std::string::npos;
    });
    // Works in both directions: a refused picture must have its warning, and one that shows must
    // not.
    EXPECT_EQ(refused, !c.shows) << ::testing::PrintToString(warnings);
    if (c.shows) {
      ASSERT_NE(s.image->sprite, sceneSprite.get());
      EXPECT_EQ(s.image->sprite->GetTexture()->Width(), c.width);
      EXPECT_EQ(s.image->sprite->GetTexture()->Height(), c.height);
    } else {
      ExpectAsSceneSetUp(s, label);
    }
  }
}

TEST(MonetisationRemoteIntTest, ReadsOnlyA32BitDecimalIntegerWithOptionalSignAndSpaces) {
  struct Case {
    const char* text;
    // Zero is the result both for the text "0" and for text that is refused. The whole text has to
    // be a number, so "12abc" gives 0 and not 12. A value out of range gives 0 rather than the
    // nearest limit, so "2147483648" does not become 2147483647.
    int value;
  } cases[] = {{"40", 40},
               {"0", 0},
               {"-1", -1},
               {"+7", 7},
               {" 5", 5},
               {"5 ", 5},
               {"\t12\r\n", 12},
               {"007", 7},
               {"2147483647", 2147483647},
               {"-2147483648", -2147483647 - 1},
               {"", 0},
               {" ", 0},
               {"abc", 0},
               {"12abc", 0},
               {"1.5", 0},
               {"0x10", 0},
               {"5%", 0},
               {"1 2", 0},
               {"+-1", 0},
               {"--1", 0},
               {"- 3", 0},
               {"+", 0},
               {"2147483648", 0},
               {"-2147483649", 0},
               {"99999999999", 0},
               {"99999999999999999999999", 0},
               {"\xD9\xA5", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseRemoteInt(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace

// Text from a remote document cannot forge log lines: a picture address with a newline and a
// made-up "[error]" line is logged quoted, its control characters escaped, as one line.
TEST_F(GetJSONTest, APictureAddressWithANewlineIsLoggedQuotedOnOneLine) {
  // The address as it reads after JSON decoding, with a real newline, carriage return and escape
  // character in it.
  const std::string forged = server.Url("/gone.png") + "\n[error] forged line\r\x1b[2K";
  // As a hostile server sends it: valid JSON whose string holds the control characters.
  std::string doc = Document(With(base, "IconUrl", "@@"));
  doc.replace(doc.find("@@"), 2, server.Url("/gone.png") + "\\n[error] forged line\\r\\u001b[2K");
  server.Put("/forged.json", doc);
  const HouseAdScene scene = Build(false, server.Url("/forged.json"));
  (void)scene;
  Settle();
  const auto warnings = t.log().Messages(LogLevel::Warning);
  bool named = false;
  // Checks entries of every level, not just warnings, since a raw control character in any message
  // could break a line.
  for (const LogEntry& e : t.log().Entries()) {
    EXPECT_EQ(e.message.find_first_of("\n\r\x1b"), std::string::npos) << e.message;
    named |= e.message.find(Quoted(forged)) != std::string::npos;
  }
  EXPECT_TRUE(named) << ::testing::PrintToString(warnings);
  // Pins the output of Quoted itself: the newline appears as a backslash and n, the escape
  // character as \x1b, and the quote closes after the last character. The search above uses the
  // same function and could not notice a change in it.
  EXPECT_NE(Quoted(forged).find("\\n[error] forged line\\r\\x1b[2K\""), std::string::npos) << Quoted(forged);
}
