// A shipped explosive barrel hit in the frame it is spawned (before its Start) blows up whole:
// the body is taken on first use, so the hit that clears its one-shot flag also throws it.

#include <gtest/gtest.h>

#include "combat/ExplodableObject.h"
#include "platform/physics/Rigidbody.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

class PropShippedSceneTest : public ShippedSceneFixture {};

TEST_F(PropShippedSceneTest, ABarrelHitInTheFrameItIsSpawnedBlowsUpWhole) {
  Open(kGame);
  const Vec3 spot = Player().transform().GetPosition() + Vec3{6, 0, 0};
  GameObject* barrel = t.world().Instantiate(t.world().GetTemplate("templates/explosive_barrel.json"), spot, Quat::Identity());
  ExplodableObject& prop = *barrel->GetComponent<ExplodableObject>();
  ASSERT_FALSE(prop.rb.Get()) << "hit before its Start";
  const auto effects = [&] {
    int n = 0;
    for (GameObject* g : t.world().AllObjects()) n += g->name == "PropExplosion" && !g->IsDestroying();
    return n;
  };
  const int before = effects();

  EXPECT_NO_THROW(prop.TakeDamage(prop.currentHealth));
  EXPECT_FALSE(prop.once);
  EXPECT_FALSE(barrel->GetComponent<Rigidbody>()->IsKinematic()) << "thrown, not left half-exploded";
  t.Frames(2);
  EXPECT_EQ(effects(), before + 1);
  EXPECT_NO_THROW(prop.TakeDamage(100));  // a later hit neither explodes again nor fails
  t.Frames(1);
  EXPECT_EQ(effects(), before + 1);
}

}  // namespace
