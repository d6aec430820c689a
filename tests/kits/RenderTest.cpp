// Rendering state: effects play for their duration; renderers keep their materials; scene files name them.

#include <gtest/gtest.h>

#include "platform/render/Render.h"
#include "tests/support/TestWorld.h"

namespace {

// The effect's clock follows game time: two seconds at time scale 0 use up none of the 0.5 s
// duration. After that, 0.45 s leaves it playing and a further 0.1 s, 0.55 s in all, ends it.
TEST(RenderTest, EffectPlaysForItsDurationInGameTime) {
  TestWorld t;
  auto* fx = t.Object("flash")->AddComponent<ParticleSystem>();
  fx->duration = 0.5f;
  t.Frames(1);
  fx->Play();
  t.world().SetTimeScale(0);
  t.Seconds(2);
  EXPECT_TRUE(fx->IsPlaying());  // paused game: the effect stands still
  t.world().SetTimeScale(1);
  t.Seconds(0.45);
  EXPECT_TRUE(fx->IsPlaying());
  t.Seconds(0.1);
  EXPECT_FALSE(fx->IsPlaying());
  fx->Play();
  fx->Play();
  // A Play on an effect that is already playing counts too: one at the start and two here make
  // three.
  EXPECT_EQ(fx->PlayCount(), 3);
}

TEST(RenderTest, SceneFilesDescribeMaterialsAndRenderers) {
  TestWorld t;
  // The types are registered before the load because the JSON refers to them by name.
  RegisterRenderTypes(t.world());
  t.LoadJson(R"({"assets": {"Material": [{"name": "debris", "color": [0.2, 0.2, 0.2]}, {"name": "paint"}]},
                 "objects": [{"name": "Car", "components": [
                   {"type": "MeshRenderer", "shape": "Box", "size": [2, 1, 4], "materials": ["paint", "paint"]},
                   {"type": "LineRenderer", "positions": [[0, 0, 0], [1, 2, 3]]}]}]})");
  auto* r = t.world().Find("Car")->GetComponent<MeshRenderer>();
  // Naming "paint" twice gives two entries; repeated names are not merged.
  ASSERT_EQ(r->materials.size(), 2u);
  EXPECT_EQ(r->GetMaterial()->name, "paint");
  auto* debris = static_cast<Material*>(t.world().FindAsset(Material::AssetKind, "debris"));
  ASSERT_NE(debris, nullptr);
  EXPECT_FLOAT_EQ(debris->color.r, 0.2f);
  r->SetMaterials(std::vector<Material*>(r->materials.size(), debris));
  EXPECT_EQ(r->materials[1], debris);
  auto* line = t.world().Find("Car")->GetComponent<LineRenderer>();
  EXPECT_EQ(line->GetPosition(1), Vec3(1, 2, 3));
  // The line has positions 0 and 1 only, so setting 5 must neither write nor lengthen it.
  line->SetPosition(5, {9, 9, 9});  // out of range: ignored
  EXPECT_EQ(line->PositionCount(), 2);
}

}  // namespace
