#pragma once
// The chain of story missions of the game scene, one at a time in list order. The current
// mission's start point is active; entering it starts the mission (a notification, the HUD's
// goal and progress lines); every report of a mission object counts toward the current
// mission, started or not. At the mission's amount: the success screen with the time taken
// (real time) and the award, the award paid, the next start point active, the index saved,
// the game stopped (time scale 0) behind the screen, and an interstitial request.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Engine.h"
#include "platform/ui/UiText.h"

class GameManager;

enum class StoryMissionType { Kill = 0, Collect = 1, Explode = 2, Stunt = 3 };
inline std::vector<std::string_view> EnumNames(StoryMissionType) { return {"Kill", "Collect", "Explode", "Stunt"}; }

struct StoryMission {
  StoryMissionType missionType = StoryMissionType::Kill;
  /// Reports needed to win.
  int amount = 0;
  /// Money paid on success.
  int award = 0;
  /// Its object carries the MissionStartPoint; inactive until the mission is next.
  Ref<Transform> startLocation;
  /// Parent of the mission's objects, switched on and off as a whole; also the target position.
  Ref<Transform> objectsToSpawn;

  static void Describe(TypeBuilder<StoryMission>& b) {
    b.Field("missionType", &StoryMission::missionType)
        .Field("amount", &StoryMission::amount)
        .Field("award", &StoryMission::award)
        .Field("startLocation", &StoryMission::startLocation)
        .Field("objectsToSpawn", &StoryMission::objectsToSpawn);
  }
};

class Storyline : public Component {
  COMPONENT(Storyline)
 public:
  /// The registered instance: the first created while the slot is empty or its holder destroyed.
  static inline Ref<Storyline> instance;

  // Configured per scene.
  std::vector<StoryMission> missions;
  Ref<UiText> timeText;
  Ref<UiText> rewardText;
  /// The text inside the UI element "MissionStartedNotification".
  Ref<UiText> missionStartedNotificationText;
  int defaultTextSize = 22;
  int infoTextSize = 18;
  Color green{0, 1, 0, 1};
  Color purple{0.6f, 0.2f, 0.8f, 1};

  // Working state.
  /// Index into missions; loaded from "CurrentStoryMission" at start (outside the list: 0).
  int currentMission = 0;
  /// From the start of a mission until its success.
  bool missionStarted = false;
  Ref<GameManager> gameManager;
  int progress = 0;
  std::string missionText;
  std::string progressText;
  /// Real-time clock readings; double rather than float so a long session keeps whole seconds exact.
  double startingTime = 0;
  double endingTime = 0;

  void Awake() override;
  void Start() override;

  void StartTheMission();
  void AddAndCheckMissionStatus();
  void SpawnTheObjects();
  void DisableTheObjects();
  /// Time scale 0 for true, 1 for false (the success screen's resume control).
  void PauseGame(bool state);

  void ActivateStartingPoint();
  void SetInfoText();
  void SetMissionText();
  void CalculateAndSetTime();
  /// Switches off the objects of the mission before the current one (scheduled after success).
  void DisableSpawnedObjects();

  static void Describe(TypeBuilder<Storyline>& b) {
    b.NonEmptyField("missions", &Storyline::missions)
        .Field("timeText", &Storyline::timeText)
        .Field("rewardText", &Storyline::rewardText)
        .Field("missionStartedNotificationText", &Storyline::missionStartedNotificationText)
        .Field("defaultTextSize", &Storyline::defaultTextSize)
        .Field("infoTextSize", &Storyline::infoTextSize)
        .Field("green", &Storyline::green)
        .Field("purple", &Storyline::purple);
    b.Method<&Storyline::DisableSpawnedObjects>("DisableSpawnedObjects")
        .Method<&Storyline::PauseGame>("PauseGame")
        .Method<&Storyline::StartTheMission>("StartTheMission")
        .Method<&Storyline::AddAndCheckMissionStatus>("AddAndCheckMissionStatus");
  }

 private:
  StoryMission& Current();
  /// Line 0 or 1 of the game manager's mission panel.
  UiText& Line(size_t index);
  UiText& Title();
  void SetProgressText();
  Routine NotificationRoutine();
};
