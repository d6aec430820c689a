// Application services: which instance answers, the cursor, and render quality presets
// declared in scene files.

#include <gtest/gtest.h>

#include "platform/Application.h"
#include "runtime/app/ApplicationServices.h"
#include "tests/support/TestWorld.h"

namespace {

// Checks that the static Application functions answer from the newest living ApplicationServices,
// go back to the one before it when that is destroyed, and use a built-in one when none exists.
// The preset test then loads a scene that declares quality presets as assets, and a component
// picks them up by name through its described fields. The application types and the component are
// registered before the scene is loaded, since the scene names both.
TEST(ApplicationServices, LatestInstanceAnswersAndTheEarlierOneReturnsAfterIt) {
  TestWorld t;
  EXPECT_EQ(Application::ProductName(), "City Game") << "the built-in instance answers when none was made";
  ApplicationSettings outerSettings;
  outerSettings.productName = "Outer";
  outerSettings.cursorVisible = false;
  ApplicationServices outer(outerSettings);
  EXPECT_FALSE(Application::CursorVisible());
  {
    ApplicationSettings inner;
    inner.identifier = "org.test.inner";
    inner.productName = "Inner";
    ApplicationServices services(inner);
    EXPECT_EQ(Application::Identifier(), "org.test.inner");
    EXPECT_EQ(Application::ProductName(), "Inner");
    EXPECT_TRUE(Application::CursorVisible());
    Application::SetCursorVisible(false);
    // Lands in the inner instance's list; the outer one is checked for an empty list once the
    // inner is gone.
    Application::OpenURL("https://city.test/");
    EXPECT_EQ(services.OpenedLinks().size(), 1u);
  }
  EXPECT_EQ(Application::ProductName(), "Outer");
  // The outer settings never set an identifier, so this is the default and not a leftover of
  // "org.test.inner".
  EXPECT_EQ(Application::Identifier(), "com.citygame.app");
  EXPECT_TRUE(outer.OpenedLinks().empty()) << "the inner instance's state stays its own";
  // The outer instance started with the cursor hidden, so the change shows that writes reach it
  // again too.
  Application::SetCursorVisible(true);
  EXPECT_TRUE(outer.CursorVisible());
}

class PresetUser : public Component {
  COMPONENT(PresetUser)
 public:
  RenderQualityPreset* low = nullptr;
  RenderQualityPreset* ultra = nullptr;
  // The names given here are the keys a scene uses; the text "Low" in the scene becomes a pointer
  // to the preset of that name.
  static void Describe(TypeBuilder<PresetUser>& b) {
    b.Field("low", &PresetUser::low).Field("ultra", &PresetUser::ultra);
  }
};

TEST(ApplicationQualityPresets, DeclaredInASceneAndTheActiveOneRecorded) {
  TestWorld t;
  RegisterApplicationTypes(t.world());
  t.world().RegisterComponent<PresetUser>();
  ApplicationServices services;
  t.LoadJson(R"({
    "assets": {"RenderQualityPreset": [
      {"name": "Low", "resolutionScale": 0.5, "shadows": false, "shadowDistance": 0, "antiAliasing": 0,
       "textureQuality": 2, "lodBias": 0.5},
      {"name": "Ultra", "resolutionScale": 1, "shadows": true, "shadowDistance": 150, "antiAliasing": 8}
    ]},
    "objects": [{"name": "Menu", "components": [{"type": "PresetUser", "low": "Low", "ultra": "Ultra"}]}]
  })");
  auto* user = t.world().Find("Menu")->GetComponent<PresetUser>();
  ASSERT_NE(user->low, nullptr);
  ASSERT_NE(user->ultra, nullptr);
  EXPECT_FLOAT_EQ(user->low->resolutionScale, 0.5f);
  EXPECT_FALSE(user->low->shadows);
  EXPECT_EQ(user->low->textureQuality, 2);
  EXPECT_FLOAT_EQ(user->low->lodBias, 0.5f);
  EXPECT_EQ(user->ultra->antiAliasing, 8);
  EXPECT_FLOAT_EQ(user->ultra->shadowDistance, 150.0f);
  EXPECT_EQ(user->ultra->textureQuality, 0) << "unset fields keep their defaults";

  // Loading presets activates none of them.
  EXPECT_EQ(Application::ActiveQualityPreset(), nullptr);
  Application::SetActiveQualityPreset(user->ultra);
  // The second call replaces the first, so the recorded preset is the last one set.
  Application::SetActiveQualityPreset(user->low);
  EXPECT_EQ(Application::ActiveQualityPreset(), user->low);
  EXPECT_EQ(services.ActiveQualityPresetName(), "Low");

  // An unknown key such as "bloom" fails the load instead of being skipped.
  EXPECT_THROW(t.LoadJson(R"({"assets": {"RenderQualityPreset": [{"name": "Bad", "bloom": true}]}})"), SceneLoadError);
}

}  // namespace
