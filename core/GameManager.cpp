/*
 * Runs one session of the game scene, using the preference store for what must outlive it. Start
 * loads money and coins, and timed steps then hand stored weapons to the player. A death goes
 * through PlayerDied either to ReloadScene or to the keep-weapons offer, whose finished video
 * saves weaponsList before the same reload; the next manager's LoadKeptWeapons reads it back. The
 * HUD controls work on itemManager, and equip events return through ItemChanged to set the icon.
 * Side missions pass from GetMission to SetMission, CheckMissionStatus and MissionCompleted until
 * a target is unmet or the list ends.
 */
#include "core/GameManager.h"

#include <string>

#include "core/MissionProgress.h"
#include "core/Saturating.h"
#include "core/SaveKeys.h"
#include "core/StoredIndex.h"
#include "core/WeaponSave.h"
#include "monetisation/AdsManager.h"
#include "monetisation/MonetisationSettings.h"
#include "monetisation/RewardedVideo.h"
#include "platform/Application.h"
#include "platform/Prefs.h"
#include "platform/character/KitObjectNames.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/ui/UiElements.h"
#include "presentation/AudioManager.h"
#include "presentation/InGameMusic.h"

namespace {

constexpr std::string_view kUi = "My UI";
constexpr std::string_view kPauseMenu = "PauseMenu";
constexpr std::string_view kPauseLoadingPanel = "PauseLoadingPanel";
// The panel offering to keep weapons after a death, not the menu's reward weapon that RewardPlayer
// grants.
constexpr std::string_view kRewardedWeapon = "Rewarded Weapon";

constexpr int kMenuScene = 0;
constexpr int kGameScene = 1;

/// The equip point whose area the HUD controls equip into.
constexpr int kHudEquipPoint = 1;

void DestroyByName(std::string_view name) {
  // A name that is not present (never created, or destroyed already) destroys nothing.
  if (GameObject* o = World::Current().Find(name)) Destroy(o);
}

}  // namespace

void GameManager::Awake() {
  // A holder already being destroyed counts as gone. ReloadScene destroys its own manager, so the
  // new scene's one can take the slot even if the old object still exists.
  if (GameManager* live = instance.Get(); !live || live->IsDestroying()) instance = this;
  Application::SetTargetFrameRate(60);
}

void GameManager::Start() {
  Initialize();
  RandomSpawnPosition();
  UpdateStarsUI();
  Invoke("RewardPlayer", 1.0f);
  Invoke("LoadKeptWeapons", 1.1f);
  // Runs first of the three despite being scheduled last: initialized is true at 0.5 s, before the
  // weapon steps at 1 s and 1.1 s, so ItemChanged can act on equips made from then on.
  Invoke("GameInitialized", 0.5f);
  ShowAd();
  // The side missions' first display in this run.
  GetMission();
  SetMission();
}

// Must run before anything that saves: it fills money and coins from the store and hooks
// ItemChanged to the inventory. Without an inventory the counters still load, and itemManager
// stays null, which the HUD controls check.
void GameManager::Initialize() {
  PlayerCharacter* controller = PlayerCharacter::Instance();
  WeaponInventory* inventory = controller ? controller->gameObject().GetComponent<WeaponInventory>() : nullptr;
  itemManager = inventory;
  if (inventory)
    inventory->AddItemEquippedListener(this, [this](int area, InventoryItem* item) { ItemChanged(area, item); });
  else
    Log::Warning("GameManager: the player controller has no WeaponInventory");
  money = Prefs::GetInt(SaveKeys::Money, 0);
  coins = Prefs::GetInt(SaveKeys::Coins, 0);
  UpdateMoneyUI();
}

void GameManager::RandomSpawnPosition() {
  if (spawnPoints.empty()) {
    Log::Warning("GameManager: no spawn points; the player stays where it is");
    return;
  }
  const Transform& point = *spawnPoints[static_cast<size_t>(Random::Range(0, static_cast<int>(spawnPoints.size())))];
  player->transform().SetPositionAndRotation(point.GetPosition(), point.GetRotation());
}

// ---- Money, coins, stars ----

void GameManager::AddMoney(int amount) {
  // At the limit the balance stays put: 2147483600 plus 100 gives 2147483647, not a negative
  // amount.
  money = SaturatingAdd(money, amount);
  UpdateMoneyUI();
  SaveData();
}

// No HUD refresh is needed, as the money line shows only money.
void GameManager::AddCoins(int amount) {
  coins = SaturatingAdd(coins, amount);
  SaveData();
}

// Writes both counters whichever one changed, so both must have been loaded. An AddMoney(5) before
// Initialize would store Money 5 and Coins 0.
void GameManager::SaveData() {
  Prefs::SetInt(SaveKeys::Money, money);
  Prefs::SetInt(SaveKeys::Coins, coins);
}

void GameManager::UpdateMoneyUI() {
  if (UiText* text = moneyText.Get()) text->text = "Money: " + std::to_string(money) + "$";
}

void GameManager::AddStarScore(int amount) {
  // The top level has no next threshold: nothing is counted toward it.
  if (static_cast<size_t>(stars) >= scoreForStar.size()) return;
  starScore += amount;
  CheckStarStatus();
}

void GameManager::CheckStarStatus() {
  if (static_cast<size_t>(stars) >= scoreForStar.size()) return;
  // One call raises at most one star. With scoreForStar {10, 20}, adding 35 at 0 stars gives 1
  // star and a score of 0, not 2 stars.
  if (starScore < scoreForStar[static_cast<size_t>(stars)]) return;
  stars += 1;
  starScore = 0;  // the excess is dropped
  UpdateStarsUI();
}

// Colours icons 0 to stars - 1 and leaves the rest as the scene set them; the loop also stops at
// the icon list's end when there are more levels than icons.
void GameManager::UpdateStarsUI() {
  for (size_t k = 0; k < static_cast<size_t>(stars) && k < starImages.size(); ++k)
    if (UiImage* icon = starImages[k].Get()) icon->color = unlockedStarColor;
}

// ---- Scene flow ----

void GameManager::ShowAd() {
  if (Prefs::GetInt(SaveKeys::VideoWatched, 0) == 0) {
    if (AdsManager* ads = AdsManager::instance.Get())
      ads->ShowInterstitial();
    else
      Log::Warning("GameManager: no AdsManager; no interstitial is requested");
  }
  // Cleared on both paths, so one finished video spares the player one interstitial, at the next
  // start only.
  Prefs::SetInt(SaveKeys::VideoWatched, 0);
}

void GameManager::Pause() {
  UiElements::Show(kPauseMenu, kUi);
  Time::SetTimeScale(0);
}

void GameManager::ResumeGame() {
  UiElements::Hide(kPauseMenu, kUi);
  Time::SetTimeScale(1);
}

void GameManager::GoToMainMenu() {
  UiElements::Show(kPauseLoadingPanel, kUi);
  UiElements::Hide(kPauseMenu, kUi);
  DestroyByName(KitObjectNames::GameController);
  DestroyByName(KitObjectNames::Player);
  DestroyByName(KitObjectNames::Inventory);
  // Needed before the Invoke below: at the time scale 0 left by Pause, the 1 s delay would not
  // elapse and the menu would not load.
  Time::SetTimeScale(1);
  // The player's last choice wins: a reload or an offer still pending from a death would
  // otherwise land back in the game before the menu loads.
  CancelInvoke("ReloadScene");
  CancelInvoke("ShowKeepWeaponsPanel");
  Invoke("LoadMainMenu", 1.0f);
}

void GameManager::LoadMainMenu() { World::Current().LoadScene(kMenuScene); }

void GameManager::RateUs() {
  Application::OpenURL(Application::StoreDeepLink(Application::Identifier()));
  // Records that the store page was requested; whether the player rated is not known here.
  Prefs::SetInt(SaveKeys::Rated, 1);
}

void GameManager::PlayerDied() {
  // Several enemies may report the same death: one offer or one reload.
  if (deathReported_) return;
  deathReported_ = true;
  if (GameObject* panel = wastedPanel.Get()) panel->SetActive(true);
  if (AudioManager* sound = AudioManager::instance.Get()) sound->GameOverAudio();
  if (InGameMusic* music = InGameMusic::instance.Get()) music->StopMusic();
  Log::Info("weapon picked: {}", weaponPicked ? "True" : "False");
  DestroyByName(KitObjectNames::GameController);
  // With a weapon picked up, no reload is scheduled: the panel waits for the player, and the scene
  // restarts through DontKeepWeapons or the video's result. Otherwise the reload follows by itself
  // after 4 s.
  Invoke(weaponPicked ? "ShowKeepWeaponsPanel" : "ReloadScene", 4.0f);
}

void GameManager::ReloadScene() {
  if (GameObject* p = player.Get()) Destroy(p);
  DestroyByName(KitObjectNames::Inventory);
  DestroyByName(AbsentKitObjectNames::UiKitManager);
  DestroyByName(AbsentKitObjectNames::TweenKit);
  DestroyByName(AbsentKitObjectNames::UiKitSceneLoader);
  DestroyByName(KitObjectNames::GameController);
  DestroyByName(AbsentKitObjectNames::TweenKit);
  // The new scene starts running, as going to the menu does: a reload reached while paused
  // would otherwise hold the player, the start-up steps and the kept weapons at time scale 0.
  Time::SetTimeScale(1);
  World::Current().LoadScene(kGameScene);
  // This manager goes too, so working state such as weaponsList and deathReported_ starts fresh in
  // the next one. Whatever must survive has to be in Prefs before this method is called.
  Destroy(&gameObject());
}

void GameManager::GameInitialized() { initialized = true; }

// Searches the configured player object and its children, whereas Initialize and NextWeapon look
// only on the PlayerCharacter's own object. Callers must handle nullptr; both return before
// clearing their stored key.
WeaponInventory* GameManager::PlayerInventory(std::string_view who) {
  GameObject* p = player.Get();
  WeaponInventory* inventory = p ? p->GetComponentInChildren<WeaponInventory>() : nullptr;
  if (!inventory) Log::Warning("GameManager {}: the player has no WeaponInventory", who);
  return inventory;
}

void GameManager::RewardPlayer() {
  // 0 means no reward is waiting, so item 0 cannot be granted this way. A negative value passes
  // this test but is refused by StoredIndex below.
  const int32_t reward = Prefs::GetInt(SaveKeys::Reward, 0);
  if (reward == 0) return;
  WeaponInventory* inventory = PlayerInventory("RewardPlayer");
  if (!inventory) return;
  if (StoredIndex(reward, inventory->items.size()))
    inventory->AutoEquip(reward, 0, false);
  else
    Log::Warning("GameManager RewardPlayer: stored reward {} is not an item of the inventory; nothing is granted", reward);
  // Cleared after a refused index as well, so a bad value warns once. With 12 items, reward 3 is
  // equipped and reward 12 is refused, and both end as 0.
  Prefs::SetInt(SaveKeys::Reward, 0);
}

// ---- Keeping weapons over a death ----

void GameManager::ShowKeepWeaponsPanel() { UiElements::Show(kRewardedWeapon, kUi); }

void GameManager::KeepWeaponsVideo() { ShowRewardedAd(); }

void GameManager::DontKeepWeapons() { ReloadScene(); }

void GameManager::ShowRewardedAd() { ShowRewardedVideo(this); }

void GameManager::HandleShowResult(ShowResult result) {
  switch (result) {
    case ShowResult::Failed:
    case ShowResult::Skipped:
      UiElements::Hide(kRewardedWeapon, kUi);
      ReloadScene();
      return;
    case ShowResult::Finished:
      UiElements::Hide(kRewardedWeapon, kUi);
      // Both stores must precede ReloadScene: the next manager's ShowAd reads this flag, and
      // weaponsList is lost with this manager.
      Prefs::SetInt(SaveKeys::VideoWatched, 1);
      SaveWeapons(weaponsList, SaveKeys::Weapons);
      ReloadScene();
      return;
  }
  // Any other value: nothing.
}

// The leading :: picks the free function from WeaponSave; without it the method would call itself
// without end. The same holds for GetSavedWeapons below.
void GameManager::SaveWeapons(const std::vector<int>& weaponsToSave, std::string_view SaveName) {
  ::SaveWeapons(weaponsToSave, SaveName);
}

std::vector<int> GameManager::GetSavedWeapons(std::string_view baseSaveName) { return ::GetSavedWeapons(baseSaveName); }

void GameManager::LoadKeptWeapons() {
  if (Prefs::GetInt(SaveKeys::SavedWeapons, 0) == 0) return;
  // Without a player (it was destroyed on the way to the menu) the list stays stored for the
  // next start: the weapons were paid for with a video.
  WeaponInventory* inventory = PlayerInventory("LoadKeptWeapons");
  if (!inventory) return;
  for (int index : GetSavedWeapons(SaveKeys::Weapons)) {
    if (StoredIndex(index, inventory->items.size()))
      inventory->AutoEquip(index, 0, false);
    else
      Log::Warning("GameManager LoadKeptWeapons: stored weapon {} is not an item of the inventory", index);
  }
  // Only the flag is reset. The numbered entries and their count stay in the store, unread until
  // SaveWeapons raises the flag again.
  Prefs::SetInt(SaveKeys::SavedWeapons, 0);
}

// ---- HUD weapon controls ----

void GameManager::NextWeapon() {
  PlayerCharacter* controller = PlayerCharacter::Instance();
  itemManager = controller ? controller->gameObject().GetComponent<WeaponInventory>() : nullptr;
  WeaponInventory* inventory = itemManager.Get();
  if (!inventory) {
    Log::Warning("GameManager NextWeapon: no player inventory");
    return;
  }
  int n = 0;
  for (const InventoryItem& item : inventory->items)
    if (item.IsWeapon() && item.inEquipArea) ++n;
  // Steps through 0 to n - 1 and wraps: with n = 3 the cursor goes 0, 1, 2, 0. A cursor left
  // beyond a shrunken range also returns to 0, and with n = 0 it stays at 0.
  auto advance = [&] { currentItem = currentItem < n - 1 ? currentItem + 1 : 0; };

  advance();
  InventoryItem* item = inventory->GetItem(currentItem);
  if (n >= 1) {
    // The cursor only visits 0 to n - 1: after n tries none of them is carried.
    for (int tries = 1; (!item || !item->inEquipArea) && tries < n; ++tries) {
      advance();
      item = inventory->GetItem(currentItem);
    }
    if (!item || !item->inEquipArea) item = nullptr;
  }
  // With no carried weapon, whatever GetItem returned is ignored and nothing is equipped, though
  // the cursor may have moved.
  if (n != 0 && item) {
    EquipArea* area = inventory->EquipPointArea(kHudEquipPoint);
    if (area && area->validSlots.size() > 1) {
      area->validSlots[1].item = item;
      area->selectedSlot = 1;
      inventory->Equip(*area, *item);
    } else {
      Log::Warning("GameManager NextWeapon: equip point {} has no slot 1", kHudEquipPoint);
    }
  }
  if (unarmTurn) inventory->UnequipCurrent(1, false);
}

void GameManager::Unarm() {
  if (WeaponInventory* inventory = itemManager.Get())
    for (int area = 0; area < 4; ++area) inventory->LeaveCurrent(area, true);
  // Set even when there is no inventory, so the icon shows unarmed in either case.
  if (UiImage* image = currentWeaponImage.Get()) image->SetSprite(unarmedSprite);
}

// The one index names both the inventory item and the slot it goes into: AddItem(2) puts item 2
// into slot 2, so the area needs at least three slots.
void GameManager::AddItem(int index) {
  Log::Info("Equip Item {}", index);
  WeaponInventory* inventory = itemManager.Get();
  InventoryItem* item = inventory ? inventory->GetItem(index) : nullptr;
  EquipArea* area = inventory ? inventory->EquipPointArea(kHudEquipPoint) : nullptr;
  // The cast also rejects negative indices, since -1 becomes a huge size_t.
  if (!item || !area || static_cast<size_t>(index) >= area->validSlots.size()) {
    Log::Warning("GameManager AddItem: no item {} or no slot {} at equip point {}", index, index, kHudEquipPoint);
    return;
  }
  area->validSlots[static_cast<size_t>(index)].item = item;
  area->selectedSlot = index;
  inventory->Equip(*area, *item);
}

void GameManager::RemoveWeapons() {
  if (WeaponInventory* inventory = itemManager.Get())
    for (int slot = 0; slot < 4; ++slot) inventory->UnequipSlot(0, slot, false);
}

// Equips before GameInitialized only raise the counter and leave the icon alone. The counter is
// tested before it is raised, so the log line belongs to the second call.
void GameManager::ItemChanged(int /*area*/, InventoryItem* item) {
  if (initialized && item && item->inEquipArea)
    StartRoutine(DelayedItemCheck(item));
  else if (weaponEquipCounter == 1)
    Log::Info("Set Pistol Icon");
  weaponEquipCounter += 1;
}

Routine GameManager::DelayedItemCheck(InventoryItem* item) {
  // The item lives in the inventory's list: never touch it once the inventory is gone.
  const Ref<WeaponInventory> owner = itemManager;
  co_await WaitForSeconds(0.3);
  // The item may have been dropped or the inventory destroyed during the wait. The owner test must
  // come first, because item is dereferenced only after it.
  if (!owner || !initialized || !item->inEquipArea) co_return;
  if (UiImage* image = currentWeaponImage.Get()) image->SetSprite(item->icon);
}

// ---- Side missions ----

void GameManager::GetMission() {
  const int32_t stored = Prefs::GetInt(SaveKeys::Mission, 0);
  if (auto index = StoredIndex(stored, missions.size())) {
    currentMission = static_cast<int>(*index);
    sideMissionsEnded_ = false;
    return;
  }
  // Past the last mission (or a damaged value): the sequence is over, the index stays inside.
  if (stored != static_cast<int32_t>(missions.size()))
    Log::Warning("GameManager: stored side mission {} is outside the {} missions; none is shown", stored, missions.size());
  // A stored value equal to the mission count is the normal end and logs nothing. With 5 missions,
  // 5 ends quietly while 7 or -1 ends with the warning; currentMission becomes 4 in each case.
  sideMissionsEnded_ = true;
  currentMission = missions.empty() ? 0 : static_cast<int>(missions.size()) - 1;
}

void GameManager::SetMission() {
  if (sideMissionsEnded_ || static_cast<size_t>(currentMission) >= missions.size()) return;
  const MissionProgress* progress = MissionProgress::instance.Get();
  if (!progress) {
    Log::Warning("GameManager: no MissionProgress in the scene; side missions are not shown");
    return;
  }
  const Mission& m = missions[static_cast<size_t>(currentMission)];
  const struct {
    int target;
    const char* label;
    int counter;
  } lines[] = {
      {m.ambulanceToExplode, "Ambulances Exploded: ", progress->ambulanceExploded},
      {m.carsToExplode, "Cars Exploded: ", progress->carsExploded},
      {m.coinsToCollect, "Coins Collected: ", progress->coinsCollected},
      {m.mafiaMembersTokill, "Mafia Members Killed: ", progress->mafiaMembersKilled},
      {m.policeCarsToExplode, "Police Cars Exploded: ", progress->policeCarsExploded},
      {m.policeToKilll, "Police Killed: ", progress->policeKilled},
      {m.swatToKill, "Swat Killed: ", progress->swatKilled},
  };
  // Counts kinds that have a target, so the shown lines have no gaps: a mission with only car and
  // swat targets fills texts 0 and 1. Kinds beyond the available texts are not shown but still
  // count for completion.
  size_t line = 0;
  for (const auto& l : lines) {
    if (l.target == 0) continue;
    if (line < missionText.size())
      if (UiText* text = missionText[line].Get())
        text->text = l.label + std::to_string(l.counter) + "/" + std::to_string(l.target);
    ++line;
  }
  // Showing a mission also tests it, so calling SetMission after a counter changes both refreshes
  // the texts and can complete the mission.
  CheckMissionStatus();
}

void GameManager::CheckMissionStatus() {
  if (sideMissionsEnded_ || static_cast<size_t>(currentMission) >= missions.size()) return;
  const MissionProgress* p = MissionProgress::instance.Get();
  if (!p) return;
  const Mission& m = missions[static_cast<size_t>(currentMission)];
  // Targets of 0 hold at once because the counters start at 0 and only grow; a mission with no
  // targets completes as soon as it is checked.
  if (p->mafiaMembersKilled >= m.mafiaMembersTokill && p->ambulanceExploded >= m.ambulanceToExplode &&
      p->carsExploded >= m.carsToExplode && p->coinsCollected >= m.coinsToCollect && p->swatKilled >= m.swatToKill &&
      p->policeKilled >= m.policeToKilll && p->policeCarsExploded >= m.policeCarsToExplode)
    MissionCompleted();
}

// Stores the next index, then rereads and shows it. Counters are not reset, so progress already
// made may complete the next mission at once and re-enter here through SetMission. The chain ends
// at the latest past the last mission: with 3 missions, finishing index 2 stores 3, GetMission
// sets sideMissionsEnded_ and SetMission returns.
void GameManager::MissionCompleted() {
  Prefs::SetInt(SaveKeys::Mission, currentMission + 1);
  GetMission();
  SetMission();
}
