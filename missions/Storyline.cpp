/*
 * Runs the story as a loop over a list of missions, with one index choosing the mission that
 * counts. StartTheMission puts the goal on the game manager's panel. AddAndCheckMissionStatus adds
 * one report per call until the mission's amount is reached, then pays, saves the advanced index
 * and arms the next start point. Start must run first, because the panel's labels are reached
 * through the manager reference it stores.
 */
#include "missions/Storyline.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "core/GameManager.h"
#include "core/SaveKeys.h"
#include "core/StoredIndex.h"
#include "platform/Prefs.h"
#include "platform/ui/UiElements.h"
#include "presentation/AudioManager.h"

namespace {

constexpr std::string_view kUi = "My UI";
constexpr std::string_view kNotification = "MissionStartedNotification";
constexpr std::string_view kSuccess = "MissionSuccess";

constexpr std::string_view kGoalIndent = "    ";       // four spaces
constexpr std::string_view kProgressIndent = "     ";  // five spaces

/// Seconds after success at which the finished mission's objects go (ten thousand, on purpose:
/// the HUD switches them long before).
constexpr float kDisableSpawnedDelay = 10000.0f;

// The amount chooses singular or plural for gold bars alone: 1 gives "Collect 1 gold bar", 3 gives
// "Collect 3 gold bars". The stunt goal leaves the number out.
std::string GoalText(const StoryMission& m) {
  std::string goal(kGoalIndent);
  const std::string n = std::to_string(m.amount);
  switch (m.missionType) {
    case StoryMissionType::Kill:
      goal += "Defeat " + n + " enemies";
      break;
    case StoryMissionType::Collect:
      goal += "Collect " + n + (m.amount >= 2 ? " gold bars" : " gold bar");
      break;
    case StoryMissionType::Explode:
      goal += "Explode " + n + " objects";
      break;
    case StoryMissionType::Stunt:
      goal += "Collect the stunt trophy";
      break;
  }
  return goal;
}

/// Whole minutes, a colon, two-digit seconds, from seconds truncated toward zero (125 s: "2:05").
std::string FormatMissionTime(double seconds) {
  // Negative input becomes "0:00", and minutes are not carried into hours: 3725.9 seconds truncate
  // to 3725, which gives "62:05".
  const long long s = static_cast<long long>(std::max(0.0, seconds));
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

}  // namespace

void Storyline::Awake() {
  // A holder already being destroyed may be replaced, so a new Storyline can take the slot before
  // the old one is gone.
  if (Storyline* live = instance.Get(); !live || live->IsDestroying()) instance = this;
}

void Storyline::Start() {
  const int32_t stored = Prefs::GetInt(SaveKeys::CurrentStoryMission, 0);
  currentMission = static_cast<int>(StoredIndex(stored, missions.size()).value_or(0));
  // Must be stored before ActivateStartingPoint, which writes to the manager's labels through
  // SetInfoText.
  gameManager = GameManager::instance;
  ActivateStartingPoint();
}

StoryMission& Storyline::Current() { return missions.at(static_cast<size_t>(currentMission)); }

UiText& Storyline::Line(size_t index) { return *gameManager->missionText.at(index); }

UiText& Storyline::Title() { return *gameManager->missionTitleText; }

void Storyline::ActivateStartingPoint() {
  // Entering a start point switches it off, so this also re-arms one when the list comes round
  // again.
  Current().startLocation->gameObject().SetActive(true);
  SetInfoText();
}

void Storyline::SetInfoText() {
  Title().text.clear();
  Line(0).text.clear();
  // Not refilled below, so this is what removes the last progress line from the panel.
  Line(1).text.clear();
  UiText& title = Title();
  title.text = "Green - Story Mission";
  title.color = green;
  title.fontSize = infoTextSize;
  UiText& line0 = Line(0);
  line0.text = "Purple - Shop, Upgrades";
  line0.color = purple;
  line0.fontSize = infoTextSize;
}

void Storyline::StartTheMission() {
  startingTime = Time::RealtimeSinceStartup();
  missionText = kGoalIndent;
  progressText = kGoalIndent;
  missionText = GoalText(Current());
  StartRoutine(NotificationRoutine());
  SetMissionText();
  missionStarted = true;
}

Routine Storyline::NotificationRoutine() {
  missionStartedNotificationText->text = "Mision Started";  // sic: the game's own spelling
  UiElements::Show(kNotification, kUi);
  AudioManager::instance->WhipAudio();
  co_await WaitForSeconds(2);
  UiElements::Hide(kNotification, kUi);
  // Read only after the first wait, so missionText has to keep the goal until then.
  missionStartedNotificationText->text = missionText;
  UiElements::Show(kNotification, kUi);
  AudioManager::instance->WhipAudio();
  co_await WaitForSeconds(3);
  UiElements::Hide(kNotification, kUi);
}

void Storyline::SetProgressText() {
  progressText = std::string(kProgressIndent) + std::to_string(progress) + "/" + std::to_string(Current().amount) + " done";
}

void Storyline::SetMissionText() {
  SetProgressText();
  UiText& title = Title();
  UiText& line0 = Line(0);
  UiText& line1 = Line(1);
  title.color = line0.color = line1.color = Color::White();
  title.fontSize = infoTextSize;
  title.text = "Mission:";
  line0.text = missionText;
  line1.text = progressText;
  line0.fontSize = defaultTextSize;
}

void Storyline::SpawnTheObjects() {
  GameObject& group = Current().objectsToSpawn->gameObject();
  if (!group.ActiveSelf()) group.SetActive(true);
}

void Storyline::DisableTheObjects() {
  GameObject& group = Current().objectsToSpawn->gameObject();
  if (group.ActiveSelf()) group.SetActive(false);
}

void Storyline::AddAndCheckMissionStatus() {
  // Counted whether or not the mission was started.
  progress += 1;
  SetProgressText();
  Line(1).text = progressText;
  const StoryMission& won = Current();
  // With an amount of 3, the first two reports stop here and the third wins.
  if (progress < won.amount) return;

  CalculateAndSetTime();
  rewardText->text = std::to_string(won.award) + "$";
  UiElements::Show(kSuccess, kUi);
  missionStarted = false;
  // Called by name, so the text must match the one registered in Describe.
  Invoke("DisableSpawnedObjects", kDisableSpawnedDelay);
  gameManager->AddMoney(won.award);
  currentMission += 1;
  if (currentMission >= static_cast<int>(missions.size())) currentMission = 0;
  // Saved after the wrap, so the stored index lies within the list: after the last of 4 missions,
  // 3 becomes 4 and then 0.
  Prefs::SetInt(SaveKeys::CurrentStoryMission, currentMission);
  ActivateStartingPoint();
  progress = 0;
  SetInfoText();
  // The game stands still behind the success screen until a control calls PauseGame(false).
  Time::SetTimeScale(0);
  gameManager->ShowAd();
}

void Storyline::CalculateAndSetTime() {
  endingTime = Time::RealtimeSinceStartup();
  timeText->text = FormatMissionTime(endingTime - startingTime);
}

void Storyline::DisableSpawnedObjects() {
  const size_t count = missions.size();
  if (count == 0) return;
  const size_t current = StoredIndex(currentMission, count).value_or(0);
  // Steps back one place with a wrap: of 4 missions, current 0 gives 3 and current 2 gives 1. The
  // index is read when the delayed call fires, not when it was scheduled.
  const size_t previous = current == 0 ? count - 1 : current - 1;
  missions[previous].objectsToSpawn->gameObject().SetActive(false);
}

void Storyline::PauseGame(bool state) { Time::SetTimeScale(state ? 0.0f : 1.0f); }
