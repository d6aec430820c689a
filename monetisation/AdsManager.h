#pragma once
// Picks, request by request, the interstitial the player sees (the house ad, a Brindle ad or
// none) and the network of rewarded videos, from the remote configuration document, which
// every request downloads afresh. Requests do not wait for each other: each runs its own
// routine with its own download and draws. A failed download or an unreadable document drops
// the request silently and keeps the values read before.

#include <string>
#include <string_view>

#include "platform/Engine.h"
#include "platform/ads/Advertisement.h"

class AdsManager : public Component {
  COMPONENT(AdsManager)
 public:
  /// The registered instance: the first manager created while the slot is free.
  static inline Ref<AdsManager> instance;

  static constexpr std::string_view INTERSTITIAL_TYPE = "Interstitial";
  static constexpr std::string_view REWARDED_TYPE = "Rewarded";

  /// The document's address; empty: the shared setting (MonetisationSettings).
  std::string url;
  /// Text of the last downloaded document.
  std::string json;
  std::string totalInterstitialPercString;
  std::string houseInterstitialPercString;
  std::string usingAppLovinString;
  std::string rewardedAppLovinString;
  /// Threshold of the total draw for any interstitial.
  int totalInterstitialPerc = 100;
  /// Threshold of the house draw for the house ad among interstitials.
  int houseInterstitialPerc = 100;
  /// Non-zero: the non-house interstitial goes to AppLovin (shows nothing).
  int usingAppLovin = 0;
  /// Non-zero: rewarded videos go to AppLovin (shows nothing).
  int rewardedAppLovin = 0;
  /// The house interstitial, switched on to show it.
  Ref<GameObject> houseInterstitialAd;

  void Awake() override;

  /// Requests an interstitial.
  void ShowInterstitial();
  /// The on-quit request: stores "LoadHouseInterstitial" = 1 and shows nothing.
  void ShowInterstitial(bool onQuit);
  /// Requests a rewarded video.
  void ShowRewardedAd();
  /// Shows the Brindle rewarded placement when it is ready; logs when it is not.
  void ShowRewardedBrindleAd();
  /// Result of a rewarded video started here: logs it; no reward is given.
  void HandleShowResult(ShowResult result);
  /// Event texts of the AppLovin SDK, delivered by method name.
  void onAppLovinEventReceived(const std::string& ev);
  void ShowApplovinInterstitial() {}
  void ShowRewardedAppLovinAd() {}

  /// The request routine for a request kind (INTERSTITIAL_TYPE or REWARDED_TYPE).
  Routine LoadJSON(std::string adType);

  static void Describe(TypeBuilder<AdsManager>& b) {
    b.Field("url", &AdsManager::url)
        .Field("json", &AdsManager::json)
        .Field("totalInterstitialPercString", &AdsManager::totalInterstitialPercString)
        .Field("houseInterstitialPercString", &AdsManager::houseInterstitialPercString)
        .Field("usingAppLovinString", &AdsManager::usingAppLovinString)
        .Field("rewardedAppLovinString", &AdsManager::rewardedAppLovinString)
        .Field("totalInterstitialPerc", &AdsManager::totalInterstitialPerc)
        .Field("houseInterstitialPerc", &AdsManager::houseInterstitialPerc)
        .Field("usingAppLovin", &AdsManager::usingAppLovin)
        .Field("rewardedAppLovin", &AdsManager::rewardedAppLovin)
        .Field("houseInterstitialAd", &AdsManager::houseInterstitialAd)
        .Method<static_cast<void (AdsManager::*)()>(&AdsManager::ShowInterstitial)>("ShowInterstitial")
        .Method<&AdsManager::ShowRewardedAd>("ShowRewardedAd")
        .Method<&AdsManager::ShowRewardedBrindleAd>("ShowRewardedBrindleAd")
        .Method<&AdsManager::ShowApplovinInterstitial>("ShowApplovinInterstitial")
        .Method<&AdsManager::ShowRewardedAppLovinAd>("ShowRewardedAppLovinAd")
        .Method<&AdsManager::onAppLovinEventReceived>("onAppLovinEventReceived");
  }

 private:
  void ApplyDocument(std::string_view adType);
};
