#pragma once
// The game scene's central component: the start of the scene in a fixed order, money, coins
// and their HUD line, the star level, pause and resume, the player's death and the reload of
// the game scene, the way back to the menu, the menu's reward weapon, the weapons kept over a
// death for a rewarded video, the HUD weapon controls and icon, and the side missions.
//
// Start, in order: take the player's inventory and load money and coins; place the player at
// a random spawn point; colour the earned stars; schedule "GameInitialized" (0.5 s),
// "RewardPlayer" (1 s) and "LoadKeptWeapons" (1.1 s); ShowAd; then show the current side
// mission (GetMission, SetMission), which is the side missions' first display in a run.

#include <string_view>
#include <vector>

#include "core/Mission.h"
#include "platform/Engine.h"
#include "platform/ads/Advertisement.h"
#include "platform/character/WeaponInventory.h"
#include "platform/render/Material.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiText.h"

/// Objects of kits we do not have, kept across scene loads where such kits exist. Nothing
/// carries these names today, so destroying them by name destroys nothing.
namespace AbsentKitObjectNames {
inline constexpr std::string_view UiKitManager = "UiKitManager";
inline constexpr std::string_view UiKitSceneLoader = "UiKitSceneLoader";
inline constexpr std::string_view TweenKit = "TweenKit";
}  // namespace AbsentKitObjectNames

class GameManager : public Component {
  COMPONENT(GameManager)
 public:
  /// The registered instance: the first created while the slot is empty or its holder destroyed.
  static inline Ref<GameManager> instance;

  // Configured per scene.
  Ref<GameObject> player;
  Ref<UiImage> currentWeaponImage;
  const Sprite* unarmedSprite = nullptr;
  Ref<UiText> moneyText;
  const Template* cashPrefab = nullptr;
  const Template* pickupPistolPrefab = nullptr;
  const Template* pickupRifflePrefab = nullptr;  // sic
  const Template* pickupSniperPrefab = nullptr;
  const Template* pickupRpgPrefab = nullptr;
  const Template* explosion = nullptr;
  const Template* vehicleSmoke = nullptr;
  Ref<GameObject> wastedPanel;
  /// Given to wrecks and broken props.
  const Material* debrisMaterial = nullptr;
  std::vector<Mission> missions;
  Ref<UiText> missionTitleText;
  std::vector<Ref<UiText>> missionText;
  std::vector<Ref<UiImage>> starImages;
  Color unlockedStarColor = Color::White();
  /// Entry k: the star score that raises k stars to k + 1.
  std::vector<int> scoreForStar;
  /// Where the player may start; a scene must give at least one.
  std::vector<Ref<Transform>> spawnPoints;

  // Working state of one run of the game scene.
  /// Inventory indices of the weapons gained in this run, in order, repeats allowed.
  std::vector<int> weaponsList;
  int money = 0;
  int coins = 0;
  int currentMission = 0;
  int stars = 0;
  int starScore = 0;
  int currentItem = 0;
  int weaponEquipCounter = 0;
  bool weaponPicked = false;
  bool initialized = false;
  bool unarmTurn = true;
  Ref<WeaponInventory> itemManager;

  int Stars() const { return stars; }
  int Money() const { return money; }
  /// Pickups set it when a weapon is picked up.
  void WeaponPicked(bool value) { weaponPicked = value; }

  void Awake() override;
  void Start() override;

  // Money, coins, stars.
  void AddMoney(int amount);
  void AddCoins(int amount);
  /// Adds star score; at the top star level nothing is counted any more.
  void AddStarScore(int amount);

  // Scene flow.
  /// Requests an interstitial unless a rewarded video was just watched; clears that flag.
  void ShowAd();
  void Pause();
  void ResumeGame();
  /// Leaves for the menu scene 1 s later (time scale 1); cancels a reload or an offer still
  /// pending from a death, so the last choice wins.
  void GoToMainMenu();
  void LoadMainMenu();
  void RateUs();
  /// The player died. Only the first report of a death acts.
  void PlayerDied();
  /// Destroys the kits' kept objects and loads the game scene afresh, running (time scale 1).
  void ReloadScene();
  void GameInitialized();
  /// Equips the menu's reward weapon stored under "Reward".
  void RewardPlayer();

  // Keeping weapons over a death.
  void ShowKeepWeaponsPanel();
  void KeepWeaponsVideo();
  void DontKeepWeapons();
  void ShowRewardedAd();
  void HandleShowResult(ShowResult result);
  void SaveWeapons(const std::vector<int>& weaponsToSave, std::string_view SaveName);
  std::vector<int> GetSavedWeapons(std::string_view baseSaveName);
  /// Re-equips a kept list; its flag is cleared only once the weapons were handed to a player.
  void LoadKeptWeapons();

  // HUD weapon controls.
  void NextWeapon();
  void Unarm();
  void AddItem(int index);
  void RemoveWeapons();
  /// The inventory's item-equipped listener.
  void ItemChanged(int area, InventoryItem* item);

  // Side missions.
  void GetMission();
  void SetMission();
  void CheckMissionStatus();
  void MissionCompleted();

  static void Describe(TypeBuilder<GameManager>& b) {
    b.Field("player", &GameManager::player)
        .Field("currentWeaponImage", &GameManager::currentWeaponImage)
        .Field("unarmedSprite", &GameManager::unarmedSprite)
        .Field("moneyText", &GameManager::moneyText)
        .Field("cashPrefab", &GameManager::cashPrefab)
        .Field("pickupPistolPrefab", &GameManager::pickupPistolPrefab)
        .Field("pickupRifflePrefab", &GameManager::pickupRifflePrefab)
        .Field("pickupSniperPrefab", &GameManager::pickupSniperPrefab)
        .Field("pickupRpgPrefab", &GameManager::pickupRpgPrefab)
        .Field("explosion", &GameManager::explosion)
        .Field("vehicleSmoke", &GameManager::vehicleSmoke)
        .Field("wastedPanel", &GameManager::wastedPanel)
        .Field("debrisMaterial", &GameManager::debrisMaterial)
        .Field("missions", &GameManager::missions)
        .Field("missionTitleText", &GameManager::missionTitleText)
        .Field("missionText", &GameManager::missionText)
        .Field("starImages", &GameManager::starImages)
        .Field("unlockedStarColor", &GameManager::unlockedStarColor)
        .Field("scoreForStar", &GameManager::scoreForStar)
        .NonEmptyField("spawnPoints", &GameManager::spawnPoints);
    // Scheduled by name.
    b.Method<&GameManager::RewardPlayer>("RewardPlayer")
        .Method<&GameManager::LoadKeptWeapons>("LoadKeptWeapons")
        .Method<&GameManager::GameInitialized>("GameInitialized")
        .Method<&GameManager::LoadMainMenu>("LoadMainMenu")
        .Method<&GameManager::ShowKeepWeaponsPanel>("ShowKeepWeaponsPanel")
        .Method<&GameManager::ReloadScene>("ReloadScene");
    // On-screen controls.
    b.Method<&GameManager::Pause>("Pause")
        .Method<&GameManager::ResumeGame>("ResumeGame")
        .Method<&GameManager::GoToMainMenu>("GoToMainMenu")
        .Method<&GameManager::RateUs>("RateUs")
        .Method<&GameManager::KeepWeaponsVideo>("KeepWeaponsVideo")
        .Method<&GameManager::DontKeepWeapons>("DontKeepWeapons")
        .Method<&GameManager::NextWeapon>("NextWeapon")
        .Method<&GameManager::Unarm>("Unarm")
        .Method<&GameManager::AddItem>("AddItem")
        .Method<&GameManager::RemoveWeapons>("RemoveWeapons")
        .Method<&GameManager::GetMission>("GetMission")
        .Method<&GameManager::SetMission>("SetMission");
  }

 private:
  void Initialize();
  void RandomSpawnPosition();
  void UpdateStarsUI();
  void CheckStarStatus();
  void UpdateMoneyUI();
  void SaveData();
  /// The WeaponInventory of the `player` object, or nullptr (with a warning).
  WeaponInventory* PlayerInventory(std::string_view who);
  Routine DelayedItemCheck(InventoryItem* item);

  /// A death was reported: later reports of it do nothing.
  bool deathReported_ = false;
  /// Every side mission is done (or the stored index is outside the list): nothing is shown.
  bool sideMissionsEnded_ = false;
};
