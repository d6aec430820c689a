// Copies of the shipped templates made where destroyed copies of other templates were: the
// world hands a new copy the destroyed ones' storage (objects, components and the buffers of
// their text and list fields), and every field a template sets must read as the template file
// says, with nothing left over from the earlier copy (longer texts, more list elements,
// colours of a slot that the new slot does not have).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "combat/AICharacterControl.h"
#include "platform/audio/AudioClip.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelRenderer.h"
#include "platform/traffic/Vehicle.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

using nlohmann::json;

std::string AssetName(const Asset* a) { return a ? a->name : "null"; }

template <class T>
std::string Names(const std::vector<T*>& assets) {
  std::string s;
  for (const T* a : assets) s += AssetName(a) + ";";
  return s;
}

std::string Colors(const std::vector<Color>& colors) {
  std::string s;
  for (const Color& c : colors) s += std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ";";
  return s;
}

/// The text and list fields of one component as the copy has them, in the template file's terms.
std::string Describe(Component& c) {
  std::string s = c.GetTypeInfo().name;
  if (auto* m = dynamic_cast<ModelRenderer*>(&c)) {
    s += " model=" + m->model + " lod=" + m->lodModel + " variants=";
    for (const std::string& v : m->variants) s += v + ";";
    s += " shapes=";
    for (const Vec3& v : m->shapes) s += std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + ";";
    s += " slots=";
    for (const ModelSlot& slot : m->slots) s += "{" + slot.slot + " " + AssetName(slot.material) + " " + Colors(slot.colors) + "}";
  } else if (auto* r = dynamic_cast<MeshRenderer*>(&c)) {
    s += " materials=" + Names(r->materials);
  } else if (auto* ai = dynamic_cast<AICharacterControl*>(&c)) {
    s += " deathSounds=" + Names(ai->deathSoundClips);
  } else if (auto* v = dynamic_cast<VehicleDriveControl*>(&c)) {
    s += " wheels=";
    for (const VehicleWheel& w : v->wheels) s += (w.wheelCollider ? w.wheelCollider->gameObject().name : "null") + ";";
  }
  return s;
}

/// The same, from the template file: fields it leaves out read as the type's defaults.
std::string Describe(const json& c) {
  const std::string type = c.at("type");
  std::string s = type;
  const auto text = [&](const char* key) { return c.contains(key) ? c[key].get<std::string>() : ""; };
  const auto list = [&](const char* key) { return c.contains(key) ? c[key] : json::array(); };
  const auto names = [&](const json& v) {
    std::string n;
    for (const json& e : v) n += (e.is_null() ? "null" : e.get<std::string>()) + ";";
    return n;
  };
  const auto colors = [](const json& v) {
    std::string n;
    for (const json& e : v)
      n += std::to_string(e[0].get<float>()) + "," + std::to_string(e[1].get<float>()) + "," +
           std::to_string(e[2].get<float>()) + ";";
    return n;
  };
  if (type == "ModelRenderer") {
    s += " model=" + text("model") + " lod=" + text("lodModel") + " variants=" + names(list("variants"));
    s += " shapes=" + colors(list("shapes"));
    s += " slots=";
    for (const json& slot : list("slots"))
      s += "{" + slot.value("slot", std::string()) + " " +
           (slot.contains("material") ? slot["material"].get<std::string>() : "null") + " " +
           colors(slot.contains("colors") ? slot["colors"] : json::array()) + "}";
  } else if (type == "MeshRenderer") {
    s += " materials=" + names(list("materials"));
  } else if (type == "AICharacterControl") {
    s += " deathSounds=" + names(list("deathSoundClips"));
  } else if (type == "VehicleDriveControl") {
    s += " wheels=";
    for (const json& w : list("wheels")) {
      const std::string path = w.at("wheelCollider");
      s += path.substr(path.rfind('/') + 1) + ";";
    }
  }
  return s;
}

bool Described(std::string_view type) {
  return type == "ModelRenderer" || type == "MeshRenderer" || type == "AICharacterControl" ||
         type == "VehicleDriveControl";
}

/// Object by object (each one's components, then its children), as the copy is built.
void Collect(GameObject& go, std::vector<std::string>& out) {
  for (Component* c : go.Components())
    if (Described(c->GetTypeInfo().name)) out.push_back(go.name + ": " + Describe(*c));
  for (Transform* child : go.transform().Children()) Collect(child->gameObject(), out);
}

void Collect(const json& def, std::vector<std::string>& out) {
  for (const json& c : def.value("components", json::array()))
    if (Described(c.at("type").get<std::string>())) out.push_back(def.value("name", std::string()) + ": " + Describe(c));
  for (const json& child : def.value("children", json::array())) Collect(child, out);
}

struct Reuse {
  const char* before;  // copies made and destroyed first
  const char* after;   // then copied where they were
};

class TemplateCopyShippedSceneTest : public ShippedSceneFixture, public ::testing::WithParamInterface<Reuse> {};

TEST_P(TemplateCopyShippedSceneTest, ACopyWhereAnotherTemplatesCopyWasReadsAsItsFileSays) {
  const Reuse& r = GetParam();
  Open(kGame);
  World& w = t.world();
  const Template& before = w.GetTemplate(std::string("templates/") + r.before);
  const Template& after = w.GetTemplate(std::string("templates/") + r.after);
  std::ifstream file(std::filesystem::path(GAME_SOURCE_DIR) / "assets/templates" / r.after);
  std::vector<std::string> expected;
  Collect(json::parse(file), expected);
  ASSERT_FALSE(expected.empty());

  constexpr int kCopies = 3;
  const Vec3 away{0, -500, 0};  // far below the streets, out of everyone's way
  std::vector<Ref<GameObject>> old;
  for (int i = 0; i < kCopies; ++i) old.emplace_back(w.Instantiate(before, away, Quat::Identity()));
  t.Frames(1);
  for (const Ref<GameObject>& g : old) w.Destroy(g.Get());
  t.Frames(1);

  for (int i = 0; i < kCopies; ++i) {
    GameObject* copy = w.Instantiate(after, away, Quat::Identity());
    std::vector<std::string> got;
    Collect(*copy, got);
    EXPECT_EQ(got, expected) << r.after << " copy " << i << " after " << r.before;
  }
}

// Each pair shares component types whose fields the second sets shorter, fewer or not at all.
INSTANTIATE_TEST_SUITE_P(
    ShippedTemplates, TemplateCopyShippedSceneTest,
    ::testing::Values(Reuse{"traffic_car.json", "police_car.json"}, Reuse{"police_car.json", "traffic_car.json"},
                      Reuse{"traffic_car.json", "ambulance.json"}, Reuse{"pedestrian.json", "police.json"},
                      Reuse{"police.json", "pedestrian.json"}, Reuse{"mafia.json", "swat.json"},
                      Reuse{"coin_pickup.json", "cash_pickup.json"}),
    [](const ::testing::TestParamInfo<Reuse>& info) {
      std::string name = std::string(info.param.before) + "_then_" + info.param.after;
      for (char& ch : name)
        if (ch == '.') ch = '_';
      return name;
    });

}  // namespace
