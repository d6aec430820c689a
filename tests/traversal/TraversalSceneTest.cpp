// Scene files configure the traversal components by the documented field names.

#include <gtest/gtest.h>

#include "platform/render/LineRenderer.h"
#include "platform/ui/UiText.h"
#include "tests/support/GameTestWorld.h"
#include "traversal/Rope.h"
#include "traversal/SushiChallenge.h"
#include "traversal/SushiMenuText.h"
#include "traversal/SushiPiece.h"
#include "traversal/SwingBubble.h"
#include "traversal/SwingBubbleManager.h"
#include "traversal/TraversalTypes.h"

namespace {

// Loads one JSON scene with every traversal component in it and checks that each field received
// what the file says. Objects are referred to by name, and the field's type decides what is
// stored: a component on that object, its transform or the object itself. A renamed field or an
// unregistered type would break existing scene files, and this test is meant to fail first.
TEST(TraversalSceneTest, EveryComponentLoadsFromASceneFileByItsFieldNames) {
  GameTestWorld t;
  // Has to come before LoadJson, which needs the types the file names.
  RegisterTraversalTypes(t.world());
  t.LoadJson(R"({"objects": [
    {"name": "Line", "components": [{"type": "LineRenderer"}]},
    {"name": "Texts", "components": [{"type": "UiText"}]},
    {"name": "Intro"}, {"name": "Main"},
    {"name": "Hero", "components": [{"type": "Rope", "ropeSpeed": 40, "speed": 30, "line": "Line",
                                     "activateRagdoll": true}]},
    {"name": "Bubbles", "components": [{"type": "SwingBubbleManager", "bubbleText": "Texts",
        "bubbleTutorialText": "Texts", "introCamera": "Intro", "mainCamera": "Main"}]},
    {"name": "Bubble", "components": [{"type": "SwingBubble"}]},
    {"name": "Sushi", "children": [{"name": "Piece", "components": [{"type": "SushiPiece"}]}]},
    {"name": "Challenge", "components": [{"type": "SushiChallenge", "SushiContainer": "Sushi",
        "sushiChallengeText": "Texts", "currentChallengeText": "Texts"}]},
    {"name": "MenuLabel", "components": [{"type": "SushiMenuText", "sushiText": "Texts"}]}
  ]})");
  auto find = [&](const char* name) { return t.world().Find(name); };
  const UiText* text = find("Texts")->GetComponent<UiText>();

  const Rope* rope = find("Hero")->GetComponent<Rope>();
  EXPECT_EQ(rope->ropeSpeed, 40);
  EXPECT_EQ(rope->speed, 30);
  // The file names the object "Line", while the field holds the LineRenderer on it.
  EXPECT_EQ(rope->line.Get(), find("Line")->GetComponent<LineRenderer>());
  EXPECT_TRUE(rope->activateRagdoll);

  const SwingBubbleManager* bubbles = find("Bubbles")->GetComponent<SwingBubbleManager>();
  // Four text fields and the menu label share one UiText, so a single pointer serves for all these
  // checks.
  EXPECT_EQ(bubbles->bubbleText.Get(), text);
  EXPECT_EQ(bubbles->bubbleTutorialText.Get(), text);
  EXPECT_EQ(bubbles->introCamera.Get(), find("Intro"));
  EXPECT_EQ(bubbles->mainCamera.Get(), find("Main"));
  EXPECT_NE(find("Bubble")->GetComponent<SwingBubble>(), nullptr);

  const SushiChallenge* sushi = find("Challenge")->GetComponent<SushiChallenge>();
  EXPECT_EQ(sushi->SushiContainer.Get(), &find("Sushi")->transform());
  EXPECT_EQ(sushi->sushiChallengeText.Get(), text);
  EXPECT_EQ(sushi->currentChallengeText.Get(), text);
  // Not given in the file, so this is the component's own default.
  EXPECT_EQ(sushi->requiredScore, 6);
  // The piece is a child in the file, so it is found by its path below "Sushi".
  EXPECT_NE(find("Sushi/Piece")->GetComponent<SushiPiece>(), nullptr);
  EXPECT_EQ(find("MenuLabel")->GetComponent<SushiMenuText>()->sushiText.Get(), text);
}

}  // namespace
