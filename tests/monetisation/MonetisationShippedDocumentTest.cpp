// The document and pictures the game ships, read through the default setting as the offline
// game reads them, with the house-ad objects of assets/remote/HouseAds.json.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "monetisation/AdsManager.h"
#include "monetisation/GetJSON.h"
#include "monetisation/Monetisation.h"
#include "monetisation/MyData.h"
#include "monetisation/MyData1.h"
#include "monetisation/RemoteDocument.h"
#include "platform/Application.h"
#include "platform/net/ImageDecode.h"
#include "platform/ui/Ui.h"
#include "tests/monetisation/MonetisationFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace monetisation_test;

// Expected values are read from the source tree, while the game under test reads a copy, so a
// wrong assets folder cannot go unnoticed.
const fs::path kSourceAssets = fs::path(GAME_SOURCE_DIR) / "assets";

std::string ReadFile(const fs::path& p) {
  // Binary mode keeps the bytes unchanged, which pictures need. A file that cannot be opened
  // yields an empty string, and the caller's parse or decode check then fails.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DecodedImage DecodeFile(const fs::path& p) {
  const std::string bytes = ReadFile(p);
  DecodedImage image;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns one.
  EXPECT_TRUE(DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image)) << p;
  return image;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test that
// does not scan the rest of the address.
bool IsHttp(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

bool AllDigits(const std::string& s) {
  // The empty check matters because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class MonetisationShippedDocumentTest : public MonetisationTest {
 protected:
  void SetUp() override {
    // A copy in a folder whose path needs encoding in a file:// address.
    folder = fs::temp_directory_path() / ("shipped assets %20 " + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy(kSourceAssets / "remote", folder / "remote", fs::copy_options::recursive);
    t.world().SetAssetsFolder(folder.string());
    // The base fixture pointed this at the loopback server. Clearing it brings back the default,
    // which is the shipped document in the assets folder.
    MonetisationSettings::documentUrl.clear();
    // Both sets of types are registered before a test loads the scene file, whose objects use
    // components from each.
    RegisterUiTypes(t.world());
    RegisterMonetisationTypes(t.world());
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path folder;
};

TEST_F(MonetisationShippedDocumentTest, TheShippedDocumentMapsWithHttpPictureAddressesAndNumericPercentages) {
  const std::string text = ReadFile(kSourceAssets / MonetisationSettings::ShippedDocumentPath);
  MyData data;
  MyData1 mix;
  // The same text is mapped onto two types, each holding its own selection of the members.
  ASSERT_TRUE(MapJson(text, data));
  ASSERT_TRUE(MapJson(text, mix));
  EXPECT_TRUE(IsHttp(data.IconUrl)) << data.IconUrl;
  EXPECT_TRUE(IsHttp(data.InterstitialSpriteUrl)) << data.InterstitialSpriteUrl;
  EXPECT_TRUE(IsPlainPackageId(data.Id));
  EXPECT_NE(data.Id, Application::Identifier()) << "the shipped house ad must not be removed";
  // Stricter than ParseRemoteInt, which would quietly turn a mistyped percentage into 0. Here a
  // sign, a space or an empty value fails.
  for (const std::string* value :
       {&mix.TotalInterstitialPerc, &mix.HouseInterstitialPerc, &mix.UsingAppLovin, &mix.RewardedAppLovin})
    EXPECT_TRUE(AllDigits(*value)) << *value;

  const std::string url = MonetisationSettings::DocumentUrl();
  // Three slashes mean an empty host followed by an absolute path. The folder name contains
  // spaces, so finding none in the address shows that it was encoded.
  EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
  EXPECT_EQ(url.find(' '), std::string::npos) << url;
}

TEST_F(MonetisationShippedDocumentTest, OfflineTheHouseAdsShowTheShippedPictures) {
  // The path is relative to the assets folder set in SetUp, so the copy is what gets loaded.
  t.world().LoadObjectsFromFile("remote/HouseAds.json");
  GameObject* icon = t.world().Find("HouseIcon");
  ASSERT_NE(icon, nullptr);
  Settle();

  MyData shipped;
  ASSERT_TRUE(MapJson(ReadFile(kSourceAssets / MonetisationSettings::ShippedDocumentPath), shipped));
  const GetJSON& house = *icon->GetComponent<GetJSON>();
  EXPECT_EQ(house.isEnabled, shipped.IsEnabled) << "the shipped document was read through the default setting";
  EXPECT_EQ(house.id, shipped.Id);
  EXPECT_EQ(house.text, shipped.Text);

  const DecodedImage iconPicture = DecodeFile(kSourceAssets / "remote/house_icon.png");
  ASSERT_TRUE(icon->ActiveSelf());
  const Sprite* shown = icon->GetComponent<UiImage>()->sprite;
  ASSERT_NE(shown, nullptr);
  // The document gives http addresses for its pictures, yet the pixels must equal those of the
  // shipped file, which shows that the local picture stood in for the remote one.
  EXPECT_EQ(shown->GetTexture()->Pixels(), iconPicture.rgba);

  ASSERT_TRUE(AdsManager::instance);
  AdsManager::instance->ShowInterstitial();
  // Showing the interstitial starts another round of fetching and decoding, so the frames have to
  // run again before the picture can be checked.
  Settle();
  EXPECT_TRUE(t.log().Contains(LogLevel::Info, "House Ad"));
  GameObject* full = t.world().Find("HouseInterstitial");
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(t.world().Find("HouseInterstitial/Close")) << "the full-screen form can be closed";
  const DecodedImage fullPicture = DecodeFile(kSourceAssets / "remote/house_interstitial.png");
  EXPECT_EQ(full->GetComponent<UiImage>()->sprite->GetTexture()->Pixels(), fullPicture.rgba);

  // Calls the handler that closes the ad directly. It must switch off the whole full-screen
  // object, not just its button.
  full->GetComponent<GetJSON>()->HouseAdCloseClicked();
  EXPECT_FALSE(full->ActiveSelf());
}

}  // namespace
