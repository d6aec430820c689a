// The shipped screens laid out at the four window shapes keep apart what a player must tell
// apart: no control in the walking stick's corner, the shop's buttons off the pause button,
// WASTED clear of the keep-weapons question, and "Loading..." drawn above the reward offer.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/frontend/ScreenInput.h"
#include "platform/input/UiButton.h"
#include "platform/ui/Ui.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

const Vec2 kShapes[] = {{1280, 720}, {1024, 768}, {1680, 720}, {540, 960}, {300, 900}, {480, 640}};

class HudLayoutTest : public ShippedSceneFixture {
 protected:
  GameObject* ByPath(const std::string& path) {
    for (GameObject* go : t.world().AllObjects()) {
      std::string p = go->name;
      for (const Transform* tr = go->transform().Parent(); tr; tr = tr->Parent()) p = tr->gameObject().name + "/" + p;
      if (p == path && !go->IsDestroying()) return go;
    }
    return nullptr;
  }
  Rect At(const std::string& path, Vec2 window) {
    GameObject* go = ByPath(path);
    EXPECT_NE(go, nullptr) << path;
    return go ? UiLayout::Resolve(*go, window) : Rect{};
  }
  void Show(const std::string& path) {
    GameObject* go = ByPath(path);
    ASSERT_NE(go, nullptr) << path;
    go->SetActive(true);
  }
};

TEST_F(HudLayoutTest, ScreensShownTogetherKeepTheirControlsApartAtEveryShape) {
  t.prefs().SetInt("Graphics", 0);
  Open(kGame);
  struct Pair {
    const char* a;
    const char* b;
  } apart[] = {
      {"HUD/ShopMenu/ShopPause", "HUD/Pause"},
      {"HUD/ShopMenu/CloseShop", "HUD/Pause"},
      {"HUD/ShopMenu/CloseShop", "HUD/ShopMenu/ShopPause"},
      {"HUD/ShopMenu/CloseShop", "HUD/ShopMenu/ShopBackground"},
      {"HUD/Wasted/Text", "HUD/Rewarded Weapon/Question"},
      {"HUD/Wasted/Text", "HUD/Rewarded Weapon/KeepWeapons"},
      {"HUD/Wasted/Text", "HUD/Rewarded Weapon/NoThanks"},
  };
  for (Vec2 window : kShapes) {
    SCOPED_TRACE(testing::Message() << window.x << "x" << window.y);
    for (const Pair& p : apart)
      EXPECT_FALSE(RectsOverlap(At(p.a, window), At(p.b, window))) << p.a << " overlaps " << p.b;
    // A thumb meant to walk must not land on the house icon (or any other control).
    EXPECT_FALSE(RectsOverlap(At("HouseIcon", window), ScreenInput::StickZone(window))) << "the house icon lies in the stick's corner";
  }
}

TEST_F(HudLayoutTest, TheShopLetsATouchOffItsButtonsWalkButItsOwnButtonsStillTakePresses) {
  t.prefs().SetInt("Graphics", 0);
  Open(kGame);
  Show("HUD/ShopMenu");
  for (Vec2 window : kShapes) {
    SCOPED_TRACE(testing::Message() << window.x << "x" << window.y);
    const Rect zone = ScreenInput::StickZone(window);
    // The stick's own spot (as a thumb puts it down) reaches no control of the shop or behind it.
    const Vec2 thumb{zone.width * 0.55f, zone.height * 0.5f};
    EXPECT_EQ(UiLayout::ButtonAt(thumb, window), nullptr);
    for (const char* control : {"HUD/ShopMenu/CloseShop", "HUD/ShopMenu/BuyHealth", "HUD/ShopMenu/ShopPause"}) {
      const Rect r = At(control, window);
      UiButton* b = UiLayout::ButtonAt({r.x + r.width / 2, r.y + r.height / 2}, window);
      EXPECT_TRUE(b && &b->gameObject() == ByPath(control)) << control << " does not take its press";
    }
    const Rect fire = At("HUD/PlayerControls/Fire", window);
    EXPECT_EQ(UiLayout::ButtonAt({fire.x + fire.width / 2, fire.y + fire.height / 2}, window), nullptr)
        << "a control behind the shop fires";
  }
}

// Every control of the city's HUD (outside its dialogs) answers to a key of the default
// bindings, and carries that key's name: a mouse-and-keys player reaches each of them.
TEST_F(HudLayoutTest, EveryHudControlHasABoundKeyShownOnIt) {
  t.prefs().SetInt("Graphics", 0);
  Open(kGame);
  const Settings defaults;
  int controls = 0;
  for (GameObject* go : t.world().AllObjects()) {
    const UiButton* button = go->GetComponent<UiButton>();
    if (!button || go->IsDestroying()) continue;
    // Controls inside a dialog (a modal screen other than the big map) are answered by pointer.
    bool inDialog = false;
    for (const Transform* tr = &go->transform(); tr; tr = tr->Parent()) {
      const GameObject& up = tr->gameObject();
      const UiRect* r = up.GetComponent<UiRect>();
      const UiElement* e = up.GetComponent<UiElement>();
      const bool modal = (r && r->modal) || (e && e->modal);
      if (modal && !(r && r->passesPointer && up.name == "BigMapPanel")) inDialog = true;
    }
    if (inDialog || go->name == "Close") continue;
    ++controls;
    const KeyBinding* b = defaults.ShownOn(button->Name());
    ASSERT_NE(b, nullptr) << go->name << " shows no key";
    EXPECT_NE(b->key, 0) << go->name;
    const bool pressesIt = std::find(b->buttons.begin(), b->buttons.end(), button->Name()) != b->buttons.end();
    const bool raisesItsKey = button->keyCode != 0 && b->gameKey == button->keyCode;
    const bool gameReadsKey = button->keyCode == 0 && b->buttons.empty() && b->gameKey != 0;
    EXPECT_TRUE(pressesIt || raisesItsKey || gameReadsKey) << go->name << "'s key '" << KeyName(b->key) << "' does not reach it";
  }
  EXPECT_GE(controls, 20);
}

TEST_F(HudLayoutTest, TheMenuBackgroundKeepsItsProportionsAtEveryShape) {
  t.prefs().SetInt("Graphics", 0);
  Open(kMenu);
  const UiImage* background = ByPath("Canvas")->GetComponent<UiImage>();
  ASSERT_TRUE(background && background->sprite);
  EXPECT_TRUE(background->preserveAspect) << "the menu's background is stretched to the window";
}

TEST_F(HudLayoutTest, LoadingIsDrawnAboveTheRewardOffer) {
  t.prefs().SetInt("Graphics", 0);
  Open(kMenu);
  t.Seconds(0.5);
  Show("Canvas/Rewarded Weapon");
  Show("Canvas/LoadingMainMenu");
  const std::vector<GameObject*> order = UiLayout::DrawOrder();
  auto index = [&](const std::string& path) {
    GameObject* go = ByPath(path);
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i] == go) return static_cast<long>(i);
    return -1L;
  };
  EXPECT_GT(index("Canvas/LoadingMainMenu/Text"), index("Canvas/Rewarded Weapon/WatchVideo"));
  EXPECT_GT(index("Canvas/LoadingMainMenu/Text"), index("Canvas/Rewarded Weapon/Question"));
}

}  // namespace
