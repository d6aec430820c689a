#pragma once
// The Brindle advertisement network's SDK as the game calls it: is a placement ready, show a
// placement with a result callback, show the default placement. The kit in kits/ads/
// simulates the network; result callbacks always run later, from the frame loop, on the main
// thread, never inside Show.

#include <functional>
#include <string_view>

/// How a show ended.
enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

struct ShowOptions {
  /// Called once when the show has ended (may be empty).
  std::function<void(ShowResult)> resultCallback;
};

struct Advertisement {
  /// The placement that Show() without arguments shows (the network's interstitial).
  static constexpr std::string_view DefaultPlacementId = "defaultPlacement";

  /// True when the placement has an ad loaded and a show would play it.
  static bool IsReady(std::string_view placementId);
  /// Shows a placement; the callback receives the result when the show ends.
  static void Show(std::string_view placementId, ShowOptions options);
  /// Shows the default placement, without a result callback.
  static void Show();
};
