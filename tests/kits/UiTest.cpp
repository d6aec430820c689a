// The UI kit's state: panels shown and hidden by name, value bars within their range, textures
// receiving decoded pictures, sprites of textures shown in images.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/ImageDecode.h"
#include "platform/ui/Ui.h"
#include "tests/kits/UiTestPng.h"
#include "tests/support/TestWorld.h"

namespace {

using ui_test::EncodePng;
using ui_test::GradientRgba;

// Drives the UI kit directly and compares its state after each step. The panel tests act by name
// and category, then read visibility from the world and complaints from its log, which Mentions
// searches for a word. The bar and texture tests reuse one object over a table of cases, so each
// case also starts from what the one before it left. The sprite test follows ownership from an
// image through its sprite to the texture.
bool Mentions(const std::vector<std::string>& messages, const std::string& word) {
  for (const auto& m : messages)
    if (m.find(word) != std::string::npos) return true;
  return false;
}

// The three panels differ in what a lookup depends on: one is known by its object name, one starts
// inactive under a name of its own, and one belongs to another category.
class UiElementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUiTypes(t.world());
    t.LoadJson(R"({"objects": [{"name": "Canvas", "children": [
      {"name": "PauseMenu", "components": [{"type": "UiElement"}]},
      {"name": "RewardPanel", "active": false,
       "components": [{"type": "UiElement", "elementName": "Rewarded Weapon"}]},
      {"name": "DevPanel", "components": [{"type": "UiElement", "elementName": "Dev", "category": "Dev UI"}]}]}]})");
    // One frame lets the active panels start up, while the inactive one has still run nothing.
    t.Frames(1);
  }
  // Find skips inactive objects, so a null result means hidden. A misspelt path would look the
  // same.
  bool Active(const char* path) { return t.world().Find(std::string("Canvas/") + path) != nullptr; }
  TestWorld t;
};

TEST_F(UiElementsTest, ShowAndHideByNameIncludingAnElementThatStartsInactive) {
  EXPECT_FALSE(UiElements::IsShown("Rewarded Weapon", "My UI"));
  UiElements::Show("Rewarded Weapon", "My UI");  // placed inactive: never ran Awake
  EXPECT_TRUE(Active("RewardPanel"));
  EXPECT_TRUE(UiElements::IsShown("Rewarded Weapon", "My UI"));

  UiElements::Hide("PauseMenu", "My UI");
  EXPECT_FALSE(Active("PauseMenu"));
  EXPECT_FALSE(UiElements::IsShown("PauseMenu", "My UI"));
  // The frame between hiding and showing checks that a hidden element stays findable over time,
  // not just within the same call sequence.
  t.Frames(1);
  UiElements::Show("PauseMenu", "My UI");  // hidden elements are found again
  EXPECT_TRUE(Active("PauseMenu"));
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 0u);
}

TEST_F(UiElementsTest, UnknownNameOrOtherCategoryWarnsAndChangesNothing) {
  // Only the first name is unknown. "Dev" and "PauseMenu" both exist, but under the other
  // category, so a lookup by name alone would wrongly succeed.
  struct Case {
    const char* name;
    const char* category;
    bool show;
  } cases[] = {{"MissionSuccess", "My UI", true}, {"Dev", "My UI", false}, {"PauseMenu", "Dev UI", false}};
  for (const Case& c : cases) {
    // Clearing the log first makes the single warning expected below belong to this case.
    t.log().Clear();
    if (c.show)
      UiElements::Show(c.name, c.category);
    else
      UiElements::Hide(c.name, c.category);
    const auto warnings = t.log().Messages(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    // The quotes are part of the search, so 'Dev' is not satisfied by a message about 'DevPanel'.
    EXPECT_TRUE(Mentions(warnings, std::string("'") + c.name + "'")) << warnings[0];
    // The same starting state is expected after every case, since none of them may change a panel.
    EXPECT_TRUE(Active("PauseMenu") && Active("DevPanel") && !Active("RewardPanel")) << c.name;
  }
}

TEST(ValueBarTest, KeepsItsValueWithinTheRange) {
  struct Case {
    // Fill is the share of the range: 52 in 40 to 76 is 12 / 36, a third. The last case has an
    // empty range, where the fill is 0 instead of a division by zero.
    float min, max, set, value, fill;
  } cases[] = {
      {0, 100, -5, 0, 0},       {0, 100, 0, 0, 0},         {0, 100, 25, 25, 0.25f},
      {0, 100, 100, 100, 1},    {0, 100, 130, 100, 1},     {40, 76, 52, 52, 1.0f / 3},
      {-50, -10, -60, -50, 0},  {-50, -10, 0, -10, 1},     {10, 10, 30, 10, 0},
  };
  TestWorld t;
  auto* bar = t.Object("healthBar")->AddComponent<ValueBar>();
  for (const Case& c : cases) {
    // The bounds are set before the value, because SetCurrentValue clamps to the range in force
    // when it is called.
    bar->minValue = c.min;
    bar->maxValue = c.max;
    bar->SetCurrentValue(c.set);
    EXPECT_FLOAT_EQ(bar->GetCurrentValue(), c.value) << c.min << ".." << c.max << " set " << c.set;
    EXPECT_FLOAT_EQ(bar->Fill(), c.fill) << c.min << ".." << c.max << " set " << c.set;
  }

  // The stored value is the clamped one: widening the range later does not bring back 130.
  bar->minValue = 0;
  bar->maxValue = 100;
  bar->SetCurrentValue(130);
  bar->maxValue = 200;
  EXPECT_FLOAT_EQ(bar->GetCurrentValue(), 100);
  bar->maxValue = 60;  // narrowing reads the new end at once
  // Reading clamps as well: the stored 100 comes back as 60 without another set.
  EXPECT_FLOAT_EQ(bar->GetCurrentValue(), 60);
}

/// The texture shows picture `rgba` (rows top to bottom) with (0, 0) at its bottom left.
void ExpectShows(const Texture& tex, int w, int h, const std::vector<uint8_t>& rgba) {
  // The sizes are asserted first because the loops index rgba by them. A failed assert leaves only
  // this helper, and the calling test goes on.
  ASSERT_EQ(tex.Width(), w);
  ASSERT_EQ(tex.Height(), h);
  EXPECT_EQ(tex.Pixels(), rgba);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // GetPixel counts rows from the bottom and the bytes from the top, so y is flipped. In a 3 x
      // 2 picture, (0, 0) is the first pixel of the second row, at byte 12.
      const size_t at = (static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
      const Color c = tex.GetPixel(x, y);
      EXPECT_EQ(c, (Color{rgba[at] / 255.0f, rgba[at + 1] / 255.0f, rgba[at + 2] / 255.0f, rgba[at + 3] / 255.0f}))
          << x << "," << y;
    }
}

TEST(TextureTest, TakesTheLoadedPicturesSizeAndPixels) {
  TestWorld t;
  auto tex = Texture::Create();
  // A new texture is a single opaque white pixel until a picture is loaded.
  ExpectShows(*tex, 1, 1, {255, 255, 255, 255});

  const auto rgba = GradientRgba(3, 2);
  ASSERT_TRUE(tex->LoadImage(EncodePng(3, 2, rgba)));
  ExpectShows(*tex, 3, 2, rgba);
  // Columns run from 0 to 2, so 3 is the first one outside.
  EXPECT_EQ(tex->GetPixel(3, 0), Color::Clear()) << "outside the texture";
}

TEST(TextureTest, KeepsItsContentsWhenThePictureCannotBeDecoded) {
  TestWorld t;
  auto tex = Texture::Create();
  const auto rgba = GradientRgba(3, 2);
  ASSERT_TRUE(tex->LoadImage(EncodePng(3, 2, rgba)));

  // Its size differs from the 3 x 2 already loaded, so even a partly accepted picture would be
  // noticed.
  const auto good = EncodePng(4, 4, GradientRgba(4, 4));
  const std::string text = "<html>404</html>";
  // "Cut off" begins like a real PNG but ends halfway. "Too wide" is a complete picture that
  // exceeds the limit by one pixel, so only its size can refuse it.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"not a picture", std::vector<uint8_t>(text.begin(), text.end())},
      {"no bytes", {}},
      {"cut off", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"too wide", EncodePng(kMaxImageDimension + 1, 1, std::vector<uint8_t>((kMaxImageDimension + 1) * 4, 9))},
  };
  for (const Case& c : cases) {
    t.log().Clear();
    EXPECT_FALSE(tex->LoadImage(c.bytes)) << c.what;
    // The first picture must survive each failure in turn, in size as well as pixels.
    ExpectShows(*tex, 3, 2, rgba);
    EXPECT_EQ(t.log().Count(LogLevel::Warning), 1u) << c.what;
  }
}

TEST(SpriteTest, ImageKeepsARunTimeSpriteOfTheWholeTextureAlive) {
  // The house-ad flow: a 1 x 1 texture takes a downloaded picture, a sprite of all of it with
  // its pivot at the centre goes into an image, tinted opaque white.
  TestWorld t;
  auto* image = t.Object("HouseAd")->AddComponent<UiImage>();
  image->color = Color::Clear();
  // A weak pointer observes the texture without keeping it alive, so it can tell when the last
  // owner lets go.
  std::weak_ptr<Texture> watch;
  {
    auto tex = Texture::Create(1, 1);
    ASSERT_TRUE(tex->LoadImage(EncodePng(5, 4, GradientRgba(5, 4))));
    // The size is read after LoadImage; read earlier, the sprite would cover only the 1 x 1
    // placeholder.
    auto sprite = Sprite::Create(tex, {0, 0, static_cast<float>(tex->Width()), static_cast<float>(tex->Height())},
                                 {0.5f, 0.5f});
    image->SetSprite(sprite);
    image->color = Color::White();
    watch = tex;
  }
  // The block has ended and dropped the local handles, so from here the image alone keeps the
  // sprite, and through it the texture.
  ASSERT_NE(image->sprite, nullptr);
  EXPECT_EQ(image->sprite->GetTexture()->Width(), 5);  // the caller's handles are gone
  EXPECT_EQ(image->sprite->GetRect(), (Rect{0, 0, 5, 4}));
  EXPECT_EQ(image->sprite->GetPivot(), (Vec2{0.5f, 0.5f}));
  EXPECT_EQ(image->color, Color::White());

  Sprite asset;  // a world-owned kind of sprite, held by pointer only
  // Passing a plain pointer must also release the sprite the image was holding, which the expired
  // watch then proves.
  image->SetSprite(&asset);
  EXPECT_TRUE(watch.expired()) << "the run-time sprite and its texture go once replaced";
  EXPECT_EQ(image->sprite, &asset);
}

}  // namespace
