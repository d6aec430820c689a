// The layout solver on the shipped scenes: at the four window shapes every control lies inside
// the window and controls the scene places apart do not overlap; a press reaches only the
// frontmost screen; a control left without its rectangle fails the load naming it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/input/UiButton.h"
#include "platform/ui/Ui.h"
#include "tests/support/GameTestWorld.h"

namespace {

namespace fs = std::filesystem;
const fs::path kAssets = fs::path(GAME_SOURCE_DIR) / "assets";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct WindowShape {
  const char* name;
  Vec2 size;
};
// The usual window shapes, a phone held upright and small desktop windows.
const WindowShape kShapes[] = {{"16:9", {1280, 720}},    {"4:3", {1024, 768}},   {"21:9", {2560, 1080}},
                               {"9:16", {720, 1280}},    {"9:16 small", {540, 960}}, {"1:3", {300, 900}},
                               {"3:4", {480, 640}},      {"21:9 low", {1680, 720}}};

std::string PathOf(const GameObject& go) {
  std::string path = go.name;
  for (const Transform* t = go.transform().Parent(); t; t = t->Parent()) path = t->gameObject().name + "/" + path;
  return path;
}

bool IsControl(const GameObject& go) {
  return go.GetComponent<UiButton>() || go.GetComponent<UiText>() || go.GetComponent<ValueBar>();
}

// Finds inactive objects too.
GameObject* ByPath(World& w, const std::string& path) {
  for (GameObject* go : w.AllObjects())
    if (PathOf(*go) == path) return go;
  return nullptr;
}

// Screens shown together share a layer: the nearest modal screen above an object (a canvas
// shown with another object joins that object's layer), or the base layer.
const GameObject* LayerOf(const GameObject& go) {
  for (const Transform* t = &go.transform(); t; t = t->Parent()) {
    const GameObject& o = t->gameObject();
    if (const UiRect* r = o.GetComponent<UiRect>(); r && r->modal) return &o;
    if (const UiCanvas* c = o.GetComponent<UiCanvas>(); c && !c->visibleWith.empty())
      if (GameObject* with = ByPath(World::Current(), c->visibleWith)) return LayerOf(*with);
  }
  return nullptr;
}

bool Related(const GameObject& a, const GameObject& b) {
  return a.transform().IsChildOf(b.transform()) || b.transform().IsChildOf(a.transform());
}

class UiLayoutTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { t.world().SetAssetsFolder(kAssets.string()); }
  // Every UI object of every canvas, shown or not (hidden screens are laid out too).
  std::vector<GameObject*> UiObjects() {
    std::vector<GameObject*> out;
    for (GameObject* go : t.world().AllObjects())
      if (go->GetComponentInParent<UiCanvas>() && go->GetComponent<UiRect>()) out.push_back(go);
    return out;
  }
  GameTestWorld t;
};

TEST_P(UiLayoutTest, EveryControlIsInsideTheWindowAndApartFromTheOthersAtEveryShape) {
  t.world().LoadObjectsFromFile(std::string("scenes/") + GetParam());
  std::vector<GameObject*> objects = UiObjects();
  ASSERT_GT(objects.size(), 20u);
  for (const WindowShape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const Rect window{0, 0, shape.size.x, shape.size.y};
    std::vector<std::pair<GameObject*, Rect>> controls;
    for (GameObject* go : objects) {
      Rect r = UiLayout::Resolve(*go, shape.size);
      EXPECT_TRUE(RectInside(r, window)) << PathOf(*go) << " at " << r.x << "," << r.y << " " << r.width << "x"
                                         << r.height;
      EXPECT_GT(r.width, 0) << PathOf(*go);
      if (IsControl(*go)) controls.emplace_back(go, r);
    }
    for (size_t i = 0; i < controls.size(); ++i)
      for (size_t j = i + 1; j < controls.size(); ++j) {
        auto& [a, ra] = controls[i];
        auto& [b, rb] = controls[j];
        if (Related(*a, *b) || LayerOf(*a) != LayerOf(*b)) continue;
        EXPECT_FALSE(RectsOverlap(ra, rb)) << PathOf(*a) << " overlaps " << PathOf(*b);
      }
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedScenes, UiLayoutTest, ::testing::Values("Menu.json", "Game.json"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

// Anchors and pivots place a rectangle the same way at every scale.
TEST(UiLayoutSolve, AnchorsPivotsAndStretchFollowTheParent) {
  struct Case {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, offset, size;
    Rect parent;
    float scale;
    Rect expected;
  };
  const Case cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, {0, 0, 1280, 720}, 1, {590, 340, 100, 40}},
      {"top right corner, scaled", {1, 1}, {1, 1}, {1, 1}, {-20, -10}, {100, 40}, {0, 0, 640, 360}, 0.5f,
       {580, 335, 50, 20}},
      {"stretched with an inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -20}, {100, 100, 400, 200}, 1,
       {120, 110, 360, 180}},
      {"bottom left of a parent", {0, 0}, {0, 0}, {0, 0}, {10, 5}, {50, 50}, {100, 100, 400, 200}, 2,
       {120, 110, 100, 100}},
  };
  for (const Case& c : cases) {
    UiRect r;
    r.anchorMin = c.anchorMin, r.anchorMax = c.anchorMax, r.pivot = c.pivot, r.offset = c.offset, r.size = c.size;
    Rect got = UiLayout::Solve(r, c.parent, c.scale);
    EXPECT_EQ(got, c.expected) << c.what << ": " << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

// A portrait window lays the screens out against an upright reference (720 wide), scaled by
// its short side, and takes the members a rectangle's portrait placement gives.
TEST(UiLayoutSolve, APortraitWindowScalesByItsWidthAndTakesThePortraitPlacement) {
  const struct {
    Vec2 window;
    float scale;
    bool portrait;
  } scales[] = {{{1280, 720}, 1, false}, {{2560, 1080}, 1.5f, false}, {{1024, 768}, 0.8f, false},
                {{720, 1280}, 1, true},  {{540, 960}, 0.75f, true},   {{300, 900}, 300.0f / 720, true},
                {{480, 640}, 0.5f, true}, {{800, 800}, 800.0f / 1280, false}};
  for (const auto& c : scales) {
    EXPECT_FLOAT_EQ(UiLayout::Scale(c.window), c.scale) << c.window.x << "x" << c.window.y;
    EXPECT_EQ(UiLayout::Portrait(c.window), c.portrait) << c.window.x << "x" << c.window.y;
  }
  UiRect r;
  r.anchorMin = r.anchorMax = r.pivot = {1, 1};
  r.offset = {-20, -20};
  r.size = {100, 40};
  r.portrait.anchorMin = r.portrait.anchorMax = {0.5f, 0};
  r.portrait.offset = {0, 60};
  const Rect parent{0, 0, 540, 960};
  // The anchors and offset from the portrait placement; pivot and size from the landscape.
  EXPECT_EQ(UiLayout::Solve(r, parent, 0.75f, true), (Rect{195, 15, 75, 30}));
  EXPECT_EQ(UiLayout::Solve(r, parent, 0.75f, false), (Rect{450, 915, 75, 30}));
}


// A shipped screen control whose rectangle is taken out fails the load naming the file, the
// object and the field.
TEST(UiLayoutLoad, AControlWithoutItsRectangleFailsTheLoadNamingIt) {
  std::string scene = ReadFile(kAssets / "scenes/Menu.json");
  const std::string play = R"({"name": "Play", "components": [)";
  size_t at = scene.find(play);
  ASSERT_NE(at, std::string::npos);
  size_t rectStart = scene.find(R"({"type": "UiRect")", at);
  size_t rectEnd = scene.find("},", rectStart);
  ASSERT_NE(rectEnd, std::string::npos);
  scene.erase(rectStart, rectEnd + 2 - rectStart);
  GameTestWorld t;
  t.world().SetAssetsFolder(kAssets.string());
  try {
    t.LoadJson(scene, "Menu-without-a-rect.json");
    FAIL() << "loaded";
  } catch (const SceneLoadError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("Menu-without-a-rect.json"), std::string::npos) << what;
    EXPECT_NE(what.find("Canvas/Main Menu/Play"), std::string::npos) << what;
    EXPECT_NE(what.find("field 'rect'"), std::string::npos) << what;
  }
}

// A portrait placement that makes no rectangle, or is no placement, fails the load naming the
// file, the object and the field.
TEST(UiLayoutLoad, AWrongPortraitPlacementFailsTheLoadNamingIt) {
  const struct {
    const char* portrait;
    const char* says;
  } cases[] = {
      {R"({"anchorMin": [0.6, 0.5], "anchorMax": [0.4, 0.5]})", "anchorMin lies beyond anchorMax"},
      {R"({"anchorMin": [0, 0], "anchorMax": [0, 0], "size": [0, 60]})", "positive size"},
      {R"({"anchorMin": [0, 2]})", "fractions of the parent"},
      {R"({"offset": [10]})", "array of 2 numbers"},
      {R"({"place": [10, 10]})", "unknown field"},
      {R"([1, 2])", "expected an object"},
  };
  const std::string original = ReadFile(kAssets / "scenes/Menu.json");
  const std::string quit = R"({"name": "Quit", "active": false, "components": [{"type": "UiRect", )";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portrait);
    std::string scene = original;
    const size_t at = scene.find(quit);
    ASSERT_NE(at, std::string::npos);
    scene.insert(at + quit.size(), std::string(R"("portrait": )") + c.portrait + ", ");
    GameTestWorld t;
    t.world().SetAssetsFolder(kAssets.string());
    try {
      t.LoadJson(scene, "Menu-portrait.json");
      ADD_FAILURE() << "loaded";
    } catch (const SceneLoadError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("Menu-portrait.json"), std::string::npos) << what;
      EXPECT_NE(what.find("Canvas/Main Menu/Quit"), std::string::npos) << what;
      EXPECT_NE(what.find("portrait"), std::string::npos) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

// In the shipped game scene, a press on the shop's buttons behind its confirmation reaches
// the confirmation (or nothing), never the shop; with the confirmation closed it reaches the
// shop's button.
TEST(UiLayoutPress, AModalScreenTakesThePressesOfWhatLiesBehindIt) {
  GameTestWorld t;
  t.world().SetAssetsFolder(kAssets.string());
  t.world().LoadObjectsFromFile("scenes/Game.json");
  World& w = t.world();
  const Vec2 window{1280, 720};
  GameObject* shop = ByPath(w, "HUD/ShopMenu");
  GameObject* confirm = ByPath(w, "HUD/ConfirmPurchase");
  ASSERT_TRUE(shop && confirm);
  shop->SetActive(true);
  struct Case {
    const char* button;
    bool confirmShown;
    const char* reached;  // nullptr: nothing
  };
  const Case cases[] = {
      {"HUD/ShopMenu/BuyHealth", false, "BuyHealth"},
      {"HUD/ShopMenu/BuyPistol", false, "BuyPistol"},
      {"HUD/ShopMenu/BuyHealth", true, nullptr},
      {"HUD/ConfirmPurchase/ConfirmNo", true, "ConfirmNo"},
      {"HUD/PlayerControls/Fire", false, nullptr},
  };
  for (const Case& c : cases) {
    confirm->SetActive(c.confirmShown);
    Rect r = UiLayout::Resolve(*ByPath(w, c.button), window);
    UiButton* got = UiLayout::ButtonAt({r.x + r.width / 2, r.y + r.height / 2}, window);
    std::string name = got ? got->gameObject().name : "nothing";
    EXPECT_EQ(name, c.reached ? c.reached : "nothing") << c.button << (c.confirmShown ? " under the confirmation" : "");
  }
}

}  // namespace

namespace {

// Every sprite the shipped scenes name has a picture of its own (not the 1 x 1 white of a
// sprite without a file), and every image that names a sprite shows one.
TEST_P(UiLayoutTest, EverySpriteTheSceneNamesHasAPicture) {
  std::string scene = ReadFile(kAssets / "scenes" / GetParam());
  t.world().LoadObjectsFromFile(std::string("scenes/") + GetParam());
  size_t named = 0;
  for (size_t at = scene.find("\"Sprite\": ["); at != std::string::npos;) {
    size_t end = scene.find(']', at);
    for (size_t n = scene.find("{\"name\": \"", at); n != std::string::npos && n < end; n = scene.find("{\"name\": \"", n + 1)) {
      size_t q = n + 10;
      std::string name = scene.substr(q, scene.find('"', q) - q);
      const auto* sprite = static_cast<const Sprite*>(t.world().FindAsset(Sprite::AssetKind, name));
      ASSERT_NE(sprite, nullptr) << name;
      ASSERT_NE(sprite->GetTexture(), nullptr) << name;
      EXPECT_GT(sprite->GetTexture()->Width() * sprite->GetTexture()->Height(), 64) << name << " has no picture";
      ++named;
    }
    break;
  }
  EXPECT_GE(named, 4u);
  for (GameObject* go : t.world().AllObjects()) {
    const UiImage* image = go->GetComponent<UiImage>();
    if (image && image->sprite) {
      EXPECT_GT(image->sprite->GetTexture()->Width(), 1) << PathOf(*go);
    }
  }
}

}  // namespace
