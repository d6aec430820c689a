// Explodable props: the hit that brings the health to 0 blows the prop up once (effect,
// throw, wreck look, sound, story report); the effect and the wreck stay for thousands of
// seconds.

#include "combat/ExplodableObject.h"
#include "platform/render/MeshRenderer.h"
#include "tests/combat/PropFixture.h"

namespace props_test {
namespace {

class ExplodableProp : public PropWorld {
 protected:
  void SetUp() override { LoadCollaborators(); }

  /// A resting prop at (5, 1, 10) with a two-slot renderer on itself, one on an active child and
  /// one on an inactive child; `extra` adds fields to its ExplodableObject.
  ExplodableObject* Prop(const std::string& extra = "") {
    GameObject* prop = t.LoadJson(R"({"objects": [{"name": "Barrel", "position": [5, 1, 10], "components": [
        {"type": "Rigidbody", "mass": 500, "isKinematic": true}, {"type": "BoxCollider"},
        {"type": "MeshRenderer", "materials": ["paint", "paint"]},
        {"type": "ExplodableObject", )" + extra + R"( "explosionPrefab": "templates/prop_explosion.json"}],
      "children": [
        {"name": "Lid", "components": [{"type": "MeshRenderer", "materials": ["paint"]}]},
        {"name": "Spare", "active": false, "components": [{"type": "MeshRenderer", "materials": ["paint"]}]}]}]})")
                           .at(0);
    t.Frames(1);
    return prop->GetComponent<ExplodableObject>();
  }

  int StoryProgress() { return Storyline::instance->progress; }
  size_t ExplosionSounds() {
    size_t n = 0;
    for (const AudioPlayRecord& p : t.audio().Plays()) n += p.clipName == "boom";
    return n;
  }
  static std::vector<Material*> Materials(GameObject& go) { return go.GetComponent<MeshRenderer>()->materials; }
};

TEST_F(ExplodableProp, ExplodesOnTheHitThatReachesZeroAndNeverAgain) {
  ExplodableObject* prop = Prop();
  GameObject& barrel = prop->gameObject();
  Rigidbody* rb = barrel.GetComponent<Rigidbody>();
  GameObject* icon = FindNamed("HitIcon");

  prop->TakeDamage(100);
  prop->TakeDamage(100);
  EXPECT_TRUE(icon->ActiveSelf());  // every hit flashes
  t.Frames(2);
  EXPECT_FLOAT_EQ(prop->currentHealth, 50);
  EXPECT_TRUE(prop->once);
  EXPECT_TRUE(rb->IsKinematic());
  EXPECT_EQ(CountNamed("PropExplosion"), 0u);
  EXPECT_EQ(Materials(barrel), (std::vector<Material*>{paint, paint}));
  EXPECT_EQ(ExplosionSounds(), 0u);
  EXPECT_EQ(StoryProgress(), 0);

  prop->TakeDamage(50);  // exactly 0
  EXPECT_FALSE(prop->once);
  ASSERT_EQ(CountNamed("PropExplosion"), 1u);
  GameObject* blast = FindNamed("PropExplosion");
  const Vec3 blastAt = blast->transform().GetPosition();
  EXPECT_NEAR((blastAt - Vec3{5, 1, 10}).Magnitude(), 0, 1e-4f);
  EXPECT_EQ(blast->transform().GetRotation(), Quat::Identity());
  EXPECT_FALSE(rb->IsKinematic());
  // The wreck look: every slot of every renderer on an active object of the prop, lengths kept.
  EXPECT_EQ(Materials(barrel), (std::vector<Material*>{debris, debris}));
  EXPECT_EQ(Materials(*FindNamed("Lid")), (std::vector<Material*>{debris}));
  EXPECT_EQ(Materials(*FindNamed("Spare")), (std::vector<Material*>{paint}));
  EXPECT_EQ(ExplosionSounds(), 1u);
  EXPECT_EQ(StoryProgress(), 1);
  EXPECT_EQ(FindNamed("Line1")->GetComponent<UiText>()->text, "     1/3 done");

  t.Frames(3);
  EXPECT_GT(rb->GetVelocity().y, 5);  // thrown upward
  EXPECT_GT(rb->GetAngularVelocity().Magnitude(), 0);

  // Hits on the wreck only lower the health and flash the icon.
  t.Frames(20);
  ASSERT_FALSE(icon->ActiveSelf());
  prop->TakeDamage(30);
  prop->TakeDamage(30);
  EXPECT_TRUE(icon->ActiveSelf());
  t.Frames(2);
  EXPECT_FLOAT_EQ(prop->currentHealth, -60);
  EXPECT_EQ(CountNamed("PropExplosion"), 1u);
  EXPECT_EQ(ExplosionSounds(), 1u);
  EXPECT_EQ(StoryProgress(), 1);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(ExplodableProp, OnlyAMissionObjectReportsToTheStoryline) {
  struct Case {
    const char* name;
    std::string fields;
    int progress;
  };
  for (const Case& c : {Case{"left at its default", "", 1}, Case{"marked true", R"("missionObject": true,)", 1},
                        Case{"marked false", R"("missionObject": false,)", 0}}) {
    SCOPED_TRACE(c.name);
    const int before = StoryProgress();
    ExplodableObject* prop = Prop(c.fields);
    prop->TakeDamage(300);
    EXPECT_EQ(StoryProgress() - before, c.progress);
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ExplodableProp, AMissingStorylineStillLetsItBlowUpOnlyOnce) {
  ExplodableObject* prop = Prop();
  World::Current().Destroy(FindNamed("Story"));
  t.Frames(1);
  EXPECT_THROW(prop->TakeDamage(250), EmptyHandleError);  // the engine logs it around a hook
  EXPECT_NO_THROW(prop->TakeDamage(10));
  EXPECT_EQ(CountNamed("PropExplosion"), 1u);
  EXPECT_EQ(ExplosionSounds(), 1u);
}

TEST_F(ExplodableProp, TheEffectAndTheWreckStayForThousandsOfSeconds) {
  ExplodableObject* prop = Prop();
  Ref<GameObject> barrel(&prop->gameObject());
  prop->TakeDamage(250);
  Ref<GameObject> blast(FindNamed("PropExplosion"));
  ASSERT_TRUE(blast);

  // Long frames: the delays run on game time, however it is sliced.
  auto advance = [&](float seconds) { t.world().Step(seconds); };
  advance(4990);
  EXPECT_TRUE(blast);
  advance(20);  // 5010 s
  EXPECT_FALSE(blast);
  EXPECT_TRUE(barrel);
  advance(4980);  // 9990 s
  EXPECT_TRUE(barrel);
  advance(20);
  EXPECT_FALSE(barrel);
}

}  // namespace
}  // namespace props_test
