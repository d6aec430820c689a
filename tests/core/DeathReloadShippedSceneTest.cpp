// Death, reload and leaving for the menu in the shipped scenes, played through the on-screen
// controls by name: a reload always starts the new game scene running, kept weapons survive a
// trip to the menu right after the reload, and a menu choice during the death wait (made from
// code: the death screen holds the controls) wins over the pending reload.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SaveKeys.h"
#include "platform/character/WeaponInventory.h"
#include "platform/input/UiButton.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

class DeathReloadShippedSceneTest : public ShippedSceneFixture {
 protected:
  /// Presses the shown control of that name from code (UiButton::Press), and runs a frame.
  void PressFromCode(const std::string& control) {
    for (GameObject* g : t.world().AllObjects())
      if (UiButton* b = g->GetComponent<UiButton>(); b && b->Name() == control && g->ActiveInHierarchy()) {
        b->Press();
        break;
      }
    t.Frames(1);
  }
  void SetUp() override {
    t.prefs().SetInt(SaveKeys::Graphics, 0);  // the menu skips its graphics question
    StartGame();
  }
  /// The game scene, past its start-up steps, with the interstitial closed.
  void StartGame() {
    Open(kGame);
    t.Seconds(1.5);
    CloseInterstitial();
  }
  /// The player dies, having picked up the rifle and the shotgun (or nothing).
  void Die(bool weaponPicked) {
    Manager().WeaponPicked(weaponPicked);
    if (weaponPicked) Manager().weaponsList = {1, 3};
    Manager().PlayerDied();
  }
  /// Runs frames until the game scene has been loaded afresh (a new game manager).
  void UntilReloaded(const Ref<GameManager>& old, double seconds = 2) {
    for (int i = 0; i < static_cast<int>(seconds * 60) && old.Get(); ++i) t.Frames(1);
    ASSERT_FALSE(old.Get()) << "the game scene was not reloaded";
    ASSERT_TRUE(GameManager::instance.Get());
    t.Frames(1);
  }
  bool Equipped(int index) {
    const WeaponInventory* inventory = Player().GetComponentInChildren<WeaponInventory>();
    return inventory && inventory->items.at(static_cast<size_t>(index)).inEquipArea;
  }
};

TEST_F(DeathReloadShippedSceneTest, AReloadStartsTheNewSceneRunningHoweverTheOfferWasLeft) {
  struct Case {
    const char* what;
    bool pressPause;  // the Pause control, pressed on the offer
    bool paused;      // the game paused some other way
    const char* answer;
    bool kept;
  } cases[] = {
      {"Pause pressed on the offer, then No thanks", true, false, "NoThanks", false},
      {"paused, then No thanks", false, true, "NoThanks", false},
      {"paused, then the video watched to its end", false, true, "KeepWeapons", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartGame();
    Die(true);
    t.Seconds(4.2);
    ASSERT_TRUE(Shown("Rewarded Weapon"));
    if (c.pressPause) Press("Pause");
    if (c.paused) Manager().Pause();
    const Ref<GameManager> old = GameManager::instance;
    Press(c.answer);
    UntilReloaded(old, 20);  // a video lasts 15 s of real time

    EXPECT_EQ(Time::TimeScale(), 1.0f);
    EXPECT_FALSE(Shown("PauseMenu"));
    t.Seconds(1.3);  // the start-up steps run: icons at 0.5 s, kept weapons at 1.1 s
    EXPECT_TRUE(Manager().initialized);
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::SavedWeapons, 0), 0);
    EXPECT_EQ(Equipped(1) && Equipped(3), c.kept);
  }
}

TEST_F(DeathReloadShippedSceneTest, KeptWeaponsSurviveLeavingForTheMenuRightAfterTheReload) {
  Die(true);
  t.Seconds(4.2);
  const Ref<GameManager> old = GameManager::instance;
  Press("KeepWeapons");
  UntilReloaded(old, 20);
  ASSERT_EQ(t.prefs().GetInt(SaveKeys::SavedWeapons, 0), 1);

  t.Seconds(0.3);  // within the second before the kept weapons are handed over
  Press("Pause");
  Press("GoToMainMenu");
  t.Seconds(2);
  ASSERT_EQ(t.world().ActiveSceneIndex(), kMenu);
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::SavedWeapons, 0), 1) << "no player took them";

  t.Seconds(0.5);
  Press("Play");
  for (int i = 0; i < 300 && t.world().ActiveSceneIndex() != kGame; ++i) t.Frames(1);
  ASSERT_EQ(t.world().ActiveSceneIndex(), kGame);
  t.Seconds(1.3);
  EXPECT_TRUE(Equipped(1));
  EXPECT_TRUE(Equipped(3));
  EXPECT_EQ(t.prefs().GetInt(SaveKeys::SavedWeapons, -1), 0);
}

TEST_F(DeathReloadShippedSceneTest, MainMenuChosenInTheLastSecondOfTheDeathWaitWins) {
  struct Case {
    const char* what;
    bool weaponPicked;  // an offer is pending instead of a reload
  } cases[] = {{"a reload pending", false}, {"an offer pending", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartGame();
    Die(c.weaponPicked);
    t.Seconds(3.5);
    // The death screen holds every control behind it, whoever presses by name or pointer: the
    // choice comes from code, as the pause menu's own buttons would make it.
    PressFromCode("Pause");
    PressFromCode("GoToMainMenu");
    t.Seconds(0.6);  // past the end of the death wait
    EXPECT_FALSE(Shown("Rewarded Weapon"));
    t.Seconds(1);
    EXPECT_EQ(t.world().ActiveSceneIndex(), kMenu);
  }
}

}  // namespace
