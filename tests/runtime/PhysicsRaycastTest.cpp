// Ray casts and sphere overlaps: hit ownership, filtering, distances and exact shape hits.

#include "tests/runtime/PhysicsFixture.h"

namespace {

// Absolute tolerance in world units, and per component for vectors.
constexpr float kTol = 1e-3f;

void ExpectNear(Vec3 a, Vec3 b, float tol = kTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

class PhysicsRaycast : public PhysicsFixture {};

// A hit belongs to the body's object when the collider has a body, else to the collider's.
struct OwnershipCase {
  bool withBody;
  int depth;  // levels between the body's object and the tagged collider
};
void PrintTo(const OwnershipCase& c, std::ostream* os) { *os << (c.withBody ? "body" : "no body") << ", depth " << c.depth; }

class PhysicsRaycastOwnership : public PhysicsFixture, public ::testing::WithParamInterface<OwnershipCase> {};

// Depth 1 skips the loop and puts the enemy right under root; depth 3 gives root, limb1, limb2,
// enemy. Apart from root, local positions are zero, so the box stays at z 10 in each case and just
// the ownership changes.
TEST_P(PhysicsRaycastOwnership, HitReportsTheBodysObjectOnlyWhenThereIsABody) {
  const OwnershipCase c = GetParam();
  GameObject* root = At("root", {0, 0, 10});
  GameObject* parent = root;
  for (int i = 1; i < c.depth; ++i) parent = At("limb" + std::to_string(i), {}, &parent->transform());
  GameObject* enemy = At("enemy", {}, &parent->transform());
  enemy->tag = "Enemy";
  BoxCollider* box = Box(enemy);
  // The body is added after its descendant's collider exists, so that collider has to find a body
  // that arrives later. Without a body rb is null, and the same comparison below then checks that
  // the hit reports none.
  Rigidbody* rb = c.withBody ? Body(root, false, false) : nullptr;

  RaycastHit hit;
  ASSERT_TRUE(CastZ({}, hit));
  EXPECT_EQ(hit.collider, box);
  EXPECT_TRUE(hit.collider->gameObject().CompareTag("Enemy"));
  EXPECT_EQ(hit.rigidbody, rb);
  EXPECT_EQ(hit.transform, c.withBody ? &root->transform() : &enemy->transform());
  // The collider's own answer must agree with the ray's, so code that starts from a collider and
  // code that starts from a hit reach the same object.
  EXPECT_EQ(&box->HitTransform(), hit.transform);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhysicsRaycastOwnership,
                         ::testing::Values(OwnershipCase{true, 1}, OwnershipCase{true, 3}, OwnershipCase{false, 1},
                                           OwnershipCase{false, 3}),
                         [](const auto& info) {
                           return std::string(info.param.withBody ? "Body" : "NoBody") + "Depth" +
                                  std::to_string(info.param.depth);
                         });

struct LayerCase {
  int layer;
  uint32_t mask;
  bool hits;
};
void PrintTo(const LayerCase& c, std::ostream* os) { *os << "layer " << c.layer << ", mask " << c.mask; }

class PhysicsRaycastLayers : public PhysicsFixture, public ::testing::WithParamInterface<LayerCase> {};

// The scene differs between cases in its layer alone, so a hit or miss comes from the mask.
TEST_P(PhysicsRaycastLayers, MaskSelectsTheCollidersLayer) {
  const LayerCase c = GetParam();
  GameObject* go = At("target", {0, 0, 10});
  go->SetLayer(c.layer);
  Box(go);
  RaycastHit hit;
  EXPECT_EQ(CastZ({}, hit, kInfinity, c.mask), c.hits);
}

// A layer is hit when its bit is set in the mask: layer 8 passes 1u << 8 and fails 1u << 9. Layer
// 31 uses the top bit, which a signed shift or a narrower mask would get wrong, and a mask of 0
// hits nothing.
INSTANTIATE_TEST_SUITE_P(Cases, PhysicsRaycastLayers,
                         ::testing::Values(LayerCase{0, kDefaultRaycastLayers, true},
                                           LayerCase{Layers::IgnoreRaycast, kDefaultRaycastLayers, false},
                                           LayerCase{Layers::IgnoreRaycast, kAllLayers, true},
                                           LayerCase{8, 1u << 8, true}, LayerCase{8, 1u << 9, false},
                                           LayerCase{31, 1u << 31, true}, LayerCase{31, ~(1u << 31), false},
                                           LayerCase{0, 0u, false}),
                         [](const auto& info) {
                           return "Layer" + std::to_string(info.param.layer) + "Mask" + std::to_string(info.param.mask);
                         });

// Three unit boxes stand in line at z 3, 6 and 10, with front faces at 2.5, 5.5 and 9.5. Each cast
// lifts at most one filter, so the nearest box that passes shows which filter was applied.
TEST_F(PhysicsRaycast, FilteredOrTriggerCollidersInFrontDoNotHideWhatIsBehind) {
  GameObject* ignored = At("ignored", {0, 0, 3});
  ignored->SetLayer(Layers::IgnoreRaycast);
  Box(ignored);
  BoxCollider* zone = Box(At("zone", {0, 0, 6}), Vec3::One(), true);
  BoxCollider* wall = Box(At("wall", {0, 0, 10}));

  RaycastHit hit;
  ASSERT_TRUE(CastZ({}, hit));
  EXPECT_EQ(hit.collider, wall);
  EXPECT_NEAR(hit.distance, 9.5f, kTol);

  // Triggers now count, but the box at z 3 is still left out by its layer, so the zone's face at
  // 5.5 is nearest.
  ASSERT_TRUE(CastZ({}, hit, kInfinity, kDefaultRaycastLayers, QueryTriggers::Collide));
  EXPECT_EQ(hit.collider, zone);
  EXPECT_NEAR(hit.distance, 5.5f, kTol);

  // With all layers allowed the box at z 3 comes first; triggers are ignored again, as that
  // argument is back at its default.
  ASSERT_TRUE(CastZ({}, hit, kInfinity, kAllLayers));
  EXPECT_EQ(hit.collider->gameObject().name, "ignored");
}

TEST_F(PhysicsRaycast, InfiniteRayReachesFarCollidersAndMissesInEmptyDirections) {
  Box(At("far", {0, 0, 500}));
  Box(At("near", {40, 0, 0}));
  RaycastHit hit;
  ASSERT_TRUE(CastZ({}, hit));
  // Wider than kTol because the distance is larger; 0.01 in 499.5 is a relative error of about
  // 2e-5.
  EXPECT_NEAR(hit.distance, 499.5f, 1e-2f);
  EXPECT_FALSE(Physics::Raycast({}, Vec3::Back(), hit));
  // A zero direction names no ray, so it has to be a miss and not a hit at the origin.
  EXPECT_FALSE(Physics::Raycast({}, Vec3::Zero(), hit));
}

TEST_F(PhysicsRaycast, RayStartingInsideAColliderIgnoresIt) {
  // Spans -1 to 1 on each axis, so the ray starts at its centre and would leave through its far
  // face.
  Box(At("around", {}), {2, 2, 2});
  BoxCollider* ahead = Box(At("ahead", {0, 0, 10}));
  RaycastHit hit;
  ASSERT_TRUE(CastZ({}, hit));
  EXPECT_EQ(hit.collider, ahead);
}

// Exact surfaces of every shape kind, with scale and rotation: the distance is hit just
// above it and missed just below it, and the point and normal are on the surface.
struct ShapeCase {
  // Selects the scene in Build and names the test case, so it must match one of the names there.
  const char* name;
  // Height at which the ray starts; x and z are 0, so the expected distance is also the z of the
  // hit point.
  float originY;
  float distance;
  Vec3 normal;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class PhysicsRaycastShapes : public PhysicsFixture, public ::testing::WithParamInterface<ShapeCase> {
 protected:
  // A name that matches no branch builds nothing, and the cast that must hit then fails the test.
  void Build(const std::string& name) {
    if (name == "box") {
      // Half depth 0.5 puts the front face at z 10.
      Box(At("s", {0, 0, 10.5f}));
    } else if (name == "rotatedBox") {
      GameObject* go = At("s", {0, 0, 10});
      go->transform().SetLocalEulerAngles({90, 0, 0});  // local y (2) now spans world z
      Box(go, {1, 2, 3});
    } else if (name == "scaledBox") {
      GameObject* go = At("s", {0, 0, 10});
      // Scale 4 along z makes the half depth 2, so the face is at 10 - 2 = 8.
      go->transform().SetLocalScale({1, 1, 4});
      Box(go);
    } else if (name == "childOfTurnedParent") {
      GameObject* parent = At("p", {0, 0, 10});
      // The half turn about y reverses local z, so the child at local z 2 lies nearer to the ray
      // than its parent, and its face is at 8 - 0.5 = 7.5.
      parent->transform().SetLocalEulerAngles({0, 180, 0});
      Box(At("s", {0, 0, 2}, &parent->transform()));  // world z 8
    } else if (name == "offsetCenter") {
      BoxCollider* b = Box(At("s", {0, 0, 10}));
      // The offset moves the shape and not the object: centre at z 8, face at 7.5.
      b->center = {0, 0, -2};
    } else if (name == "scaledSphere") {
      GameObject* go = At("s", {0, 0, 10});
      // The radius grows with the scale, from 0.5 to 1.5, which puts the surface at 10 - 1.5 =
      // 8.5.
      go->transform().SetLocalScale({3, 3, 3});
      go->AddComponent<SphereCollider>();
    } else if (name == "capsuleSide" || name == "capsuleCap") {
      // Both names use this scene and differ in the ray's height. At y 0.8 the ray is 0.3 above
      // the upper cap's centre, so with radius 0.5 it meets the cap 0.4 in front of it: distance
      // 9.6, normal (0, 0.3 / 0.5, -0.4 / 0.5) = (0, 0.6, -0.8).
      go_ = At("s", {0, 0, 10});
      go_->AddComponent<CapsuleCollider>();  // radius 0.5, height 2: caps centred at y = +-0.5
    } else if (name == "capsuleEndOn") {
      GameObject* go = At("s", {0, 0, 10});
      // Lays the capsule along z, so its half height of 1.5 faces the ray and the tip is at 8.5.
      go->transform().SetLocalEulerAngles({90, 0, 0});
      go->AddComponent<CapsuleCollider>()->height = 3;
    } else if (name == "mesh") {
      auto* m = At("s", {0, 0, 10})->AddComponent<MeshCollider>();
      // A flat square in the plane z 10, cut along the diagonal from (-1, -1) to (1, 1). The ray
      // at y 0.5 passes above that diagonal and so meets the second triangle.
      m->vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
      m->triangles = {0, 1, 2, 0, 2, 3};
    }
  }
  GameObject* go_ = nullptr;
};

TEST_P(PhysicsRaycastShapes, DistancePointAndNormalAreOnTheSurface) {
  const ShapeCase c = GetParam();
  Build(c.name);
  const Vec3 origin{0, c.originY, 0};
  RaycastHit hit;
  // The two casts bracket the surface: for "box" a ray of length 9.99 must miss and one of 10.01
  // must hit. This checks that maxDistance is honoured against the exact shape, scaled or turned.
  EXPECT_FALSE(CastZ(origin, hit, c.distance - 0.01f));
  ASSERT_TRUE(CastZ(origin, hit, c.distance + 0.01f));
  EXPECT_NEAR(hit.distance, c.distance, kTol);
  ExpectNear(hit.point, origin + Vec3::Forward() * c.distance);
  ExpectNear(hit.normal, c.normal);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhysicsRaycastShapes,
                         ::testing::Values(ShapeCase{"box", 0, 10, Vec3::Back()},
                                           ShapeCase{"rotatedBox", 0, 9, Vec3::Back()},
                                           ShapeCase{"scaledBox", 0, 8, Vec3::Back()},
                                           ShapeCase{"childOfTurnedParent", 0, 7.5f, Vec3::Back()},
                                           ShapeCase{"offsetCenter", 0, 7.5f, Vec3::Back()},
                                           ShapeCase{"scaledSphere", 0, 8.5f, Vec3::Back()},
                                           ShapeCase{"capsuleSide", 0, 9.5f, Vec3::Back()},
                                           ShapeCase{"capsuleCap", 0.8f, 9.6f, {0, 0.6f, -0.8f}},
                                           ShapeCase{"capsuleEndOn", 0, 8.5f, Vec3::Back()},
                                           ShapeCase{"mesh", 0.5f, 10, Vec3::Back()}),
                         [](const auto& info) { return std::string(info.param.name); });

// Size and position change after the collider was added, and no frame runs before the cast. The
// query must pick both up itself: 10 - 6 / 2 = 7, where the old size would give 9.5.
TEST_F(PhysicsRaycast, FieldsSetAfterAddComponentAreUsedByTheNextQuery) {
  GameObject* go = t.Object("late");
  auto* b = go->AddComponent<BoxCollider>();
  b->size = {1, 1, 6};
  go->transform().SetPosition({0, 0, 10});
  RaycastHit hit;
  ASSERT_TRUE(CastZ({}, hit));
  EXPECT_NEAR(hit.distance, 7, kTol);
}

TEST_F(PhysicsRaycast, OverlapSphereFindsShapesTouchingItOnce) {
  BoxCollider* box = Box(At("box", {1.4f, 0, 0}));             // face at 0.9
  Box(At("boxFar", {2.1f, 0, 0}));                              // face at 1.6
  auto* sphere = At("sphere", {0, 0, 1.4f})->AddComponent<SphereCollider>();  // surface at 0.9
  auto* capsule = At("capsule", {-1.45f, 0, 0})->AddComponent<CapsuleCollider>();  // side at 0.95
  BoxCollider* zone = Box(At("zone", {0, -1.4f, 0}), Vec3::One(), true);
  GameObject* ignored = At("ignored", {0, 1.4f, 0});
  ignored->SetLayer(5);
  Box(ignored);
  GameObject* car = At("car", {0, 0, -3});
  // One body carries two colliders, but the overlap is judged for each collider: the bumper's face
  // is 0.9 away, while the tail's nearest face is at z -4.1.
  Body(car, true);
  BoxCollider* bumper = Box(At("bumper", {0, 0, 1.6f}, &car->transform()));  // face at -0.9
  Box(At("tail", {0, 0, -1.6f}, &car->transform()));

  // Sorts by address, since the order of the results is not part of the check. Duplicates stay in,
  // so a collider reported twice makes the comparison fail.
  auto sorted = [](std::vector<Collider*> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  std::vector<Collider*> found;
  Physics::OverlapSphere({}, 1, found, ~(1u << 5));
  EXPECT_EQ(sorted(found), sorted({box, sphere, capsule, bumper}));

  // Cleared so that the count below covers this query alone.
  found.clear();
  Physics::OverlapSphere({}, 1, found, kAllLayers, QueryTriggers::Collide);
  // The four from before, plus the box on layer 5 and the trigger zone; boxFar and tail stay out
  // of reach.
  EXPECT_EQ(found.size(), 6u);
  EXPECT_NE(std::find(found.begin(), found.end(), zone), found.end());
}

TEST_F(PhysicsRaycast, SceneFilesNameThePhysicsComponentsAndTheirFields) {
  // Done before loading, because the scene text refers to the components by type name.
  RegisterPhysicsTypes(t.world());
  t.LoadJson(R"({"objects": [
    {"name": "van", "position": [0, 0, 20],
     "components": [{"type": "Rigidbody", "mass": 900, "isKinematic": true, "useGravity": false}],
     "children": [
       {"name": "body", "components": [{"type": "BoxCollider", "size": [2, 2, 4], "center": [0, 0, -1]}]},
       {"name": "sensor", "layer": 8,
        "components": [{"type": "SphereCollider", "radius": 3, "isTrigger": true}]}]},
    {"name": "pole", "position": [0, 0, 40], "components": [{"type": "CapsuleCollider", "radius": 0.2, "height": 6}]},
    {"name": "ramp", "position": [0, 0, 50],
     "components": [{"type": "MeshCollider", "vertices": [[-1, -1, 0], [1, -1, 0], [0, 1, 0]], "triangles": [0, 1, 2]}]}
  ]})");
  auto* van = t.world().Find("van")->GetComponent<Rigidbody>();
  ASSERT_NE(van, nullptr);
  EXPECT_EQ(van->mass, 900);
  EXPECT_TRUE(van->isKinematic);
  RaycastHit hit;
  ASSERT_TRUE(CastZ({}, hit));
  // The sensor's surface is also at z 17, but it is a trigger and the default query passes over
  // it.
  EXPECT_EQ(hit.collider->gameObject().name, "body");
  EXPECT_NEAR(hit.distance, 17, kTol);  // centre 19, half depth 2
  EXPECT_EQ(hit.rigidbody, van);
  // The mask leaves layer 8 alone, and the sensor is a trigger, so the query needs both arguments
  // to find it: centre 20, radius 3.
  ASSERT_TRUE(CastZ({}, hit, kInfinity, 1u << 8, QueryTriggers::Collide));
  EXPECT_EQ(hit.collider->gameObject().name, "sensor");
  EXPECT_NEAR(hit.distance, 17, kTol);
  // Starts behind the van, so the pole is next: 40 - 0.2 - 30 = 9.8.
  ASSERT_TRUE(CastZ({0, 0, 30}, hit));
  EXPECT_EQ(hit.collider->gameObject().name, "pole");
  EXPECT_NEAR(hit.distance, 9.8f, kTol);
  ASSERT_TRUE(CastZ({0, 0, 45}, hit));
  EXPECT_EQ(hit.collider->gameObject().name, "ramp");
}

TEST(PhysicsSystemSetup, CollidersEnabledBeforeTheSystemJoinItAndLeaveWhenItGoes) {
  // Uses a bare world, because the fixture would create the physics system before the first
  // object.
  TestWorld t;
  GameObject* root = t.Object("root");
  root->transform().SetPosition({0, 0, 10});
  root->AddComponent<Rigidbody>()->useGravity = false;
  GameObject* child = t.Object("child");
  child->transform().SetParent(&root->transform(), false);
  auto* box = child->AddComponent<BoxCollider>();
  RaycastHit hit;
  // Without a system a query is a plain miss, even though a collider stands in the ray's path.
  EXPECT_FALSE(Physics::Raycast({}, Vec3::Forward(), hit));
  {
    // Has to take in the body and collider that already exist, including the link from the child's
    // collider to the body on root.
    PhysicsSystem physics(t.world());
    ASSERT_TRUE(Physics::Raycast({}, Vec3::Forward(), hit));
    EXPECT_EQ(hit.collider, box);
    EXPECT_EQ(hit.transform, &root->transform());
  }
  // The collider outlives the system, so its link into the system must be cleared and not left
  // dangling.
  EXPECT_EQ(box->backend, nullptr);
  EXPECT_EQ(PhysicsSystem::Current(), nullptr);
  t.Frames(1);  // components outlive the system without touching it
}

}  // namespace
