/*
 * Keeps two saved counters and shows them in two labels. Start loads before it draws, so the
 * labels open with the saved values. SushiCollected checks for completion before it draws, so the
 * sixth piece takes the HUD from 5/6 straight to 0/6.
 */
#include "traversal/SushiChallenge.h"

#include "core/Saturating.h"
#include "core/SaveKeys.h"
#include "platform/Prefs.h"

void SushiChallenge::Awake() {
  if (SushiChallenge* live = instance.Get(); !live || live->IsDestroying()) instance = this;
}

void SushiChallenge::Start() {
  LoadData();
  StartChallenge();
  SetUI();
}

void SushiChallenge::LoadData() {
  currentProgress = Prefs::GetInt(SaveKeys::SushiCurrentProgress, currentProgress);
  completedChallenges = Prefs::GetInt(SaveKeys::SushiCompletedChallenges, 0);
}

void SushiChallenge::StartChallenge() {
  for (Transform* piece : SushiContainer->Children()) piece->gameObject().SetActive(true);
}

void SushiChallenge::SetUI() {
  sushiChallengeText->text = "Sushi Challenges: " + std::to_string(completedChallenges);
  currentChallengeText->text =
      "Progress: " + std::to_string(currentProgress) + "/" + std::to_string(requiredScore);
}

void SushiChallenge::SushiCollected() {
  currentProgress = SaturatingAdd(currentProgress, 1);
  CheckIfCompleted();
  SetUI();
  SaveData();
}

void SushiChallenge::CheckIfCompleted() {
  if (currentProgress < requiredScore) return;
  // Progress restarts at zero instead of dropping by requiredScore, so any excess is not carried
  // over.
  currentProgress = 0;
  completedChallenges = SaturatingAdd(completedChallenges, 1);
  // Saved here as well, because this step can be called without SushiCollected.
  SaveData();
}

void SushiChallenge::SaveData() {
  Prefs::SetInt(SaveKeys::SushiCurrentProgress, currentProgress);
  Prefs::SetInt(SaveKeys::SushiCompletedChallenges, completedChallenges);
}
