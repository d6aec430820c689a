#pragma once
// The Brindle rewarded placement as the components that offer a video use it: show it to a
// component that handles the result, and log how the video ended.

#include "monetisation/MonetisationSettings.h"
#include "platform/Engine.h"
#include "platform/ads/Advertisement.h"

/// Shows the rewarded placement when it is ready (false, showing nothing, when it is not). The
/// result goes to `handler->HandleShowResult` unless the handler is gone by then.
template <class Handler>
bool ShowRewardedVideo(Handler* handler) {
  if (!Advertisement::IsReady(RewardedPlacementId)) return false;
  // The result may come after a scene load has destroyed the handler: hold a handle.
  Advertisement::Show(RewardedPlacementId, ShowOptions{[self = Ref<Handler>(handler)](ShowResult result) {
                        if (Handler* h = self.Get()) h->HandleShowResult(result);
                      }});
  return true;
}

/// The error line logged when the network could not show an ad (an outcome, not a fault).
inline constexpr const char* kFailedShowLine = "The ad failed to be shown.";

/// Logs how a video ended: a failure at error level, a skip or a finish at info level.
void LogShowResult(ShowResult result);
