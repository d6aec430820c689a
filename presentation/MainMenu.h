#pragma once
// The menu scene's component: the graphics level (chosen on the first launch, applied on
// later ones), the weapon offered for a rewarded video, and the play control.

#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/ads/Advertisement.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"

/// A weapon the menu may offer for watching a rewarded video.
struct RewardableWeapon {
  const Sprite* icon = nullptr;
  /// Shown in the offer.
  std::string name;
  /// The weapon's inventory index; not 0, which stands for no reward.
  int number = 0;

  static void Describe(TypeBuilder<RewardableWeapon>& b) {
    b.Field("icon", &RewardableWeapon::icon)
        .Field("name", &RewardableWeapon::name)
        .Field("number", &RewardableWeapon::number);
  }
};

class MainMenu : public Component {
  COMPONENT(MainMenu)
 public:
  const RenderQualityPreset* lowGraphics = nullptr;
  const RenderQualityPreset* mediumGraphics = nullptr;
  const RenderQualityPreset* highGraphics = nullptr;
  const RenderQualityPreset* ultraGraphics = nullptr;
  /// Weapons the menu may offer (at least one).
  std::vector<RewardableWeapon> weapons;
  Ref<UiText> rewardedWeaponText;
  Ref<UiText> gameTitleText;
  Ref<UiImage> rewardImage;
  /// Shown only where the game can quit (a window); may be empty.
  Ref<GameObject> quitButton;

  void Start() override;

  // On-screen controls.
  void SetLowGraphics();
  void SetMediumGraphics();
  void SetHighGraphics();
  void SetUltraGraphics();
  /// Play: shows the loading screen and loads the game scene 0.4 s later.
  void LoadGameLevel();
  void WatchVideo();
  void ShowRewardPanel();

  /// Applies a stored level and skips the selection; any other stored value changes nothing.
  void CheckGraphicsSettings();
  /// Draws the weapon offered in this visit of the menu.
  void SetRandomReward();
  void SkipGraphicsSelection();
  void ShowMainMenu();
  /// Stores the population limits and the view distance, in this order.
  void SetGraphicsData(int vehicleCount, int humanCount, int viewDistance);
  void LoadGameScene();
  void ShowRewardedAd();
  /// The Quit button: closes the game where it runs in a window.
  void Quit();
  /// Stores a graphics level and its population numbers exactly as the first-launch choice
  /// does, without changing the active preset (the next scene load applies it).
  static void StoreGraphicsLevel(int level);
  /// Result of the reward video: a finished one stores the reward and starts the game.
  void HandleShowResult(ShowResult result);

  static void Describe(TypeBuilder<MainMenu>& b) {
    b.Field("lowGraphics", &MainMenu::lowGraphics)
        .Field("mediumGraphics", &MainMenu::mediumGraphics)
        .Field("highGraphics", &MainMenu::highGraphics)
        .Field("ultraGraphics", &MainMenu::ultraGraphics)
        .Field("weapons", &MainMenu::weapons)
        .Field("rewardedWeaponText", &MainMenu::rewardedWeaponText)
        .Field("gameTitleText", &MainMenu::gameTitleText)
        .Field("rewardImage", &MainMenu::rewardImage)
        .Field("quitButton", &MainMenu::quitButton)
        .Method<&MainMenu::SetLowGraphics>("SetLowGraphics")
        .Method<&MainMenu::SetMediumGraphics>("SetMediumGraphics")
        .Method<&MainMenu::SetHighGraphics>("SetHighGraphics")
        .Method<&MainMenu::SetUltraGraphics>("SetUltraGraphics")
        .Method<&MainMenu::LoadGameLevel>("LoadGameLevel")
        .Method<&MainMenu::WatchVideo>("WatchVideo")
        .Method<&MainMenu::ShowRewardPanel>("ShowRewardPanel")
        .Method<&MainMenu::CheckGraphicsSettings>("CheckGraphicsSettings")
        .Method<&MainMenu::SetRandomReward>("SetRandomReward")
        .Method<&MainMenu::SkipGraphicsSelection>("SkipGraphicsSelection")
        .Method<&MainMenu::ShowMainMenu>("ShowMainMenu")
        .Method<&MainMenu::LoadGameScene>("LoadGameScene")
        .Method<&MainMenu::ShowRewardedAd>("ShowRewardedAd")
        .Method<&MainMenu::Quit>("Quit");
  }

 private:
  /// Activates level's preset and stores the level with its numbers.
  void SetGraphics(int level);
  const RenderQualityPreset* PresetOf(int level) const;

  /// Index into `weapons` of the weapon offered in this visit.
  int random = 0;
};

/// Registers MainMenu so scene files can name it.
void RegisterMainMenuTypes(World& world);
