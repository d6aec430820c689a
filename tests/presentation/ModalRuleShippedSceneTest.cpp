// Every modal screen of both shipped scenes holds every other control, whoever presses: by name
// (the autopilot, a recording) and by pointer (a click at the control's middle) alike, and its
// own controls still answer. The controls are rewired to a counter first, so a press that got
// through shows whatever the control would have done.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/SaveKeys.h"
#include "kits/input/ModalRule.h"
#include "platform/input/UiButton.h"
#include "platform/ui/UiLayout.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

/// Counts the presses that reach it, by the pressed control's id.
struct PressCounter : Component {
  COMPONENT(PressCounter)
 public:
  std::vector<std::string> hits;
  void Hit(std::string id) { hits.push_back(std::move(id)); }
  static void Describe(TypeBuilder<PressCounter>& b) { b.Method<&PressCounter::Hit>("Hit"); }
};

class ModalRuleShippedSceneTest : public ShippedSceneFixture {
 protected:
  static constexpr Vec2 kWindow{1280, 720};

  static bool Under(const GameObject& go, const GameObject& screen) {
    for (const Transform* p = &go.transform(); p; p = p->Parent())
      if (&p->gameObject() == &screen) return true;
    return false;
  }
  static std::string Id(const GameObject& go) {
    std::string id = go.name;
    for (const Transform* p = go.transform().Parent(); p; p = p->Parent()) id = p->gameObject().name + "/" + id;
    return id;
  }
  std::vector<UiButton*> Buttons() {
    std::vector<UiButton*> out;
    for (GameObject* go : t.world().AllObjects())
      if (UiButton* b = go->GetComponent<UiButton>(); b && !go->IsDestroying()) out.push_back(b);
    return out;
  }
  /// Points every control at the counter: a press no longer changes what is shown.
  PressCounter& Rewire() {
    GameObject* counter = t.world().CreateObject("PressCounter");
    PressCounter* c = counter->AddComponent<PressCounter>();
    for (UiButton* b : Buttons()) {
      b->target = Ref<GameObject>(counter);
      b->component.clear();
      b->method = "Hit";
      b->stringArgument = Id(b->gameObject());
      b->keyCode = KeyCode::None;
      b->hide.clear();
      b->show.clear();
    }
    return *c;
  }
  static Vec2 Middle(const GameObject& go) {
    const Rect r = UiLayout::Resolve(go, kWindow);
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
};

TEST_F(ModalRuleShippedSceneTest, AModalScreenHoldsEveryControlBehindItByNameAndByPointer) {
  t.world().RegisterComponent<PressCounter>();
  t.prefs().SetInt(SaveKeys::Graphics, 0);
  struct Scene {
    int scene;
    std::vector<std::string> mustHave;  // a question, the pause menu, the shop, the map, the death screen...
  } scenes[] = {
      {kMenu, {"Graphics Selection", "ConfirmPurchase", "NotEnoughCash", "Rewarded Weapon", "SettingsScreen"}},
      {kGame, {"ConfirmPurchase", "NotEnoughCash", "PauseMenu", "ShopMenu", "BigMapPanel", "Wasted", "Rewarded Weapon",
               "MissionSuccess", "HouseInterstitial"}},
  };
  for (const Scene& s : scenes) {
    Open(s.scene);
    t.Seconds(1.5);
    CloseInterstitial();
    std::vector<GameObject*> screens;
    for (GameObject* go : t.world().AllObjects())
      if (!go->IsDestroying() && IsModalScreen(*go)) screens.push_back(go);
    for (const std::string& name : s.mustHave)
      EXPECT_TRUE(std::any_of(screens.begin(), screens.end(), [&](GameObject* g) { return g->name == name; }))
          << name << " is not a modal screen";
    PressCounter& counter = Rewire();
    for (GameObject* screen : screens) {
      SCOPED_TRACE((s.scene == kGame ? "game: " : "menu: ") + Id(*screen));
      for (GameObject* other : screens) other->SetActive(false);
      for (Transform* p = &screen->transform(); p; p = p->Parent()) p->gameObject().SetActive(true);
      // The menu's controls sit behind each of its screens but the first launch's question,
      // which the menu shows alone (the main menu is drawn in front of it).
      if (s.scene == kMenu) Named("Main Menu").SetActive(screen->name != "Graphics Selection");
      t.Frames(1);
      ASSERT_TRUE(screen->ActiveInHierarchy());
      std::vector<UiButton*> behind, own;
      for (UiButton* b : Buttons())
        if (b->enabled() && b->gameObject().ActiveInHierarchy()) (Under(b->gameObject(), *screen) ? own : behind).push_back(b);
      // By pointer: a click at a control's middle reaches none behind the screen.
      std::set<std::string> names;
      for (UiButton* b : behind) {
        names.insert(b->Name());
        const UiButton* hit = UiLayout::ButtonAt(Middle(b->gameObject()), kWindow);
        EXPECT_FALSE(hit && !Under(hit->gameObject(), *screen)) << "a click reaches " << Id(hit->gameObject());
      }
      // By name, as the autopilot and recordings press.
      counter.hits.clear();
      for (const std::string& name : names) t.input().PressButton(t.world().FrameCount(), name);
      t.Frames(1);
      for (const std::string& id : counter.hits)
        EXPECT_EQ(id.rfind(Id(*screen) + "/", 0), 0u) << id << " fired from behind the screen";
      // Its own controls answer both ways.
      if (own.empty()) continue;
      EXPECT_TRUE(std::any_of(own.begin(), own.end(), [&](UiButton* b) { return UiLayout::ButtonAt(Middle(b->gameObject()), kWindow) == b; }))
          << "no control of the screen takes a click";
      counter.hits.clear();
      t.input().PressButton(t.world().FrameCount(), own.front()->Name());
      t.Frames(1);
      EXPECT_NE(std::find(counter.hits.begin(), counter.hits.end(), Id(own.front()->gameObject())), counter.hits.end());
    }
    for (GameObject* other : screens) other->SetActive(false);
  }
}

}  // namespace
