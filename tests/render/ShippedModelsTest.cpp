// The shipped model files against the templates and scenes that name them: every file loads,
// every slot a template recolours is in its files, people carry the joints and every clip the
// game plays, vehicles carry theirs, and each model's size fits the collider its object has.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/traffic/Vehicle.h"
#include "presentation/ModelPoses.h"
#include "runtime/render/GltfModel.h"

namespace {

const std::filesystem::path kAssets = std::filesystem::path(GAME_SOURCE_DIR) / "assets";

/// A model renderer as a data file names it, with what the file says about its object.
struct Named {
  std::string where;
  nlohmann::json renderer;
  bool person = false;       // below an object with an Animator
  bool vehicleBody = false;  // on a vehicle's shell
  bool wheel = false;        // below a wheel collider
  nlohmann::json collider;   // the object's own collider (capsule or box)
};

const nlohmann::json* ComponentOf(const nlohmann::json& object, const std::string& type) {
  if (!object.contains("components")) return nullptr;
  for (const auto& c : object["components"])
    if (c.value("type", "") == type) return &c;
  return nullptr;
}

void Walk(const nlohmann::json& object, const std::string& where, const nlohmann::json* root, bool underWheel, std::vector<Named>& out) {
  const bool wheel = underWheel || ComponentOf(object, "WheelCollider") != nullptr;
  if (const nlohmann::json* r = ComponentOf(object, "ModelRenderer")) {
    Named n;
    n.where = where + "/" + object.value("name", "?");
    n.renderer = *r;
    n.person = ComponentOf(*root, "Animator") != nullptr;
    n.wheel = wheel;
    n.vehicleBody = !wheel && ComponentOf(*root, "VehicleDriveControl") != nullptr;
    if (const nlohmann::json* c = ComponentOf(*root, "CapsuleCollider")) n.collider = *c;
    if (const nlohmann::json* c = ComponentOf(*root, "BoxCollider")) n.collider = *c;
    out.push_back(n);
  }
  if (object.contains("children"))
    for (const auto& child : object["children"]) Walk(child, where + "/" + object.value("name", "?"), root, wheel, out);
}

std::vector<Named> NamedModels() {
  std::vector<Named> out;
  for (const auto& entry : std::filesystem::directory_iterator(kAssets / "templates")) {
    std::ifstream in(entry.path());
    const nlohmann::json t = nlohmann::json::parse(in);
    Walk(t, entry.path().filename().string(), &t, false, out);
  }
  for (const char* scene : {"scenes/Game.json", "scenes/Menu.json"}) {
    std::ifstream in(kAssets / scene);
    const nlohmann::json s = nlohmann::json::parse(in);
    for (const auto& o : s["objects"]) Walk(o, scene, &o, false, out);
  }
  return out;
}

ModelData Load(const std::string& file) {
  ModelData m;
  std::string error;
  EXPECT_TRUE(LoadGltfModel((kAssets / file).string(), m, error)) << file << ": " << error;
  return m;
}

std::vector<std::string> FilesOf(const nlohmann::json& r, bool withLod) {
  std::vector<std::string> files{r.value("model", "")};
  for (const auto& v : r.value("variants", nlohmann::json::array())) files.push_back(v.get<std::string>());
  if (withLod && r.contains("lodModel")) files.push_back(r["lodModel"].get<std::string>());
  return files;
}

TEST(ShippedModelsTest, EveryNamedModelLoadsWithTheSlotsJointsAndClipsItsObjectNeeds) {
  const std::vector<Named> named = NamedModels();
  int people = 0, bodies = 0, wheels = 0;
  for (const Named& n : named) {
    SCOPED_TRACE(n.where);
    std::set<std::string> slots;
    for (const std::string& file : FilesOf(n.renderer, true)) {
      SCOPED_TRACE(file);
      const ModelData m = Load(file);
      for (const ModelSlotInfo& s : m.slots) slots.insert(s.name);
      const Vec3 size = m.boundsMax - m.boundsMin;
      if (n.person) {
        EXPECT_GE(m.joints.size(), 15u);
        EXPECT_GE(m.Joint(ModelClips::kHandJoint), 0) << "no joint to hold a weapon";
        for (std::string_view clip : ModelClips::kPerson) EXPECT_GE(m.Clip(clip), 0) << "no clip " << clip;
        for (std::string_view cycle : {ModelClips::kWalk, ModelClips::kRun}) {
          const int c = m.Clip(cycle);
          EXPECT_TRUE(c >= 0 && m.clips[static_cast<size_t>(c)].stride > 0.5f) << cycle << " has no stride";
        }
        // As tall as the capsule that stands for the body, within a tenth.
        const float height = n.collider.value("height", 1.8f);
        EXPECT_NEAR(size.y, height, 0.1f * height);
        EXPECT_LT(m.boundsMin.y, 0.05f) << "the feet float";
      }
      if (n.vehicleBody) {
        EXPECT_GE(m.Clip(ModelClips::kWreck), 0);
        const auto box = n.collider.value("size", std::vector<float>{1.8f, 1.4f, 4.2f});
        EXPECT_NEAR(size.z, box.at(2), 0.15f * box.at(2)) << "length against the collider";
        EXPECT_LE(size.x, box.at(0) + 0.1f) << "wider than the collider";
      }
      if (n.wheel) {
        EXPECT_NEAR(m.boundsMax.y, WheelCollider{}.radius, 0.02f) << "the tyre's radius is not the wheel's";
        EXPECT_NEAR(m.boundsMin.y, -WheelCollider{}.radius, 0.02f);
      }
    }
    for (const auto& s : n.renderer.value("slots", nlohmann::json::array()))
      EXPECT_TRUE(slots.count(s.value("slot", ""))) << "slot '" << s.value("slot", "") << "' is in none of the files";
    people += n.person;
    bodies += n.vehicleBody;
    wheels += n.wheel;
  }
  EXPECT_GE(people, 8) << "player, pedestrian, police, swat, mafia and the three mission kinds";
  EXPECT_GE(bodies, 4);
  EXPECT_GE(wheels, 16);
}

// Police cars and ambulances flash their lamps: two lamp joints that the lights clip scales in turn.
TEST(ShippedModelsTest, EmergencyVehiclesFlashTwoLampsInTurn) {
  for (const char* file : {"models/car_police.glb", "models/car_ambulance.glb"}) {
    SCOPED_TRACE(file);
    const ModelData m = Load(file);
    const int clip = m.Clip(ModelClips::kLights);
    ASSERT_GE(clip, 0);
    const ModelClip& c = m.clips[static_cast<size_t>(clip)];
    int lamps = 0;
    for (const ModelClip::Track& t : c.tracks) {
      ASSERT_TRUE(t.hasScale);
      const float first = t.scale.front().x, middle = t.scale[t.scale.size() * 3 / 4].x;
      EXPECT_GT(std::abs(first - middle), 0.3f) << m.joints[static_cast<size_t>(t.joint)].name << " does not change";
      ++lamps;
    }
    EXPECT_EQ(lamps, 2);
  }
}

}  // namespace
