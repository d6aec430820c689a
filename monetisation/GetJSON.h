#pragma once
// The house ad: fetches the remote configuration document once when it starts, downloads the
// advertised app's picture and shows it, as an icon with a caption or, with `interstitial`
// set, full screen with a close button. A click opens the advertised app's store page. Also
// carries the action of the rate-the-game button.
//
// A picture that cannot be downloaded or decoded (or whose address is not http or https)
// leaves the house ad as the scene set it up: its picture, colour and visibility stay, and the
// icon's caption is not shown. The full-screen form still shows its close button, so an
// interstitial that was switched on can always be closed.

#include <cstdint>
#include <string>

#include "platform/Engine.h"

class GetJSON : public Component {
  COMPONENT(GetJSON)
 public:
  /// Largest house-ad picture in pixels (4 MB decoded); a larger one is refused from its header.
  static constexpr int64_t kHouseAdMaxPixels = 1024 * 1024;
  /// The house ad; carries the UiImage that receives the picture.
  Ref<GameObject> HouseAd;
  /// The icon form's caption; carries a UiText.
  Ref<GameObject> HouseAdText;
  Ref<GameObject> FRatePanel;
  /// The full-screen form's close button.
  Ref<GameObject> CloseButton;
  /// Full-screen form; shows the house ad whatever "IsEnabled" says.
  bool interstitial = false;
  /// The document's address; empty: the shared setting (MonetisationSettings).
  std::string url;
  /// Text of the downloaded document.
  std::string json;
  std::string isEnabled;
  std::string appTitle;
  std::string iconUrl;
  std::string interstitialSpriteUrl;
  std::string id;
  std::string text;
  std::string fRate;
  std::string totalInterstitialPercString;
  std::string houseInterstitialPercString;
  /// Parsed percentages; nothing reads them.
  int totalInterstitialPerc = 100;
  int houseInterstitialPerc = 100;

  /// The property FRate: the document's "FRate" as read.
  const std::string& FRate() const { return fRate; }
  void FRate(std::string value) { fRate = std::move(value); }

  void Start() override;

  /// Click on the house ad: opens the advertised app's store page when the ad is on.
  void HouseAdClicked();
  /// Close button: hides the house ad.
  void HouseAdCloseClicked();
  /// Rate button: opens the game's own store page, stores "Rated" = 10, hides the panel.
  void FRateClicked();

  /// Fetches the document and applies it (started by Start).
  Routine LoadJSON();
  /// Downloads the picture and shows the house ad (started by LoadJSON).
  Routine LoadImage();

  static void Describe(TypeBuilder<GetJSON>& b) {
    b.Field("HouseAd", &GetJSON::HouseAd)
        .Field("HouseAdText", &GetJSON::HouseAdText)
        .Field("FRatePanel", &GetJSON::FRatePanel)
        .Field("CloseButton", &GetJSON::CloseButton)
        .Field("interstitial", &GetJSON::interstitial)
        .Field("url", &GetJSON::url)
        .Field("json", &GetJSON::json)
        .Field("isEnabled", &GetJSON::isEnabled)
        .Field("appTitle", &GetJSON::appTitle)
        .Field("iconUrl", &GetJSON::iconUrl)
        .Field("interstitialSpriteUrl", &GetJSON::interstitialSpriteUrl)
        .Field("id", &GetJSON::id)
        .Field("text", &GetJSON::text)
        .Field("fRate", &GetJSON::fRate)
        .Field("totalInterstitialPercString", &GetJSON::totalInterstitialPercString)
        .Field("houseInterstitialPercString", &GetJSON::houseInterstitialPercString)
        .Field("totalInterstitialPerc", &GetJSON::totalInterstitialPerc)
        .Field("houseInterstitialPerc", &GetJSON::houseInterstitialPerc)
        .Method<&GetJSON::HouseAdClicked>("HouseAdClicked")
        .Method<&GetJSON::HouseAdCloseClicked>("HouseAdCloseClicked")
        .Method<&GetJSON::FRateClicked>("FRateClicked");
  }

 private:
  /// "IsEnabled" is exactly "true", or the full-screen form.
  bool Shows() const { return isEnabled == "true" || interstitial; }
};
