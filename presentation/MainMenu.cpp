/*
 * Takes the player from a stored graphics level to the load of scene 1. On start, a valid stored
 * level activates its preset and swaps the selection screen for the main menu; otherwise nothing
 * is applied until a level control is used. A weapon is also drawn for the offer, and a finished
 * video stores its number and then takes the same path as Play.
 */
#include "presentation/MainMenu.h"

#include <array>

#include "core/SaveKeys.h"
#include "monetisation/RewardedVideo.h"
#include "platform/Prefs.h"
#include "platform/ui/UiElements.h"

namespace {
constexpr std::string_view kCategory = "My UI";

/// The numbers each graphics level stores (the index is the stored "Graphics" value).
struct GraphicsLevel {
  int vehicleCount;
  int humanCount;
  int viewDistance;
};
// Row order matters: indices 0 to 3 must agree with the numbers passed by SetLowGraphics to
// SetUltraGraphics and with the preset order in PresetOf. Level 2, for example, stores 10
// vehicles, 9 humans and a view distance of 230.
constexpr std::array<GraphicsLevel, 4> kLevels = {{
    {5, 4, 150},    // low
    {8, 7, 180},    // medium
    {10, 9, 230},   // high
    {12, 10, 360},  // ultra
}};

bool IsLevel(int value) { return value >= 0 && value < static_cast<int>(kLevels.size()); }
}  // namespace

void MainMenu::Start() {
  Application::SetCursorVisible(true);
  gameTitleText->text = Application::ProductName();
  if (quitButton) quitButton->SetActive(Application::CanQuit());
  CheckGraphicsSettings();
  SetRandomReward();
}

const RenderQualityPreset* MainMenu::PresetOf(int level) const {
  const std::array<const RenderQualityPreset*, 4> presets = {lowGraphics, mediumGraphics, highGraphics, ultraGraphics};
  // A level outside 0 to 3 throws here (a negative one turns into a huge index), so callers
  // holding a stored value test it with IsLevel first.
  return presets.at(static_cast<size_t>(level));
}

void MainMenu::CheckGraphicsSettings() {
  const int level = Prefs::GetInt(SaveKeys::Graphics, SaveKeys::GraphicsDefault);
  if (!IsLevel(level)) return;  // no level chosen: the selection stays
  Application::SetActiveQualityPreset(PresetOf(level));
  SkipGraphicsSelection();
}

void MainMenu::SetRandomReward() {
  // Kept in the member so that HandleShowResult later rewards the same weapon this offer shows.
  random = Random::Range(0, static_cast<int>(weapons.size()));
  // at(): an empty list (a scene error) throws and is logged instead of reading past the end.
  const RewardableWeapon& weapon = weapons.at(static_cast<size_t>(random));
  rewardImage->SetSprite(weapon.icon);
  rewardedWeaponText->text = "Start the game with " + weapon.name + " by watching a short video?";
}

void MainMenu::SkipGraphicsSelection() {
  Invoke("ShowMainMenu", 0.2f);
  UiElements::Hide("Graphics Selection", kCategory);
}

void MainMenu::ShowMainMenu() { UiElements::Show("Main Menu", kCategory); }

void MainMenu::SetGraphics(int level) {
  Application::SetActiveQualityPreset(PresetOf(level));
  StoreGraphicsLevel(level);
}

void MainMenu::StoreGraphicsLevel(int level) {
  if (!IsLevel(level)) return;
  Prefs::SetInt(SaveKeys::Graphics, level);
  const GraphicsLevel& numbers = kLevels.at(static_cast<size_t>(level));
  Prefs::SetInt(SaveKeys::VehicleCount, numbers.vehicleCount);
  Prefs::SetInt(SaveKeys::HumanCount, numbers.humanCount);
  Prefs::SetInt(SaveKeys::ViewDistance, numbers.viewDistance);
}

void MainMenu::Quit() { Application::Quit(); }

void MainMenu::SetLowGraphics() { SetGraphics(0); }
void MainMenu::SetMediumGraphics() { SetGraphics(1); }
void MainMenu::SetHighGraphics() { SetGraphics(2); }
void MainMenu::SetUltraGraphics() { SetGraphics(3); }

void MainMenu::SetGraphicsData(int vehicleCount, int humanCount, int viewDistance) {
  Prefs::SetInt(SaveKeys::VehicleCount, vehicleCount);
  Prefs::SetInt(SaveKeys::HumanCount, humanCount);
  Prefs::SetInt(SaveKeys::ViewDistance, viewDistance);
}

void MainMenu::LoadGameLevel() {
  UiElements::Show("LoadingMainMenu", kCategory);
  Invoke("LoadGameScene", 0.4f);
}

void MainMenu::LoadGameScene() {
  // A level chosen in the settings since the menu opened takes effect with this load.
  const int level = Prefs::GetInt(SaveKeys::Graphics, SaveKeys::GraphicsDefault);
  // Without a valid level the active preset stays as it is and the scene still loads.
  if (IsLevel(level)) Application::SetActiveQualityPreset(PresetOf(level));
  World::Current().LoadScene(1);
}

void MainMenu::ShowRewardPanel() {
  UiElements::Show("Rewarded Weapon", kCategory);
  UiElements::Hide("Main Menu", kCategory);
}

void MainMenu::WatchVideo() { ShowRewardedAd(); }

void MainMenu::ShowRewardedAd() { ShowRewardedVideo(this); }

void MainMenu::HandleShowResult(ShowResult result) {
  LogShowResult(result);
  // Any other result stores nothing and starts no load, so the menu stays usable.
  if (result != ShowResult::Finished) return;
  // Reward and flag are written before the load is scheduled, so both are in Prefs when the game
  // scene starts.
  Prefs::SetInt(SaveKeys::Reward, weapons.at(static_cast<size_t>(random)).number);
  Prefs::SetInt(SaveKeys::VideoWatched, 1);
  LoadGameLevel();
}

void RegisterMainMenuTypes(World& world) { world.RegisterComponent<MainMenu>(); }
