// The UI kit's components and assets as scene files declare them, pictures read from the
// assets folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/ui/Ui.h"
#include "tests/kits/UiTestPng.h"
#include "tests/support/TestWorld.h"

namespace {

namespace fs = std::filesystem;
using ui_test::EncodePng;
using ui_test::GradientRgba;

// Loads scene text that names real picture files and checks the components, sprites and textures
// that come out of it. SetUp puts the pictures on disk, points the world at their folder and
// registers the UI types, all of which LoadJson depends on. One test loads good declarations in
// two steps and reads the fields back; the other expects bad pictures to stop the load with a
// message that locates them.
class UiSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep folders apart when several test processes run
    // at once.
    folder = fs::temp_directory_path() /
             ("ui_scene_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder / "ui");
    Write("ui/atlas.png", EncodePng(4, 4, GradientRgba(4, 4)));
    // Unequal sides make a swapped width and height show up.
    Write("ui/pistol.png", EncodePng(3, 2, GradientRgba(3, 2)));
    // This file exists but holds no picture, which is a different failure from a missing file.
    const std::string junk = "GIF89a not decodable here";
    Write("ui/broken.png", std::vector<uint8_t>(junk.begin(), junk.end()));
    t.world().SetAssetsFolder(folder.string());
    RegisterUiTypes(t.world());
  }
  void TearDown() override { fs::remove_all(folder); }
  // Binary mode keeps the bytes unchanged on every platform. The stream is a temporary that closes
  // at the end of the statement, so the file is complete before a scene reads it. The parent
  // folder must already exist.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
  }
  // The cast is unchecked; it holds because the lookup uses T's own AssetKind.
  template <class T>
  T* Asset(const char* name) {
    return static_cast<T*>(t.world().FindAsset(T::AssetKind, name));
  }

  fs::path folder;
  TestWorld t;
};

TEST_F(UiSceneTest, ComponentsAndAssetsLoadWithTheirFields) {
  // Sprite entries load before the Texture entries of their file, so the atlas comes first.
  t.LoadJson(R"({"assets": {"Texture": [{"name": "atlas", "file": "ui/atlas.png"}, {"name": "blank"}]}})", "shared.json");
  // "star" gives its own rect and pivot while the other two sprites leave them out, so both the
  // declared values and the defaults are covered.
  t.LoadJson(R"({
    "assets": {"Sprite": [
      {"name": "pistolIcon", "file": "ui/pistol.png"},
      {"name": "star", "texture": "atlas", "rect": {"x": 1, "y": 2, "width": 2, "height": 2}, "pivot": {"x": 0, "y": 1}},
      {"name": "wholeAtlas", "texture": "atlas"}]},
    "objects": [{"name": "Hud", "children": [
      {"name": "MoneyText", "components": [{"type": "UiText", "text": "Money: 0$", "color": [1, 0.5, 0], "fontSize": 22}]},
      {"name": "WeaponImage", "components": [{"type": "UiImage", "sprite": "pistolIcon", "color": [1, 1, 1, 0.5]}]},
      {"name": "HealthBar", "components": [{"type": "ValueBar", "currentValue": 150, "minValue": 0, "maxValue": 120}]},
      {"name": "ShopPanel", "active": false, "components": [{"type": "UiElement", "elementName": "ConfirmPurchase"}]}]}]})",
             "hud.json");

  auto* text = t.world().Find("Hud/MoneyText")->GetComponent<UiText>();
  EXPECT_EQ(text->text, "Money: 0$");
  // Three numbers in the scene make an opaque colour: alpha becomes 1.
  EXPECT_EQ(text->color, (Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(text->fontSize, 22);

  auto* pistol = Asset<Sprite>("pistolIcon");
  auto* image = t.world().Find("Hud/WeaponImage")->GetComponent<UiImage>();
  // Compared by pointer: the image refers to the loaded asset itself, not to a copy.
  EXPECT_EQ(image->sprite, pistol);
  EXPECT_EQ(image->color, (Color{1, 1, 1, 0.5f}));
  ASSERT_NE(pistol->GetTexture(), nullptr);
  EXPECT_EQ(pistol->GetTexture()->Pixels(), GradientRgba(3, 2)) << "its own picture, decoded at load";
  // With no rect declared the sprite covers its whole picture, and its pivot falls at the centre.
  EXPECT_EQ(pistol->GetRect(), (Rect{0, 0, 3, 2}));
  EXPECT_EQ(pistol->GetPivot(), (Vec2{0.5f, 0.5f}));

  auto* atlas = Asset<Texture>("atlas");
  EXPECT_EQ(atlas->Pixels(), GradientRgba(4, 4));
  // A texture declared without a file still loads, one pixel wide.
  EXPECT_EQ(Asset<Texture>("blank")->Width(), 1);
  EXPECT_EQ(Asset<Sprite>("star")->GetTexture(), atlas);
  EXPECT_EQ(Asset<Sprite>("star")->GetRect(), (Rect{1, 2, 2, 2}));
  EXPECT_EQ(Asset<Sprite>("star")->GetPivot(), (Vec2{0, 1}));
  EXPECT_EQ(Asset<Sprite>("wholeAtlas")->GetRect(), (Rect{0, 0, 4, 4}));

  // The scene asks for 150 in a range of 0 to 120, so the bar reads its upper end.
  EXPECT_FLOAT_EQ(t.world().Find("Hud/HealthBar")->GetComponent<ValueBar>()->GetCurrentValue(), 120);

  // The panel is addressed by its elementName, not by its object name, and is found under "My UI"
  // though the scene gives no category.
  UiElements::Show("ConfirmPurchase", "My UI");
  // Find passes over inactive objects, so a result here means that Show activated the panel.
  EXPECT_NE(t.world().Find("Hud/ShopPanel"), nullptr);
}

TEST_F(UiSceneTest, AMissingOrUndecodablePictureFailsTheLoadNamingIt) {
  // One case goes through a sprite and the other through a texture, so both kinds of asset must
  // report the picture.
  struct Case {
    const char* json;
    const char* named;
  } cases[] = {
      {R"({"assets": {"Sprite": [{"name": "bad", "file": "ui/broken.png"}]}})", "ui/broken.png"},
      {R"({"assets": {"Texture": [{"name": "gone", "file": "ui/missing.png"}]}})", "ui/missing.png"},
  };
  for (const Case& c : cases) {
    try {
      t.LoadJson(c.json, "bad.json");
      // Reached only if nothing was thrown. The failure is not fatal, so the remaining case still
      // runs.
      ADD_FAILURE() << "loaded: " << c.json;
    } catch (const SceneLoadError& e) {
      const std::string what = e.what();
      // The message has to name the scene, the field and the picture, in whatever order.
      EXPECT_NE(what.find("bad.json"), std::string::npos) << what;
      EXPECT_NE(what.find("file"), std::string::npos) << what;
      EXPECT_NE(what.find(c.named), std::string::npos) << what;
    }
  }
}

}  // namespace
