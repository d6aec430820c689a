/*
 * Runs two routines in sequence: the first copies the configuration into the fields, the second
 * downloads the picture and puts it on the house ad. Shows() is asked before the download, after
 * it and on a click, so isEnabled and the interstitial flag steer the whole path. The other button
 * actions hide an object or open a store page without asking it.
 */
#include "monetisation/GetJSON.h"

#include <memory>

#include "core/SaveKeys.h"
#include "monetisation/MyData.h"
#include "monetisation/RemoteDocument.h"
#include "platform/Application.h"
#include "platform/Prefs.h"
#include "platform/net/Http.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/Texture.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"

namespace {
// Does nothing when the reference is empty, so callers need not check for an object that is gone.
void SetActive(const Ref<GameObject>& object, bool active) {
  if (GameObject* o = object.Get()) o->SetActive(active);
}
}  // namespace

void GetJSON::Start() { StartRoutine(LoadJSON()); }

Routine GetJSON::LoadJSON() {
  co_await NextFrame();
  auto request = RequestRemoteDocument(url);
  co_await WaitForJob(request);

  MyData data;
  if (!ReadRemoteDocument(*request, json, data)) co_return;

  isEnabled = data.IsEnabled;
  appTitle = data.AppTitle;
  iconUrl = data.IconUrl;
  interstitialSpriteUrl = data.InterstitialSpriteUrl;
  id = data.Id;
  text = data.Text;
  fRate = data.FRate;
  totalInterstitialPercString = data.TotalInterstitialPerc;
  houseInterstitialPercString = data.HouseInterstitialPerc;
  totalInterstitialPerc = ParseRemoteInt(totalInterstitialPercString);
  houseInterstitialPerc = ParseRemoteInt(houseInterstitialPercString);

  if (Shows()) {
    // The game never advertises itself.
    if (Application::Identifier() == id) {
      // Destroyed rather than hidden, so that switching the ad on later cannot bring it back.
      if (GameObject* ad = HouseAd.Get()) Destroy(ad);
      co_return;
    }
    StartRoutine(LoadImage());
  } else {
    SetActive(HouseAd, false);
  }
}

Routine GetJSON::LoadImage() {
  co_await NextFrame();
  // Never a file: pictures come from addresses in a downloaded document. Decoded off the
  // main thread, and bounded before decoding, so a hostile picture costs no frame.
  auto request = Http::GetPicture(interstitial ? interstitialSpriteUrl : iconUrl, kHouseAdMaxPixels);
  co_await WaitForJob(request);

  // Asked again because the fields are public and may have changed during the download.
  if (!Shows()) {
    SetActive(HouseAd, false);
    co_return;
  }
  auto texture = Texture::Create(1, 1);
  // The picture is moved out only if the request succeeded; the short circuit leaves a failed
  // request untouched for the warning below.
  const bool loaded = request->Succeeded() && texture->SetPixels(std::move(request->picture));
  if (loaded) {
    // Measured after SetPixels has filled the texture and before the next line moves it into the
    // sprite.
    const Rect whole{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    auto sprite = Sprite::Create(std::move(texture), whole, Vec2{0.5f, 0.5f});
    if (GameObject* ad = HouseAd.Get()) {
      if (auto* image = ad->GetComponent<UiImage>()) {
        image->SetSprite(std::shared_ptr<const Sprite>(std::move(sprite)));
        image->color = Color::White();
      }
    }
  } else if (!request->Succeeded()) {
    Log::Warning("GetJSON: the house ad's picture {} cannot be shown ({}); the house ad keeps its scene picture",
                 Quoted(request->url), request->error);
  }

  if (interstitial) {
    SetActive(CloseButton, true);
  } else if (loaded) {
    SetActive(HouseAdText, true);
    if (GameObject* caption = HouseAdText.Get())
      if (auto* label = caption->GetComponent<UiText>()) label->text = text;
  }
}

void GetJSON::HouseAdClicked() {
  // The icon form ignores clicks until isEnabled is exactly "true", so "True" or an empty text
  // opens nothing.
  if (Shows()) OpenStorePage(id, "GetJSON");
}

void GetJSON::HouseAdCloseClicked() { SetActive(HouseAd, false); }

void GetJSON::FRateClicked() {
  // Uses the running game's own identifier, not the advertised id from the document. The flag is
  // stored and the panel hidden whatever the player does in the store.
  OpenStorePage(Application::Identifier(), "GetJSON");
  Prefs::SetInt(SaveKeys::Rated, 10);
  SetActive(FRatePanel, false);
}
