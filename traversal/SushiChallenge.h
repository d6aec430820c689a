#pragma once
// The sushi challenge: every six pieces collected complete one challenge. Progress and the
// number of completed challenges are saved with every piece and survive scene loads; every
// piece (a direct child of SushiContainer) is back at each load of the game scene.

#include <string>

#include "platform/Engine.h"
#include "platform/ui/UiText.h"

class SushiChallenge : public Component {
  COMPONENT(SushiChallenge)
 public:
  /// The registered instance: the first created while the slot is empty or its holder destroyed.
  static inline Ref<SushiChallenge> instance;

  Ref<Transform> SushiContainer;
  Ref<UiText> sushiChallengeText;
  Ref<UiText> currentChallengeText;
  int completedChallenges = 0;
  /// Pieces for one challenge; fixed, so not read from scenes.
  int requiredScore = 6;
  int currentProgress = 0;

  static void Describe(TypeBuilder<SushiChallenge>& b) {
    b.Field("SushiContainer", &SushiChallenge::SushiContainer)
        .Field("sushiChallengeText", &SushiChallenge::sushiChallengeText)
        .Field("currentChallengeText", &SushiChallenge::currentChallengeText)
        .Method<&SushiChallenge::SushiCollected>("SushiCollected")
        .Method<&SushiChallenge::CheckIfCompleted>("CheckIfCompleted");
  }

  void Awake() override;
  void Start() override;

  /// A piece was taken: count it, complete a challenge at requiredScore, show and save.
  void SushiCollected();
  /// The completion step alone (no HUD update).
  void CheckIfCompleted();
  void LoadData();
  /// Brings every piece back.
  void StartChallenge();
  void SetUI();
  void SaveData();
};
