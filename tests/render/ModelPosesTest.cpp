// The game's mapping from its state to clips, on the shipped templates: each state a person or
// vehicle can be in picks a clip its own model file carries, people hold the weapon their kind
// carries, a person in a vehicle is not drawn, and a wrecked car shows its wreck.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "presentation/ModelPoses.h"
#include "runtime/render/GltfModel.h"
#include "tests/combat/EnemyFixture.h"

namespace {

using enemy_test::EnemyWorld;

// Spawns shipped templates in the enemy test world, puts them in a state through their Animator
// parameters or by damage, and compares the pose that GameModelPoses gives with the expected
// clips, weapon and flags. PoseOf asks for that pose, and ModelOf loads the file the object draws,
// so that clip and joint names can be looked up in the real model. Each file is loaded once per
// test and kept in a map. No frame runs between setting a state and reading its pose, so the
// object's own behaviour cannot change it in between.
class ModelPosesTest : public EnemyWorld {
 protected:
  /// The pose the mapping gives the first model renderer below the object.
  ModelPose PoseOf(GameObject* go) {
    // An EXPECT because ASSERT cannot be used in a function that returns a value; without a
    // renderer the default pose is returned.
    const ModelRenderer* r = go->GetComponentInChildren<ModelRenderer>();
    EXPECT_NE(r, nullptr);
    ModelPose pose;
    if (r != nullptr) poses.Pose(*r, pose);
    return pose;
  }
  /// The clips of the file the object's model renderer draws.
  const ModelData& ModelOf(GameObject* go) {
    const std::string file = go->GetComponentInChildren<ModelRenderer>()->model;
    // try_emplace adds an empty model only for a file not seen before, so the load runs once, even
    // if it fails. References handed out stay valid as more files are added, since std::map does
    // not move its elements.
    auto [it, fresh] = loaded.try_emplace(file);
    std::string error;
    if (fresh) {
      EXPECT_TRUE(LoadGltfModel((enemy_test::kSourceAssets / file).string(), it->second, error)) << error;
    }
    return it->second;
  }

  GameModelPoses poses;
  std::map<std::string, ModelData> loaded;
};

TEST_F(ModelPosesTest, EachStateOfAPersonPicksAClipItsModelCarries) {
  // The two flags default to false, so a case names them only where it expects otherwise.
  struct Case {
    const char* state;
    std::function<void(Animator&)> set;
    std::string_view base;
    bool byDistance = false;
    bool hidden = false;
  };
  const std::vector<Case> cases = {
      {"standing", [](Animator&) {}, ModelClips::kIdle},
      {"walking", [](Animator& a) { a.SetFloat("Forward", 0.3f); }, ModelClips::kWalk, true},
      {"running", [](Animator& a) { a.SetFloat("Forward", 1.0f); }, ModelClips::kRun, true},
      {"climbing", [](Animator& a) { a.SetBool("Climbing", true); }, ModelClips::kClimb},
      {"on the rope", [](Animator& a) { a.SetBool("IsSwinging", true); }, ModelClips::kHang},
      {"knocked down", [](Animator& a) { a.SetBool("Ragdoll", true); }, ModelClips::kDeath},
      {"dead", [](Animator& a) { a.SetTrigger("Die"); }, ModelClips::kDeath},
      {"in a vehicle", [](Animator& a) { a.SetBool("InVehicle", true); }, ModelClips::kDrive, false, true},
  };
  // Seven kinds in eight states make 56 people, each spawned anew so that no parameter carries
  // over from the case before.
  for (const char* kind : {"pedestrian", "police", "swat", "mafia", "mission_police", "mission_swat", "mission_mafia"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind) + ", " + c.state);
      GameObject* person = Spawn(kind, {0, 0, 0});
      Animator& a = *person->GetComponent<Animator>();
      // Fresh parameters: the spawned character's own behaviour may have set some already.
      a.SetFloat("Forward", 0);
      // Must come after the reset, or walking and running would be set back to 0 and read as
      // standing.
      c.set(a);
      const ModelPose pose = PoseOf(person);
      EXPECT_EQ(pose.layers[0].clip, c.base);
      EXPECT_EQ(pose.layers[0].byDistance, c.byDistance);
      EXPECT_EQ(pose.hidden, c.hidden);
      // Holds for both "knocked down" and "dead", which share the death clip.
      if (c.base == ModelClips::kDeath) {
        EXPECT_FALSE(pose.layers[0].loop) << "death must end lying, not start over";
      }
      const ModelData& m = ModelOf(person);
      for (const ClipPlay& l : pose.layers) {
        // An empty name means the layer plays nothing. The layers above the base are checked too,
        // as a clip missing from the file gives a negative index.
        if (!l.clip.empty()) {
          EXPECT_GE(m.Clip(l.clip), 0) << "the model has no clip " << l.clip;
        }
      }
      t.world().Destroy(person);
      t.Frames(1);
    }
}

TEST_F(ModelPosesTest, EachKindHoldsItsWeaponAndEveryShotOrBlowReplaysItsClip) {
  // Empty texts mean no weapon in hand and no clip on the shot layer, as for the pedestrian.
  struct Case {
    const char* kind;
    std::string_view held;
    std::string_view shot;
  };
  for (const Case& c : {Case{"pedestrian", "", ""}, Case{"police", "models/pistol.glb", ModelClips::kShootPistol},
                        Case{"mafia", "models/pistol.glb", ModelClips::kShootPistol},
                        Case{"swat", "models/rifle.glb", ModelClips::kShootRifle}}) {
    SCOPED_TRACE(c.kind);
    GameObject* person = Spawn(c.kind, {0, 0, 0});
    Animator& a = *person->GetComponent<Animator>();
    // Read before the triggers, to give the serials that the later pose is compared with.
    const ModelPose before = PoseOf(person);
    EXPECT_EQ(before.held, c.held);
    EXPECT_EQ(before.layers[1].clip, c.shot);
    // The swat gets this trigger too, though its shot clip is the rifle's: the weapon held decides
    // the clip, not the trigger's name.
    a.SetTrigger("PistolShoot");
    a.SetTrigger("Melee");
    a.SetTrigger("Hit");
    const ModelPose after = PoseOf(person);
    if (!c.shot.empty()) {
      EXPECT_NE(after.layers[1].serial, before.layers[1].serial) << "a shot does not replay the shot clip";
    }
    // Checked for each kind, the unarmed pedestrian included, since anyone can strike or be hit.
    // Only a change of serial is required, not a certain step.
    for (int layer : {2, 3}) {
      EXPECT_TRUE(after.layers[layer].once);
      EXPECT_NE(after.layers[layer].serial, before.layers[layer].serial) << "layer " << layer << " does not replay";
    }
    const ModelData& m = ModelOf(person);
    // The joint matters only when something is held, so the pedestrian is left out.
    if (!c.held.empty()) {
      EXPECT_GE(m.Joint(after.heldJoint), 0) << "no joint to hold the weapon at";
    }
    t.world().Destroy(person);
    t.Frames(1);
  }
}

TEST_F(ModelPosesTest, EmergencyVehiclesFlashAndAWreckShowsItsWreck) {
  struct Case {
    const char* vehicle;
    bool lights;
  };
  for (const Case& c : {Case{"police_car", true}, Case{"ambulance", true}, Case{"traffic_car", false}}) {
    SCOPED_TRACE(c.vehicle);
    GameObject* car = SpawnTraffic(c.vehicle, {40, 0, 0});
    // The empty view stands for a lamp layer that plays nothing, which is what the plain traffic
    // car must give.
    EXPECT_EQ(PoseOf(car).layers[0].clip, c.lights ? ModelClips::kLights : std::string_view{});
    // Looked up while the car is still whole: each vehicle's file must carry the wreck clip before
    // it is needed.
    EXPECT_GE(ModelOf(car).Clip(ModelClips::kWreck), 0);
    EnemyOf(car).TakeDamage(100000);
    // Taken straight after the damage, so the wreck must show at once and not a frame later.
    const ModelPose wreck = PoseOf(car);
    EXPECT_EQ(wreck.layers[1].clip, ModelClips::kWreck);
    EXPECT_EQ(wreck.layers[1].phase, 1);
    EXPECT_TRUE(wreck.layers[0].clip.empty()) << "a wreck's lamps still flash";
    // Compares asset pointers, so the override must be the very material the lookup returns.
    EXPECT_EQ(car->GetComponentInChildren<ModelRenderer>()->materialOverride, FindAsset<Material>("debris")) << "the wreck is not blackened";
  }
}

}  // namespace
