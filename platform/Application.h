#pragma once
// Application-wide settings and services: the frame rate, the application's identity, links,
// the cursor and the render quality presets. The runtime implements them
// (runtime/app/ApplicationServices.h configures them).

#include <string>
#include <string_view>

#include "platform/Asset.h"
#include "platform/Fields.h"
#include "platform/World.h"

/// A named set of rendering settings, declared in a scene file's "assets" section under
/// "RenderQualityPreset". The windowed front end applies the active one; a headless run only
/// records which one is active.
class RenderQualityPreset : public Asset {
 public:
  static constexpr const char* AssetKind = "RenderQualityPreset";

  /// Fraction of the window's pixel size that the scene is rendered at (0 to 1].
  float resolutionScale = 1.0f;
  bool shadows = true;
  /// Metres from the camera within which shadows are drawn.
  float shadowDistance = 60.0f;
  /// Multisample count: 0 (off), 2, 4 or 8.
  int antiAliasing = 0;
  /// Mip levels skipped when textures load: 0 full size, 1 half, 2 quarter.
  int textureQuality = 0;
  /// Multiplies the distances at which models switch to coarser levels of detail.
  float lodBias = 1.0f;

  static void Describe(TypeBuilder<RenderQualityPreset>& b) {
    b.Field("resolutionScale", &RenderQualityPreset::resolutionScale)
        .Field("shadows", &RenderQualityPreset::shadows)
        .Field("shadowDistance", &RenderQualityPreset::shadowDistance)
        .Field("antiAliasing", &RenderQualityPreset::antiAliasing)
        .Field("textureQuality", &RenderQualityPreset::textureQuality)
        .Field("lodBias", &RenderQualityPreset::lodBias);
  }
};

struct Application {
  /// The frame rate the real-time driver aims for.
  static int TargetFrameRate() { return World::Current().TargetFrameRate(); }
  static void SetTargetFrameRate(int fps) { World::Current().SetTargetFrameRate(fps); }

  /// The running application's package identifier (a reverse domain name).
  static const std::string& Identifier();
  /// The name shown to the player.
  static const std::string& ProductName();

  /// The store's deep link to an application's details page, with the package id encoded.
  static std::string StoreDeepLink(std::string_view packageId);
  /// The store's web details page of an application, with the package id encoded.
  static std::string StoreWebPage(std::string_view packageId);

  /// Opens a link with the system's opener. Only the schemes http, https and market are
  /// opened; any other link logs a warning and opens nothing. Headless runs record the link.
  static void OpenURL(std::string url);

  /// True when the player can quit from the game's own screens (a desktop window; never a
  /// headless run).
  static bool CanQuit();
  /// Asks the front end to close the game (ignored where CanQuit is false).
  static void Quit();
  static void SetCursorVisible(bool visible);
  static bool CursorVisible();

  /// Makes a preset the active one (nullptr: none). The preset is not copied: it is an asset
  /// of the world and must outlive its use here.
  static void SetActiveQualityPreset(const RenderQualityPreset* preset);
  static const RenderQualityPreset* ActiveQualityPreset();
};

/// Registers the asset and component types of this header that scene files name.
void RegisterApplicationTypes(World& world);
