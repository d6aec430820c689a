// The tornado skill: T summons the game's tornado template where the screen centre aims within
// 100 m, standing upright; the tornado lives 5 s and the skill rests 5 s. Aiming at nothing
// in reach does nothing and leaves the skill ready.

#include <optional>

#include "combat/Tornado.h"
#include "combat/TornadoSkill.h"
#include "platform/input/Input.h"
#include "tests/combat/PropFixture.h"

namespace props_test {
namespace {

/// The aiming camera stands at (0, 1.6, 0) looking along +z; its ray starts on the near plane.
constexpr float kRayStartZ = 0.3f;

class TornadoCast : public PropWorld {
 public:
  void SetUp() override {
    t.LoadJson(R"({"objects": [
      {"name": "Aim", "position": [0, 1.6, 0], "components": [{"type": "Camera"}]},
      {"name": "Skill", "components": [{"type": "TornadoSkill", "cam": "Aim", "tornadoPrefab": "templates/tornado.json"}]}
    ]})");
    skill = FindNamed("Skill")->GetComponent<TornadoSkill>();
    t.Frames(1);
  }
  /// A wall whose near face is `distance` metres along the aiming ray.
  void WallAt(float distance) { Box(At("Wall", {0, 1.6f, kRayStartZ + distance + 0.5f}), {10, 10, 1}); }
  void Press(int key = KeyCode::T) {
    t.PressKey(key);
    t.Frames(1);
  }
  std::vector<GameObject*> Tornadoes() {
    std::vector<Tornado*> found;
    t.world().FindAll(found);
    std::vector<GameObject*> out;
    for (Tornado* c : found)
      if (!c->gameObject().IsDestroying()) out.push_back(&c->gameObject());
    return out;
  }

  TornadoSkill* skill = nullptr;
};

struct AimCase {
  const char* name;
  std::optional<float> wall;  // distance of the wall along the ray; none: the sky
  int key;
  bool casts;
};
void PrintTo(const AimCase& c, std::ostream* os) { *os << c.name; }

class TornadoAim : public TornadoCast, public ::testing::WithParamInterface<AimCase> {};

TEST_P(TornadoAim, CastsOnlyAtWhatTheCentreHitsWithinReach) {
  const AimCase c = GetParam();
  if (c.wall) WallAt(*c.wall);
  t.Frames(1);
  Press(c.key);

  const auto tornadoes = Tornadoes();
  EXPECT_EQ(skill->disabled, c.casts);
  EXPECT_EQ(skill->IsInvoking("Enable"), c.casts);
  ASSERT_EQ(tornadoes.size(), c.casts ? 1u : 0u);
  if (c.casts) {
    const Transform& tr = tornadoes[0]->transform();
    EXPECT_NEAR((tr.GetPosition() - Vec3{0, 1.6f, kRayStartZ + *c.wall}).Magnitude(), 0, 1e-3f);
    const Quat expected = Quat::Euler(-90, 0, 0);
    const Quat r = tr.GetRotation();
    EXPECT_NEAR(std::abs(r.x * expected.x + r.y * expected.y + r.z * expected.z + r.w * expected.w), 1, 1e-5f);
  }
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

INSTANTIATE_TEST_SUITE_P(Aims, TornadoAim,
                         ::testing::Values(AimCase{"Wall", 40.0f, KeyCode::T, true},
                                           AimCase{"WallJustWithinReach", 99.5f, KeyCode::T, true},
                                           AimCase{"WallJustBeyondReach", 100.5f, KeyCode::T, false},
                                           AimCase{"Sky", std::nullopt, KeyCode::T, false},
                                           AimCase{"AnotherKey", 40.0f, KeyCode::R, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TornadoCast, TheTornadoLivesFiveSecondsAndTheSkillRestsAsLong) {
  WallAt(40);
  t.Frames(1);
  Press();
  ASSERT_EQ(Tornadoes().size(), 1u);
  const double castAt = Time::GameTime();

  t.Seconds(2);
  Press();  // resting
  EXPECT_EQ(Tornadoes().size(), 1u);
  t.Seconds(castAt + 4.9 - Time::GameTime());
  EXPECT_EQ(Tornadoes().size(), 1u);
  EXPECT_TRUE(skill->disabled);

  t.Seconds(0.2);
  EXPECT_TRUE(Tornadoes().empty());
  EXPECT_FALSE(skill->disabled);
  Press();
  EXPECT_EQ(Tornadoes().size(), 1u);
  EXPECT_TRUE(skill->disabled);
}

}  // namespace
}  // namespace props_test
