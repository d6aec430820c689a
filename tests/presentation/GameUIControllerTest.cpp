// The weapons panels: the kit's inventory screen handed over when the inventory starts and
// closed, and key V flipping both panels 0.1 s of game time after each press.

#include <gtest/gtest.h>

#include "platform/character/WeaponInventory.h"
#include "platform/input/Input.h"
#include "presentation/GameUIController.h"
#include "presentation/HudTypes.h"
#include "tests/support/GameTestWorld.h"

namespace {

// Puts a GameUIController, a weapons panel and the kit's inventory screen into a small world,
// where the tests issue the frames and key presses themselves. SetUp runs one frame, after which
// the inventory has handed over its screen but the delayed closing is still pending, so both
// panels are open. Tests of key V therefore first wait 0.2 s for that closing to finish.
class GameUIControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterHudTypes(t.world());
    weaponsPanel = t.Object("WeaponsPanel");
    controller = t.Object("UI")->AddComponent<GameUIController>();
    controller->weaponsPanel = weaponsPanel;
    // The kit's inventory, with its screen open as the scene left it.
    kitScreen = t.Object("InventoryScreen");
    GameObject* player = t.Object("Inventory");
    player->SetActive(false);
    // The object is inactive while the component is added, so inventoryScreen is already set when
    // the inventory wakes and hands it over.
    player->AddComponent<WeaponInventory>()->inventoryScreen = kitScreen;
    player->SetActive(true);
    t.Frames(1);
  }

  void ExpectPanels(bool open) {
    EXPECT_EQ(weaponsPanel->ActiveSelf(), open);
    EXPECT_EQ(kitScreen->ActiveSelf(), open);
  }
  void PressV() {
    t.PressKey(KeyCode::V);
    t.Frames(1);
  }

  GameTestWorld t;
  Ref<GameObject> weaponsPanel, kitScreen;
  GameUIController* controller = nullptr;
};

TEST_F(GameUIControllerTest, TheStartedInventoryHandsOverItsScreenWhichIsClosedAfterADelay) {
  EXPECT_EQ(GameUIController::instance.Get(), controller);
  EXPECT_EQ(controller->caddisWeaponsPanel, kitScreen);
  ExpectPanels(true);
  t.Seconds(0.12);
  ExpectPanels(false);
}

TEST_F(GameUIControllerTest, KeyVFlipsBothPanelsATenthOfASecondLater) {
  t.Seconds(0.2);
  for (bool open : {true, false, true}) {
    SCOPED_TRACE(open);
    PressV();
    EXPECT_EQ(controller->weaponsPanelOpen, open);
    // 0.07 s stays short of the 0.1 s delay, and the further 0.05 s passes it.
    t.Seconds(0.07);
    ExpectPanels(!open);
    t.Seconds(0.05);
    ExpectPanels(open);
  }
}

TEST_F(GameUIControllerTest, TwoPressesWithinTheDelayEndInTheStateOfTheLast) {
  t.Seconds(0.2);
  PressV();
  t.Frames(2);
  PressV();
  // The flag flips at each press, to true and back to false, while the panels still lag behind.
  EXPECT_FALSE(controller->weaponsPanelOpen);
  t.Seconds(0.2);
  ExpectPanels(false);
}

TEST_F(GameUIControllerTest, PanelChangesWaitInGameTime) {
  t.Seconds(0.2);
  PressV();
  // With game time stopped the pending opening cannot come due; it does so once scaled time runs
  // past 0.1 s.
  Time::SetTimeScale(0);
  t.Seconds(1);
  ExpectPanels(false);
  Time::SetTimeScale(1);
  t.Seconds(0.12);
  ExpectPanels(true);
}

}  // namespace
