// The crosshair: tinted by what the screen centre points at (the object of the hit body),
// unchanged when nothing is hit; every hit flashes the hit icon for 0.15 s on its own.

#include <functional>

#include "combat/CrosshairColor.h"
#include "tests/combat/PropFixture.h"

namespace props_test {
namespace {

constexpr Color kBlue{0, 0, 1, 1};

class Crosshair : public PropWorld {
 public:
  /// The main camera at (0, 1, 0) looking along +z, and a two-image crosshair painted blue.
  void SetUp() override {
    t.LoadJson(R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, 0], "components": [{"type": "Camera"}]},
      {"name": "Dot", "components": [{"type": "UiImage", "color": [0, 0, 1, 1]}]},
      {"name": "Ring", "components": [{"type": "UiImage", "color": [0, 0, 1, 1]}]},
      {"name": "HitIcon", "active": false},
      {"name": "Crosshair", "components": [{"type": "CrosshairColor", "crosshairs": ["Dot", "Ring"], "hitIcon": "HitIcon"}]}
    ]})");
    camera = &FindNamed("Main Camera")->transform();
    crosshair = FindNamed("Crosshair")->GetComponent<CrosshairColor>();
    t.Frames(1);
  }
  std::vector<Color> Colours() {
    return {FindNamed("Dot")->GetComponent<UiImage>()->color, FindNamed("Ring")->GetComponent<UiImage>()->color};
  }
  /// Both crosshair images show `c`.
  static std::vector<Color> Both(Color c) { return {c, c}; }
  /// A box of the given tag straight ahead at distance z (on `layer`).
  GameObject* Ahead(const std::string& tag, float z, int layer = 0) {
    GameObject* go = At(tag + "Ahead", {0, 1, z});
    go->tag = tag;
    go->SetLayer(layer);
    Box(go, {2, 2, 0.2f});
    return go;
  }

  Transform* camera = nullptr;
  CrosshairColor* crosshair = nullptr;
};

struct AimCase {
  const char* name;
  std::function<void(Crosshair&)> build;
  Color expected;
};
void PrintTo(const AimCase& c, std::ostream* os) { *os << c.name; }

class CrosshairAim : public Crosshair, public ::testing::WithParamInterface<AimCase> {};

TEST_P(CrosshairAim, TintsByTheTagOfTheObjectHit) {
  GetParam().build(*this);
  t.Frames(2);
  EXPECT_EQ(Colours(), Both(GetParam().expected));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

INSTANTIATE_TEST_SUITE_P(
    Aims, CrosshairAim,
    ::testing::Values(
        AimCase{"Sky", [](Crosshair&) {}, kBlue},
        AimCase{"Enemy", [](Crosshair& w) { w.Ahead("Enemy", 10); }, Color::Red()},
        AimCase{"Vehicle", [](Crosshair& w) { w.Ahead("Vehicle", 10); }, Color::Red()},
        AimCase{"Human", [](Crosshair& w) { w.Ahead("Human", 10); }, Color::White()},
        AimCase{"Untagged", [](Crosshair& w) { w.Ahead("Untagged", 10); }, Color::White()},
        AimCase{"EnemyFarAway", [](Crosshair& w) { w.Ahead("Enemy", 900); }, Color::Red()},
        AimCase{"EnemyOnTheIgnoreRaycastLayerBeforeAWall",
                [](Crosshair& w) {
                  w.Ahead("Enemy", 5, Layers::IgnoreRaycast);
                  w.Ahead("Untagged", 10);
                },
                Color::White()},
        // A hit belongs to the object of the collider's body.
        AimCase{"EnemyPartOfAnUntaggedBody",
                [](Crosshair& w) {
                  GameObject* root = w.At("Root", {0, 1, 10});
                  w.Body(root, true);
                  GameObject* part = w.At("Torso", {}, &root->transform());
                  part->tag = "Enemy";
                  w.Box(part, {2, 2, 0.2f});
                },
                Color::White()},
        AimCase{"UntaggedPartOfAnEnemyBody",
                [](Crosshair& w) {
                  GameObject* root = w.At("Root", {0, 1, 10});
                  root->tag = "Enemy";
                  w.Body(root, true);
                  w.Box(w.At("Torso", {}, &root->transform()), {2, 2, 0.2f});
                },
                Color::Red()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Crosshair, KeepsTheLastColourWhileAimingAtNothing) {
  GameObject* enemy = Ahead("Enemy", 10);
  t.Frames(1);
  ASSERT_EQ(Colours(), Both(Color::Red()));
  camera->SetEulerAngles({-80, 0, 0});  // up into the sky
  t.Frames(3);
  EXPECT_EQ(Colours(), Both(Color::Red()));

  enemy->tag = "Untagged";
  camera->SetEulerAngles({0, 0, 0});
  t.Frames(1);
  ASSERT_EQ(Colours(), Both(Color::White()));
  camera->SetEulerAngles({-80, 0, 0});
  t.Frames(3);
  EXPECT_EQ(Colours(), Both(Color::White()));
}

TEST_F(Crosshair, EachHitFlashesOnItsOwn) {
  GameObject* icon = FindNamed("HitIcon");
  // Frames of 1/60 s; flashes end 9 frames after they start.
  crosshair->ShowHitIcon();  // 0 s, ends at 0.15 s
  EXPECT_TRUE(icon->ActiveSelf());
  t.Frames(6);
  crosshair->ShowHitIcon();  // 0.1 s, ends at 0.25 s
  t.Frames(2);               // 0.133 s
  EXPECT_TRUE(icon->ActiveSelf());
  t.Frames(4);  // 0.2 s: the second flash did not extend the first
  EXPECT_FALSE(icon->ActiveSelf());
  crosshair->ShowHitIcon();  // 0.2 s, ends at 0.35 s
  t.Frames(2);               // 0.233 s
  EXPECT_TRUE(icon->ActiveSelf());
  t.Frames(3);  // 0.283 s: the second flash's end hid it again, inside the third flash
  EXPECT_FALSE(icon->ActiveSelf());
  t.Frames(6);
  EXPECT_FALSE(icon->ActiveSelf());
  EXPECT_EQ(t.world().RoutineCount(), 0u);
}

TEST_F(Crosshair, TheFirstInstanceKeepsTheSlotUntilItIsDestroyed) {
  ASSERT_EQ(CrosshairColor::instance.Get(), crosshair);
  auto* later = At("Later", {})->AddComponent<CrosshairColor>();
  EXPECT_EQ(CrosshairColor::instance.Get(), crosshair);
  World::Current().Destroy(&crosshair->gameObject());
  t.Frames(1);
  auto* next = At("Next", {})->AddComponent<CrosshairColor>();
  EXPECT_EQ(CrosshairColor::instance.Get(), next);
  EXPECT_NE(next, later);
}

}  // namespace
}  // namespace props_test
