#pragma once
// The game scene's swing-bubble count and its HUD text ("Swing Bubbles: " and the saved
// lifetime count), and the introduction shown on the first play: the introduction camera and
// the tutorial text for 3.5 s of game time, marked as shown only once they are over.

#include <string>

#include "platform/Engine.h"
#include "platform/ui/UiText.h"

class SwingBubbleManager : public Component {
  COMPONENT(SwingBubbleManager)
 public:
  /// The registered instance: the first created while the slot is empty or its holder destroyed.
  static inline Ref<SwingBubbleManager> instance;
  /// Game seconds the introduction lasts.
  static constexpr double kIntroSeconds = 3.5;

  Ref<UiText> bubbleText;
  Ref<UiText> bubbleTutorialText;
  Ref<GameObject> introCamera;
  Ref<GameObject> mainCamera;

  static void Describe(TypeBuilder<SwingBubbleManager>& b) {
    b.Field("bubbleText", &SwingBubbleManager::bubbleText)
        .Field("bubbleTutorialText", &SwingBubbleManager::bubbleTutorialText)
        .Field("introCamera", &SwingBubbleManager::introCamera)
        .Field("mainCamera", &SwingBubbleManager::mainCamera)
        .Method<&SwingBubbleManager::AddBubble>("AddBubble");
  }

  void Awake() override;
  void Start() override;

  /// One more bubble: the saved count goes up by one and the HUD shows it.
  void AddBubble();
  /// The introduction routine.
  Routine BubbleIntro();

 private:
  void ShowCount(int count);
};
