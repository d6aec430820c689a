// The shipped scenes and templates load with every type registered, start without an error,
// and hold what the game needs: enough spawn points, missions, collectables and reward
// weapons, every screen the code shows by name, and on-screen controls wired to methods that
// exist.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "missions/Storyline.h"
#include "platform/Application.h"
#include "platform/character/KitObjectNames.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/WeaponInventory.h"
#include "platform/input/UiButton.h"
#include "platform/ui/UiElements.h"
#include "presentation/MainMenu.h"
#include "tests/app/SessionFixture.h"
#include "traversal/SushiChallenge.h"
#include "traversal/SushiPiece.h"
#include "traversal/SwingBubble.h"

namespace {

namespace fs = std::filesystem;
using session_test::kAssets;

/// A world with every system and type, reading the shipped assets folder.
class ShippedScene {
 public:
  // A scene that fails to load doesn't throw out of here: the reason is kept in `error` and
  // `loaded` stays false, because a constructor can't use ASSERT. Each test therefore asserts
  // `loaded` before it looks at the world. The HTTP client is set before the load, so that
  // whatever wakes while the scene loads already finds it.
  explicit ShippedScene(const char* scene) {
    t.world().SetAssetsFolder(kAssets.string());
    Http::SetClient(&http);
    try {
      t.world().LoadObjectsFromFile(std::string("scenes/") + scene);
      loaded = true;
    } catch (const SceneLoadError& e) {
      error = e.what();
    }
  }
  // The client pointer is global and `http` is a member, so it has to be cleared here, before the
  // members go. It is cleared only while it still points at ours, so a client set later by someone
  // else is kept.
  ~ShippedScene() {
    if (Http::Client() == &http) Http::SetClient(nullptr);
  }
  // The pointers belong to the world and last no longer than this ShippedScene.
  template <class T>
  std::vector<T*> All() {
    std::vector<T*> out;
    t.world().FindAll(out);
    return out;
  }
  // Gives the first object of that name in the world's order, or null if there is none; a second
  // object of the same name goes unnoticed.
  GameObject* Named(const std::string& name) {
    for (GameObject* g : t.world().AllObjects())
      if (g->name == name) return g;
    return nullptr;
  }

  // Declared before `http`, so it is destroyed after it: the world is torn down when the client is
  // already unset.
  GameTestWorld t{session_test::SessionSystems(1)};
  session_test::SameFrameHttp http;
  bool loaded = false;
  std::string error;
};

struct SceneCase {
  const char* file;
  std::vector<const char*> elements;  // screens the code shows and hides by name
  // GoogleTest finds this by argument-dependent lookup and prints the file name for a failed case,
  // where it would otherwise dump the struct's bytes.
  friend void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.file; }
};

// Each entry runs through every TEST_P below. Names are compared exactly, spaces and case
// included, so renaming a screen in a scene means changing it here as well.
const SceneCase kScenes[] = {
    {"Menu.json", {"Graphics Selection", "Main Menu", "LoadingMainMenu", "Rewarded Weapon", "ConfirmPurchase", "NotEnoughCash"}},
    {"Game.json",
     {"PauseMenu", "PauseLoadingPanel", "Rewarded Weapon", "MissionStartedNotification", "MissionSuccess",
      "ConfirmPurchase", "NotEnoughCash"}},
};

class ShippedAssetsSceneTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(ShippedAssetsSceneTest, LoadsAndStartsWithoutAnError) {
  ShippedScene s(GetParam().file);
  ASSERT_TRUE(s.loaded) << s.error;
  // Every component wakes and starts, and the first second of play runs.
  s.t.Frames(60);
  EXPECT_EQ(s.t.log().Count(LogLevel::Error), 0u) << session_test::ErrorLines(s.t.log());
}

// Only elements of the category "My UI" count, so a screen with the right name in another category
// is reported as absent. The set merges duplicates: this proves that a name is there, not that it
// is unique.
TEST_P(ShippedAssetsSceneTest, HoldsEveryScreenTheCodeNames) {
  ShippedScene s(GetParam().file);
  ASSERT_TRUE(s.loaded) << s.error;
  std::set<std::string> names;
  for (GameObject* g : s.t.world().AllObjects())
    if (auto* e = g->GetComponent<UiElement>(); e && e->category == "My UI") names.insert(e->Name());
  for (const char* want : GetParam().elements) EXPECT_TRUE(names.count(want)) << "no UI element '" << want << "'";
}

TEST_P(ShippedAssetsSceneTest, EveryControlCallsAMethodItsTargetHas) {
  ShippedScene s(GetParam().file);
  ASSERT_TRUE(s.loaded) << s.error;
  // Maps a control name to the first object seen with it. `emplace` leaves an existing entry
  // alone, so a repeated name passes only when it sits on that same object.
  std::map<std::string, const GameObject*> owner;
  size_t controls = 0;
  for (GameObject* g : s.t.world().AllObjects()) {
    // One object may carry several buttons, so all of them are fetched, not just the first.
    std::vector<UiButton*> buttons;
    g->GetComponents(buttons);
    for (UiButton* b : buttons) {
      ++controls;
      SCOPED_TRACE("control '" + b->Name() + "' on '" + g->name + "'");
      // One name, one control: a press by name reaches every control of that name.
      auto [it, fresh] = owner.emplace(b->Name(), g);
      EXPECT_TRUE(fresh || it->second == g) << "two objects carry this control name";
      EXPECT_TRUE(!b->method.empty() || b->keyCode != KeyCode::None || !b->hide.empty() || !b->show.empty())
          << "it does nothing";
      for (const Ref<GameObject>& screen : b->hide) EXPECT_NE(screen.Get(), nullptr) << "a screen it closes is gone";
      for (const Ref<GameObject>& screen : b->show) EXPECT_NE(screen.Get(), nullptr) << "a screen it opens is gone";
      // A control that only presses a key or switches screens needs no target, so it must leave
      // before the target is asserted.
      if (b->method.empty()) continue;
      GameObject* target = b->target.Get();
      ASSERT_NE(target, nullptr) << "no target";
      bool found = false;
      for (Component* c : target->Components()) {
        const TypeInfo& info = c->GetTypeInfo();
        // An empty component name accepts any component of the target that has the method;
        // otherwise the type name must match exactly.
        if (!b->component.empty() && info.name != b->component) continue;
        if (info.FindMethod(b->method)) found = true;
      }
      EXPECT_TRUE(found) << "'" << target->name << "' has no " << (b->component.empty() ? "component" : b->component)
                         << " with a method '" << b->method << "'";
    }
  }
  // Without a floor, a scene that lost its controls would pass, as the loop would have nothing to
  // check.
  EXPECT_GT(controls, 10u);
}

// The first four letters name the case: "Menu.json" gives "Menu", "Game.json" gives "Game". The
// dot has to go, since test names allow only letters, digits and underscores, and a new scene must
// differ within those four letters because names must be unique.
INSTANTIATE_TEST_SUITE_P(Scenes, ShippedAssetsSceneTest, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.file).substr(0, 4); });

TEST(ShippedAssetsTest, EveryTemplateLoads) {
  // The game scene declares the assets (clips, materials) that templates name.
  ShippedScene s("Game.json");
  ASSERT_TRUE(s.loaded) << s.error;
  size_t templates = 0;
  for (const auto& entry : fs::directory_iterator(kAssets / "templates")) {
    if (entry.path().extension() != ".json") continue;
    ++templates;
    const std::string name = "templates/" + entry.path().filename().string();
    try {
      s.t.world().GetTemplate(name);
    } catch (const SceneLoadError& e) {
      // Records the failure and goes on, so one run lists every template that doesn't load.
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_GE(templates, 20u);
}

TEST(ShippedAssetsTest, MenuOffersGraphicsLevelsAndRewardWeapons) {
  ShippedScene s("Menu.json");
  ASSERT_TRUE(s.loaded) << s.error;
  auto menus = s.All<MainMenu>();
  ASSERT_EQ(menus.size(), 1u);
  const MainMenu& m = *menus.front();
  // The set merges equal pointers and null is erased next, so a size of 4 means that all are set
  // and no two are shared. If high and ultra used one preset, the size would be 3.
  std::set<const RenderQualityPreset*> presets{m.lowGraphics, m.mediumGraphics, m.highGraphics, m.ultraGraphics};
  presets.erase(nullptr);
  EXPECT_EQ(presets.size(), 4u) << "four distinct quality presets";
  EXPECT_GE(m.weapons.size(), 3u);
  for (const RewardableWeapon& w : m.weapons) {
    // 0 stands for "no reward"; the others are the inventory's weapons 1 to 3.
    EXPECT_GE(w.number, 1) << w.name;
    EXPECT_LE(w.number, 3) << w.name;
    EXPECT_NE(w.icon, nullptr) << w.name;
  }
}

TEST(ShippedAssetsTest, GameSceneHoldsMissionsSpawnPointsAndCollectables) {
  ShippedScene s("Game.json");
  ASSERT_TRUE(s.loaded) << s.error;
  GameManager* gm = GameManager::instance.Get();
  ASSERT_NE(gm, nullptr);
  EXPECT_GE(gm->spawnPoints.size(), 3u);

  // Side missions: at least eight, and every kind of target set by one of them.
  EXPECT_GE(gm->missions.size(), 8u);
  // Pointers to members let both loops below walk the same list; a new kind of target has to be
  // added here to be checked.
  const std::vector<std::pair<const char*, int Mission::*>> targets = {
      {"policeToKilll", &Mission::policeToKilll},         {"swatToKill", &Mission::swatToKill},
      {"mafiaMembersTokill", &Mission::mafiaMembersTokill}, {"policeCarsToExplode", &Mission::policeCarsToExplode},
      {"ambulanceToExplode", &Mission::ambulanceToExplode}, {"carsToExplode", &Mission::carsToExplode},
      {"coinsToCollect", &Mission::coinsToCollect}};
  for (const auto& [name, field] : targets)
    EXPECT_TRUE(std::any_of(gm->missions.begin(), gm->missions.end(), [&](const Mission& m) { return m.*field > 0; }))
        << "no side mission sets " << name;
  // The most targets that any one mission sets. With one mission setting police and coins (2) and
  // another setting three kinds, this ends at 3, and the panel needs at least 3 texts.
  size_t lines = 0;
  for (const Mission& m : gm->missions) {
    size_t set = 0;
    for (const auto& [name, field] : targets) set += m.*field > 0 ? 1 : 0;
    lines = std::max(lines, set);
  }
  EXPECT_GE(gm->missionText.size(), lines) << "a mission shows more lines than the panel has";

  // Story missions: at least six, all four kinds, each with a start point and objects.
  Storyline* story = Storyline::instance.Get();
  ASSERT_NE(story, nullptr);
  EXPECT_GE(story->missions.size(), 6u);
  std::set<StoryMissionType> kinds;
  for (const StoryMission& m : story->missions) {
    kinds.insert(m.missionType);
    EXPECT_GT(m.amount, 0);
    // Both are asserted because the next line dereferences the start point; a failure ends the
    // test here.
    ASSERT_TRUE(m.startLocation && m.objectsToSpawn);
    EXPECT_FALSE(m.startLocation->gameObject().ActiveSelf()) << "a start point waits until its mission is next";
  }
  EXPECT_EQ(kinds.size(), 4u);

  EXPECT_GE(s.All<SwingBubble>().size(), 10u);
  auto challenges = s.All<SushiChallenge>();
  // Exactly one is required, as `front()` below would otherwise be invalid or leave the others
  // unchecked.
  ASSERT_EQ(challenges.size(), 1u);
  size_t pieces = 0;
  // Looks one level down only: a piece nested under another child isn't counted.
  for (Transform* child : challenges.front()->SushiContainer->Children())
    pieces += child->gameObject().GetComponent<SushiPiece>() ? 1 : 0;
  EXPECT_GE(pieces, 12u) << "pieces are the container's direct children";
}

TEST(ShippedAssetsTest, PlayerCarriesTheFourWeaponsInInventoryOrder) {
  ShippedScene s("Game.json");
  ASSERT_TRUE(s.loaded) << s.error;
  GameObject* player = s.Named(std::string(KitObjectNames::Player));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->tag, "Player");
  EXPECT_EQ(player->GetLayer(), 8);
  EXPECT_EQ(player->transform().Parent(), nullptr);
  auto* inventory = player->GetComponent<WeaponInventory>();
  ASSERT_NE(inventory, nullptr);
  const std::vector<std::string> order = {"Pistol", "Assault Rifle", "Sniper Rifle", "Shotgun"};
  // Asserted before the loop, which indexes `items` by the expected order; an extra weapon fails
  // as well as a missing one.
  ASSERT_EQ(inventory->items.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(inventory->items[i].name, order[i]);
    EXPECT_EQ(inventory->items[i].type, ItemType::Shooter);
  }
  // The HUD's weapon controls equip through equip point 1 into the right hand (area 0).
  ASSERT_NE(inventory->EquipPointArea(1), nullptr);
  EXPECT_EQ(inventory->EquipPointArea(1)->index, 0);
}

}  // namespace
