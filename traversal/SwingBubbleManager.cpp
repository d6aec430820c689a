/*
 * Keeps the bubble count only in the saved preferences: AddBubble reads it, adds one, shows the
 * result and stores it. Start shows the count and, until the introduction is marked as shown,
 * launches it as a routine that outlasts Start.
 */
#include "traversal/SwingBubbleManager.h"

#include "core/Saturating.h"
#include "core/SaveKeys.h"
#include "platform/Prefs.h"

void SwingBubbleManager::Awake() {
  if (SwingBubbleManager* live = instance.Get(); !live || live->IsDestroying()) instance = this;
}

void SwingBubbleManager::Start() {
  ShowCount(Prefs::GetInt(SaveKeys::Bubbles, 0));
  if (Prefs::GetInt(SaveKeys::BubbleIntroShowed, 0) == 0) StartRoutine(BubbleIntro());
}

void SwingBubbleManager::AddBubble() {
  const int count = SaturatingAdd(Prefs::GetInt(SaveKeys::Bubbles, 0), 1);
  ShowCount(count);
  Prefs::SetInt(SaveKeys::Bubbles, count);
}

void SwingBubbleManager::ShowCount(int count) { bubbleText->text = "Swing Bubbles: " + std::to_string(count); }

Routine SwingBubbleManager::BubbleIntro() {
  // The new camera goes on before the old one goes off, so the switch leaves no moment without
  // one.
  introCamera->SetActive(true);
  mainCamera->SetActive(false);
  bubbleTutorialText->gameObject().SetActive(true);
  co_await WaitForSeconds(kIntroSeconds);
  introCamera->SetActive(false);
  mainCamera->SetActive(true);
  bubbleTutorialText->gameObject().SetActive(false);
  // Only now: leaving the scene during the wait shows the introduction again next time.
  Prefs::SetInt(SaveKeys::BubbleIntroShowed, 1);
}
