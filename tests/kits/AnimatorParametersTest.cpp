// The animator's parameters by resolved index: the kit's names (as the game's code names them
// and as tests and data name them in text), names made up beyond the ones kept inline, the
// three kinds kept apart, and each animator its own values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/character/Animator.h"
#include "tests/support/TestWorld.h"

namespace {

TEST(AnimatorParametersTest, TheKitsNamesResolveToTheirConstants) {
  using namespace AnimatorParameters;
  const struct {
    AnimatorParameter constant;
    const char* name;
  } cases[] = {{kForward, "Forward"}, {kStrafe, "Strafe"},       {kOnGround, "OnGround"},     {kCrouch, "Crouch"},
               {kInVehicle, "InVehicle"}, {kRagdoll, "Ragdoll"}, {kClimbing, "Climbing"},     {kIsSwinging, "IsSwinging"},
               {kDie, "Die"},             {kStandUp, "StandUp"}, {kHit, "Hit"},               {kShoot, "Shoot"},
               {kPistolShoot, "PistolShoot"}, {kPunch, "Punch"}, {kMelee, "Melee"},           {kStopMelee, "StopMelee"},
               {kEquip, "Equip"},         {kUnequip, "Unequip"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnimatorParameter(c.name).Index(), c.constant.Index());
    EXPECT_EQ(c.constant.Name(), c.name);
  }
  EXPECT_NE(AnimatorParameter("forward").Index(), kForward.Index()) << "names are case-sensitive";
}

TEST(AnimatorParametersTest, EveryNameKeepsItsBoolFloatAndTriggerApartFromOtherNamesAndAnimators) {
  TestWorld t;
  Animator& a = *t.Object("A")->AddComponent<Animator>();
  Animator& other = *t.Object("B")->AddComponent<Animator>();
  // The kit's names and enough made-up ones to pass the parameters an animator keeps inline.
  std::vector<std::string> names(std::begin(kKnownAnimatorParameters), std::end(kKnownAnimatorParameters));
  for (int i = 0; i < 40; ++i) names.push_back("Made up " + std::to_string(i));
  for (const std::string& n : names) AnimatorParameter{n};
  ASSERT_GE(AnimatorParameter(names.back()).Index(), 40);

  for (size_t i = 0; i < names.size(); ++i) {
    const AnimatorParameter p(names[i]);
    // Every other name is a bool and a float; every third is also triggered twice.
    if (i % 2 == 0) {
      a.SetBool(p, true);
      a.SetFloat(names[i], 0.5f + static_cast<float>(i));
    }
    if (i % 3 == 0) {
      a.SetTrigger(p);
      a.SetTrigger(names[i]);
    }
  }
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const AnimatorParameter p(names[i]);
    EXPECT_EQ(a.GetBool(p), i % 2 == 0);
    EXPECT_EQ(a.GetBool(names[i]), i % 2 == 0);
    EXPECT_EQ(a.GetFloat(p), i % 2 == 0 ? 0.5f + static_cast<float>(i) : 0.0f);
    EXPECT_EQ(a.GetTrigger(p), i % 3 == 0);
    EXPECT_EQ(a.TriggerCount(names[i]), i % 3 == 0 ? 2 : 0);
    EXPECT_EQ(a.WasTriggered(p), i % 3 == 0);
    EXPECT_FALSE(other.GetBool(p));
    EXPECT_EQ(other.GetFloat(p), 0.0f);
    EXPECT_EQ(other.TriggerCount(p), 0);
  }

  // Clearing one name leaves its neighbours; a reset trigger keeps its count.
  for (size_t i = 0; i < names.size(); i += 6) {
    SCOPED_TRACE(names[i]);
    const AnimatorParameter p(names[i]);
    a.SetBool(p, false);
    a.ResetTrigger(p);
    EXPECT_FALSE(a.GetBool(p));
    EXPECT_FALSE(a.GetTrigger(p));
    EXPECT_EQ(a.TriggerCount(p), 2);
    if (i + 2 < names.size()) {
      EXPECT_TRUE(a.GetBool(names[i + 2]));
    }
    if (i + 3 < names.size()) {
      EXPECT_TRUE(a.GetTrigger(names[i + 3]));
    }
  }
}

TEST(AnimatorParametersTest, TheTriggerMethodsCalledByNameSetAndResetTheNamedTrigger) {
  TestWorld t;
  Animator& a = *t.Object("A")->AddComponent<Animator>();
  for (const char* name : {"Die", "Made up by a scene"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(a.CallMethod("SetTrigger", std::string(name)));
    EXPECT_TRUE(a.GetTrigger(name));
    EXPECT_EQ(a.TriggerCount(AnimatorParameter(name)), 1);
    ASSERT_TRUE(a.CallMethod("ResetTrigger", std::string(name)));
    EXPECT_FALSE(a.GetTrigger(AnimatorParameter(name)));
  }
}

}  // namespace
