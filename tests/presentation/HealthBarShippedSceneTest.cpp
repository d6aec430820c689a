// The HUD's health bar in the shipped game scene follows every hit the player takes, the one
// that kills included, over the player's whole health (a bought health level raises it).

#include <gtest/gtest.h>

#include "core/SaveKeys.h"
#include "platform/character/PlayerHealth.h"
#include "platform/ui/ValueBar.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

class HealthBarShippedSceneTest : public ShippedSceneFixture {};

TEST_F(HealthBarShippedSceneTest, TheBarFollowsEveryHitTheLastOneToo) {
  struct Case {
    const char* what;
    int healthLevel;
    std::vector<int> hits;
  } cases[] = {
      {"default health in four hits", 0, {30, 30, 30, 10}},
      {"a bought level, the last hit more than is left", 1, {50, 1, 60, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t.prefs().SetInt(SaveKeys::Graphics, 0);
    t.prefs().SetInt(SaveKeys::HealthLevel, c.healthLevel);
    Open(kGame);
    t.Seconds(0.5);
    CloseInterstitial();
    PlayerHealth& health = *Player().GetComponent<PlayerHealth>();
    const ValueBar& bar = *Named("PlayerHealthBar").GetComponent<ValueBar>();
    t.Frames(1);
    EXPECT_FLOAT_EQ(bar.maxValue, static_cast<float>(health.maxHealth));
    EXPECT_FLOAT_EQ(bar.GetCurrentValue(), static_cast<float>(health.maxHealth));
    for (int hit : c.hits) {
      health.TakeDamage(hit);
      t.Frames(1);
      EXPECT_FLOAT_EQ(bar.GetCurrentValue(), static_cast<float>(health.currentHealth)) << "after a hit of " << hit;
    }
    EXPECT_TRUE(health.IsDead());
    EXPECT_FLOAT_EQ(bar.Fill(), 0.0f) << "the bar must be empty once the player is dead";
  }
}

}  // namespace
