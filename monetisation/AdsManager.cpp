/*
 * Answers ad requests by starting a routine that waits a frame, downloads the configuration,
 * copies its values into the manager's fields and then decides what to show. Two random draws
 * decide an interstitial, a single flag the rewarded video. The fields are shared by overlapping
 * requests, so they hold the values of whichever document was read last.
 */
#include "monetisation/AdsManager.h"

#include "core/SaveKeys.h"
#include "monetisation/MyData1.h"
#include "monetisation/RemoteDocument.h"
#include "monetisation/RewardedVideo.h"
#include "platform/Prefs.h"

void AdsManager::Awake() {
  if (!instance) instance = this;
}

void AdsManager::ShowInterstitial() { StartRoutine(LoadJSON(std::string(INTERSTITIAL_TYPE))); }

void AdsManager::ShowInterstitial(bool /*onQuit*/) { Prefs::SetInt(SaveKeys::LoadHouseInterstitial, 1); }

void AdsManager::ShowRewardedAd() { StartRoutine(LoadJSON(std::string(REWARDED_TYPE))); }

// The kind is taken by value because the routine outlives its caller across the waits; a reference
// to the caller's temporary string would dangle.
Routine AdsManager::LoadJSON(std::string adType) {
  co_await NextFrame();
  auto request = RequestRemoteDocument(url);
  co_await WaitForJob(request);

  MyData1 data;
  if (!ReadRemoteDocument(*request, json, data)) co_return;

  totalInterstitialPercString = data.TotalInterstitialPerc;
  houseInterstitialPercString = data.HouseInterstitialPerc;
  usingAppLovinString = data.UsingAppLovin;
  rewardedAppLovinString = data.RewardedAppLovin;
  totalInterstitialPerc = ParseRemoteInt(totalInterstitialPercString);
  houseInterstitialPerc = ParseRemoteInt(houseInterstitialPercString);
  usingAppLovin = ParseRemoteInt(usingAppLovinString);
  rewardedAppLovin = ParseRemoteInt(rewardedAppLovinString);
  ApplyDocument(adType);
}

void AdsManager::ApplyDocument(std::string_view adType) {
  if (adType == INTERSTITIAL_TYPE) {
    Log::Info("total percent: {}. house percent: {}", totalInterstitialPerc, houseInterstitialPerc);
    // Both draws on every request, whatever the first decides.
    const int randomTotal = Random::Range(0, 100);
    const int randomHouse = Random::Range(0, 100);
    Log::Info("radomTotal: {} .randomHouse {}", randomTotal, randomHouse);
    // A draw equal to its threshold still passes, here and in the house test below. With
    // thresholds 60 and 30, draws of 60 and 31 allow an interstitial but not the house ad.
    if (randomTotal > totalInterstitialPerc) return;
    if (randomHouse <= houseInterstitialPerc) {
      // A house ad that removed itself (it advertised this game) shows nothing.
      if (GameObject* ad = houseInterstitialAd.Get()) ad->SetActive(true);
      Log::Info("House Ad");
    } else if (usingAppLovin != 0) {
      Log::Info("AppLovin Ad");
    } else {
      Advertisement::Show();
      Log::Info("Brindle Ad");
    }
  } else if (adType == REWARDED_TYPE) {
    if (rewardedAppLovin != 0) {
      Log::Info("Applovin Rewarded Ad");
    } else {
      Log::Info("Brindle Rewarded Ad");
      ShowRewardedBrindleAd();
    }
  }
}

void AdsManager::ShowRewardedBrindleAd() {
  if (!ShowRewardedVideo(this)) Log::Info("No Brindle Rewarded Ad Available");
}

void AdsManager::HandleShowResult(ShowResult result) { LogShowResult(result); }

void AdsManager::onAppLovinEventReceived(const std::string& ev) {
  const auto contains = [&ev](std::string_view s) { return ev.find(s) != std::string::npos; };
  // Tested before the failure text, so an event naming an approved or loaded reward never starts
  // the Brindle fallback below. Matching is by substring, so extra text around the names does no
  // harm.
  if (contains("REWARDAPPROVEDINFO") || contains("LOADEDREWARDED")) return;
  if (contains("LOADREWARDEDFAILED")) ShowRewardedBrindleAd();
}
