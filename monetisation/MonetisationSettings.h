#pragma once
// Settings of the monetisation components: where the remote configuration document lives and
// the rewarded placement's id. The store's addresses are application settings
// (Application::StoreWebPage / StoreDeepLink).

#include <string>
#include <string_view>

struct MonetisationSettings {
  /// The document the game ships, relative to the world's assets folder. Its picture
  /// addresses point at 127.0.0.1, so offline the house ads keep the pictures their scene
  /// gives them.
  static constexpr std::string_view ShippedDocumentPath = "remote/config.json";

  /// The address of the remote configuration document, shared by every GetJSON and
  /// AdsManager whose own `url` is empty. An http or https address, or a file:// address that
  /// a user named as a local document; empty means the shipped document, read as a file://
  /// address.
  static inline std::string documentUrl;

  /// The address requests use: documentUrl, or the shipped document's file:// address.
  static std::string DocumentUrl();

  /// The file:// address of an absolute path, each byte but '/' and the unreserved ones encoded.
  static std::string FileUrl(const std::string& absolutePath);
};

/// The Brindle placement of every rewarded video (ads manager, menu, keep-weapons offer).
inline constexpr std::string_view RewardedPlacementId = "rewardedVideo";
