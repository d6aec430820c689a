// Swing bubbles: the saved count on the HUD, what touching a bubble pays and counts, who may
// take one, and the first-play introduction with its 3.5 s of game time.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/SaveKeys.h"
#include "platform/Prefs.h"
#include "tests/traversal/CollectablesFixture.h"
#include "traversal/SwingBubble.h"
#include "traversal/SwingBubbleManager.h"

namespace {

// Builds a scene of three bubbles, a manager, two texts and two cameras, then puts colliders on
// bubbles or lets game time pass. A taken bubble is followed through money, saved values, HUD
// text, coin sound and the bubble's own disappearance; the introduction through the cameras, the
// tutorial text and a saved flag. A scene must be loaded before the refs are used, and a second
// load in one test rebuilds the objects but keeps the prefs.
class SwingBubbleTest : public CollectablesFixture {
 protected:
  SwingBubbleTest() {
    t.world().RegisterScene(kGameScene, [this](World& w) { Build(w); });
  }

  void Build(World& w) {
    Managers(w);
    bubbleText = w.CreateObject("BubbleText")->AddComponent<UiText>();
    tutorial = w.CreateObject("Tutorial")->AddComponent<UiText>();
    // The tutorial text and the intro camera start off and the main camera on, the reverse of the
    // introduction, so seeing it proves that the manager switched all three.
    tutorial->gameObject().SetActive(false);
    introCamera = w.CreateObject("IntroCamera");
    introCamera->SetActive(false);
    mainCamera = w.CreateObject("MainCamera");
    auto* manager = w.CreateObject("Bubbles")->AddComponent<SwingBubbleManager>();
    manager->bubbleText = bubbleText;
    manager->bubbleTutorialText = tutorial;
    manager->introCamera = introCamera;
    manager->mainCamera = mainCamera;
    bubbles.clear();
    // Bubbles 0 and 1 overlap a little in x; bubble 2 lies apart.
    const float xs[] = {0, 0.6f, 5};
    for (int i = 0; i < 3; ++i) {
      GameObject* b = Trigger(w, "Bubble" + std::to_string(i), {xs[i], 1, 20});
      b->AddComponent<SwingBubble>();
      bubbles.emplace_back(b);
    }
  }

  /// Loads the game scene and runs the frame in which it starts.
  void Open() {
    t.world().LoadSceneNow(kGameScene);
    t.Frames(1);
  }

  int Money() { return GameManager::instance->money; }
  int AliveBubbles() {
    int n = 0;
    // A taken bubble is destroyed, not switched off, and its ref then yields null.
    for (const Ref<GameObject>& b : bubbles) n += b.Get() != nullptr;
    return n;
  }
  void ExpectIntroShowing(bool showing) {
    EXPECT_EQ(introCamera->ActiveSelf(), showing);
    EXPECT_EQ(mainCamera->ActiveSelf(), !showing);
    EXPECT_EQ(tutorial->gameObject().ActiveSelf(), showing);
  }

  Ref<UiText> bubbleText, tutorial;
  Ref<GameObject> introCamera, mainCamera;
  std::vector<Ref<GameObject>> bubbles;
};

TEST_F(SwingBubbleTest, TheHudShowsTheSavedCount) {
  for (std::optional<int> saved : {std::optional<int>{}, std::optional<int>{41}}) {
    SCOPED_TRACE(saved ? "saved 41" : "nothing saved");
    if (saved) t.prefs().SetInt(SaveKeys::Bubbles, *saved);
    Open();
    EXPECT_EQ(Text(bubbleText), saved ? "Swing Bubbles: 41" : "Swing Bubbles: 0");
  }
}

TEST_F(SwingBubbleTest, EachBubbleTouchedPaysSoundsCountsAndGoes) {
  // At x = -0.6 the toucher is 0.6 from bubble 0 and 1.2 from bubble 1, so it reaches only the
  // first. At x = 0.3 it is 0.3 from both, and bubble 2 is 4.7 away.
  struct Case {
    const char* what;
    Vec3 at;
    int taken;
  } cases[] = {
      {"one bubble", {-0.6f, 1, 20}, 1},
      {"two bubbles in the same frame", {0.3f, 1, 20}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each case, because the first one leaves 11 behind.
    t.prefs().SetInt(SaveKeys::Bubbles, 10);
    Open();
    // Only the difference counts, as sounds from the earlier case may be included in the total.
    const int sounds = CoinSounds();
    Toucher(t.world(), "Hero", "Player", c.at);
    t.Frames(2);
    // The second case expects two rewards, not three, so the money has to start from zero at the
    // new load.
    EXPECT_EQ(Money(), SwingBubble::kReward * c.taken);
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::Money, -1), SwingBubble::kReward * c.taken);
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::Bubbles, -1), 10 + c.taken);
    EXPECT_EQ(Text(bubbleText), "Swing Bubbles: " + std::to_string(10 + c.taken));
    EXPECT_EQ(CoinSounds() - sounds, c.taken);
    EXPECT_EQ(AliveBubbles(), 3 - c.taken);
  }
}

// Unlike a sushi piece, a bubble goes by the tag of the touching object itself; a tagged root
// above it is not enough.
TEST_F(SwingBubbleTest, OnlyAColliderOnAPlayerTaggedObjectTakesABubble) {
  struct Case {
    const char* what;
    const char* tag;
    bool onChildOfPlayer;
  } cases[] = {
      {"an enemy", "Enemy", false},
      {"an untagged collider below the player's root", "Untagged", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    GameObject* toucher = Toucher(t.world(), "Toucher", c.tag, {-0.6f, 1, 20});
    if (c.onChildOfPlayer) {
      GameObject* root = t.world().CreateObject("Hero");
      root->tag = "Player";
      root->transform().SetPosition({0, 50, 0});
      toucher->transform().SetParent(&root->transform());
    }
    t.Frames(3);
    EXPECT_EQ(AliveBubbles(), 3) << "passes through";
    EXPECT_EQ(Money(), 0);
    // The -1 default shows that the key was not written at all, neither by the load nor by the
    // touch.
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::Bubbles, -1), -1);
    EXPECT_EQ(CoinSounds(), 0);
  }
}

// Both colliders overlap bubble 0 from the start, 0.2 apart in height, so a second entry can
// arrive while the first is being handled.
TEST_F(SwingBubbleTest, ABubbleEnteredByTwoPlayerCollidersAtOncePaysOnce) {
  Open();
  Toucher(t.world(), "HeroA", "Player", {-0.6f, 1, 20});
  Toucher(t.world(), "HeroB", "Player", {-0.6f, 1.2f, 20});
  t.Frames(2);
  EXPECT_EQ(Money(), SwingBubble::kReward);
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::Bubbles, -1), 1);
  EXPECT_EQ(AliveBubbles(), 2);
}

TEST_F(SwingBubbleTest, TheFirstPlayShowsTheIntroductionForThreeAndAHalfGameSeconds) {
  Open();
  ExpectIntroShowing(true);
  t.Seconds(1);
  Time::SetTimeScale(0);  // the wait stands still while paused
  t.Seconds(5);
  Time::SetTimeScale(1);
  // 1 s and 2.4 s make 3.4 s of game time, just short of 3.5; the 5 s paused add nothing. The 0.2
  // s further down brings it to 3.6 and past the end.
  t.Seconds(2.4);
  ExpectIntroShowing(true);
  // The flag is saved when the wait ends, not when it begins, so an interrupted introduction is
  // not counted as shown.
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::BubbleIntroShowed, 0), 0);
  t.Seconds(0.2);
  ExpectIntroShowing(false);
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::BubbleIntroShowed, 0), 1);

  Open();  // the next play
  ExpectIntroShowing(false);
}

TEST_F(SwingBubbleTest, AnIntroductionShownBeforeLeavesTheScenesCamerasAlone) {
  t.prefs().SetInt(SaveKeys::BubbleIntroShowed, 1);
  // The scene's own setup, whatever it is, stays: here both cameras and the text switched on.
  t.world().LoadSceneNow(kGameScene);
  // Switched after the load but before the first frame, which is why Open is not used here. Both
  // cameras on is a state that neither the start nor the end of the introduction leaves, so any
  // interference would show.
  introCamera->SetActive(true);
  tutorial->gameObject().SetActive(true);
  t.Seconds(4);
  EXPECT_TRUE(introCamera->ActiveSelf());
  EXPECT_TRUE(mainCamera->ActiveSelf());
  EXPECT_TRUE(tutorial->gameObject().ActiveSelf());
}

TEST_F(SwingBubbleTest, LeavingDuringTheIntroductionShowsItAgainNextTime) {
  Open();
  t.Seconds(2);
  Open();
  ExpectIntroShowing(true);
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::BubbleIntroShowed, 0), 0);
  // Long enough for a full wait counted from the second load.
  t.Seconds(3.6);
  ExpectIntroShowing(false);
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::BubbleIntroShowed, 0), 1);
}

}  // namespace
