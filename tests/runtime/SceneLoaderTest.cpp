// Scene and template files: fields, references, templates, and all-or-nothing load errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/runtime/Probes.h"
#include "tests/support/TestWorld.h"

namespace {

// Loads scene text and template files into a TestWorld and checks the objects that result, the
// exact error lines, and what is left after a failure. SetUp registers Probe and Linker so that
// files can name them, and makes a folder per test the assets folder, so a template saved with
// Write can be fetched by its bare name. The Journal is shared by the tests, so it is emptied
// before each one and then shows which hooks a load or spawn ran. Failure tests compare live
// counts before and after, because a load must either finish or leave nothing behind.
class SceneLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Journal().clear();
    t.world().RegisterComponent<Probe>();
    t.world().RegisterComponent<Linker>();
    // The test name keeps the folders of different tests apart. A parameterised test's name
    // contains a slash, as in FailsWholeNamingFileObjectAndField/3, so the path can be two levels
    // deep and needs create_directories.
    dir = std::filesystem::temp_directory_path() /
          ("scene-loader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    t.world().SetAssetsFolder(dir.string());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next call reads the file.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

  TestWorld t;
  std::filesystem::path dir;
};

TEST_F(SceneLoaderTest, ReadsFieldsPlacementAndReferences) {
  // Hero refers to Base and Base/Flag, which come later in the list, so references can be resolved
  // only once the file's objects exist. A slash in a reference steps from a parent to its child.
  t.LoadJson(R"({"objects": [
    {"name": "Hero", "tag": "Player", "layer": 8, "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [{"type": "Probe", "label": "hero", "counter": 7, "speed": 2.5, "flag": true,
                     "numbers": [1, 2, 3], "target": "Base/Flag", "place": "Base"}]},
    {"name": "Base", "children": [{"name": "Flag"}]},
    {"name": "Wiring", "components": [{"type": "Linker", "probe": "Hero", "things": ["Hero", null, "Base"]}]}
  ]})");
  GameObject* hero = t.world().Find("Hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->tag, "Player");
  EXPECT_EQ(hero->GetLayer(), 8);
  EXPECT_EQ(hero->transform().GetPosition(), Vec3(1, 2, 3));
  // A yaw of 90 turns forward from +z to +x, hence x near 1 and z near 0. The tolerance absorbs
  // rounding in the rotation.
  Vec3 fwd = hero->transform().Forward();
  EXPECT_NEAR(fwd.x, 1, 1e-5);
  EXPECT_NEAR(fwd.z, 0, 1e-5);
  auto* p = hero->GetComponent<Probe>();
  EXPECT_EQ(p->label, "hero");
  EXPECT_EQ(p->counter, 7);
  EXPECT_FLOAT_EQ(p->speed, 2.5f);
  EXPECT_TRUE(p->flag);
  EXPECT_EQ(p->numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(p->target.Get(), t.world().Find("Base/Flag"));
  // The same kind of name fills differently typed fields: target takes the object itself, place
  // takes that object's transform, and Linker's probe takes the Probe component on it.
  EXPECT_EQ(p->place.Get(), &t.world().Find("Base")->transform());
  auto* l = t.world().Find("Wiring")->GetComponent<Linker>();
  EXPECT_EQ(l->probe.Get(), p);
  ASSERT_EQ(l->things.size(), 3u);
  // A null in a list keeps its slot as an empty reference. Dropping it would shift Base from index
  // 2 to index 1.
  EXPECT_FALSE(l->things[1]);
  EXPECT_EQ(l->things[2].Get(), t.world().Find("Base"));
}

// One failing scene and the error it must give. The members are bare pointers, so they have to
// point at string literals or other text that outlives the test run.
struct BadScene {
  const char* what;
  const char* json;
  const char* message;  // the whole error line
};

// SceneLoaderTest already derives from Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second Test base.
class SceneLoadErrorTest : public SceneLoaderTest, public ::testing::WithParamInterface<BadScene> {};

TEST_P(SceneLoadErrorTest, FailsWholeNamingFileObjectAndField) {
  const BadScene& c = GetParam();
  // A good scene is loaded first, so the counts show that a failed load removes its own objects
  // and leaves earlier ones alone.
  t.LoadJson(R"({"objects": [{"name": "Existing"}]})", "before.json");
  size_t before = t.world().LiveObjectCount();
  size_t components = t.world().LiveComponentCount();
  try {
    t.LoadJson(c.json, "city.json");
    // FAIL returns from the test at once, so the checks after the catch run only when the load has
    // thrown.
    FAIL() << c.what << ": no error";
  } catch (const SceneLoadError& e) {
    EXPECT_EQ(std::string(e.what()), c.message) << c.what;
  }
  // In the unknown component case object A is valid and only B is wrong, yet neither may stay: the
  // count must still be 1, for Existing.
  EXPECT_EQ(t.world().LiveObjectCount(), before) << c.what << ": half-loaded objects stayed";
  EXPECT_EQ(t.world().LiveComponentCount(), components);
  // Awake has to wait until the whole file has been accepted, since a hook that has run cannot be
  // taken back when a later object fails.
  EXPECT_TRUE(Journal().empty()) << c.what << ": hooks ran for a failed load";
}

// An expected line runs from the outside in: file, object path, component, field, reason. A nested
// object is named by its path, as in 'P/C', and a list element by its zero-based index, so 2.5 in
// [1, 2.5] is reported at numbers[1]. An unknown component type has no component to name, so its
// place in the list, components[0], stands as a field of the object. Layer 32 is the first value
// above the allowed range of 0 to 31.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneLoadErrorTest,
    ::testing::Values(
        BadScene{"unknown component", R"({"objects": [{"name": "A"}, {"name": "B", "components": [{"type": "Nope"}]}]})",
                 "city.json: object 'B': field 'components[0]': unknown component type 'Nope'"},
        BadScene{"unknown field",
                 R"({"objects": [{"name": "A", "components": [{"type": "Probe", "labell": "x"}]}]})",
                 "city.json: object 'A': component 'Probe': field 'labell': unknown field"},
        BadScene{"wrong type",
                 R"({"objects": [{"name": "A", "components": [{"type": "Probe", "counter": "seven"}]}]})",
                 "city.json: object 'A': component 'Probe': field 'counter': expected an integer, found a string"},
        BadScene{"wrong element type",
                 R"({"objects": [{"name": "P", "children": [{"name": "C", "components": [{"type": "Probe", "numbers": [1, 2.5]}]}]}]})",
                 "city.json: object 'P/C': component 'Probe': field 'numbers[1]': expected an integer, found a number"},
        BadScene{"unresolved reference",
                 R"({"objects": [{"name": "A", "components": [{"type": "Probe", "target": "Ghost"}]}]})",
                 "city.json: object 'A': component 'Probe': field 'target': no object named 'Ghost'"},
        BadScene{"unresolved reference in a list, below a parent",
                 R"({"objects": [{"name": "P", "children": [{"name": "C", "components": [{"type": "Linker", "things": ["P", "Ghost"]}]}]}]})",
                 "city.json: object 'P/C': component 'Linker': field 'things[1]': no object named 'Ghost'"},
        BadScene{"reference to an object without the component",
                 R"({"objects": [{"name": "A"}, {"name": "L", "components": [{"type": "Linker", "probe": "A"}]}]})",
                 "city.json: object 'L': component 'Linker': field 'probe': object 'A' has no Probe component"},
        BadScene{"layer out of range", R"({"objects": [{"name": "A", "layer": 32}]})",
                 "city.json: object 'A': field 'layer': a layer is from 0 to 31"},
        BadScene{"unknown object key", R"({"objects": [{"name": "A", "colour": 1}]})",
                 "city.json: object 'A': field 'colour': unknown key of an object"},
        BadScene{"missing template", R"({"objects": [{"name": "A", "template": "missing.json"}]})",
                 "city.json: object 'A': field 'template': missing.json: cannot be opened"}));

// The inner catch checks the text and rethrows, so that EXPECT_THROW can still check the
// exception's type.
TEST_F(SceneLoaderTest, NotJsonNamesTheFile) {
  EXPECT_THROW(
      {
        try {
          t.LoadJson("{\"objects\": [", "broken.json");
        } catch (const SceneLoadError& e) {
          // Searching backwards from position 0 can match only at the start, so this tests a
          // prefix and leaves open what follows it.
          EXPECT_EQ(std::string(e.what()).rfind("broken.json: not valid JSON", 0), 0u) << e.what();
          throw;
        }
      },
      SceneLoadError);
}

TEST_F(SceneLoaderTest, TemplatesSpawnAtAPlacementWithTheirOwnReferences) {
  // The path in target begins with the template root's own name, so it can be resolved inside the
  // template without any scene around it.
  Write("pickup.json", R"({"name": "Pickup", "tag": "Item", "components": [{"type": "Probe", "label": "pick", "target": "Pickup/Glow"}],
                          "children": [{"name": "Glow", "position": [0, 1, 0]}]})");
  const Template& tpl = t.world().GetTemplate("pickup.json");
  EXPECT_TRUE(Journal().empty());  // checking a template runs no hooks
  // The half turn is about the y axis, and Glow sits on that axis one unit up, so its world
  // position stays at x 10 and y 1.
  GameObject* a = t.world().Instantiate(tpl, {10, 0, 5}, Quat::Euler(0, 180, 0));
  GameObject* b = t.world().Instantiate(tpl, {-3, 0, 0}, Quat::Identity());
  EXPECT_EQ(a->transform().GetPosition(), Vec3(10, 0, 5));
  Vec3 glow = a->transform().GetChild(0).GetPosition();
  EXPECT_NEAR(glow.y, 1, 1e-5);
  EXPECT_NEAR(glow.x, 10, 1e-5);
  // Each copy's reference points into the copy itself.
  EXPECT_EQ(a->GetComponent<Probe>()->target.Get(), &a->transform().GetChild(0).gameObject());
  EXPECT_EQ(b->GetComponent<Probe>()->target.Get(), &b->transform().GetChild(0).gameObject());
  // One Awake for each of the two copies, and none from the earlier GetTemplate call.
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "pick:Awake"), 2);
}

// Spawning reuses the storage of destroyed objects: a copy made where an earlier one was must
// start as the template says, and handles to the earlier one must stay empty.
TEST_F(SceneLoaderTest, ACopyMadeAfterOneWasDestroyedStartsAsNew) {
  Write("crate.json", R"({"name": "Crate", "tag": "Item", "layer": 3,
                         "components": [{"type": "Probe", "label": "crate", "target": "Crate/Lid"}],
                         "children": [{"name": "Lid", "position": [0, 1, 0]}]})");
  const Template& tpl = t.world().GetTemplate("crate.json");
  GameObject* first = t.world().Instantiate(tpl, {5, 0, 0}, Quat::Identity());
  // Everything a copy can be changed in after it was made.
  first->name = "a name longer than any buffer kept inline";
  first->tag = "Changed";
  first->SetLayer(9);
  first->SetActive(false);
  first->AddComponent<Linker>();
  GameObject* extra = t.world().CreateObject("Extra");
  // Once below first, Extra is destroyed along with it, which lets oldExtra cover an object that
  // the template knows nothing about.
  extra->transform().SetParent(&first->transform(), false);
  first->transform().SetLocalScale({2, 2, 2});
  // The handles must be taken while the objects are alive. They are tested only after the next
  // copy exists, because a handle that compared nothing but the storage address would then appear
  // valid again.
  Ref<GameObject> oldRoot(first), oldLid(&first->transform().GetChild(0).gameObject()), oldExtra(extra);
  Ref<Transform> oldPlace(&first->transform());
  t.world().Destroy(first);
  // The frame completes the destruction before the count is taken, so the next copy adds exactly
  // two objects, Crate and Lid.
  t.Frames(1);
  const size_t objects = t.world().LiveObjectCount();

  GameObject* next = t.world().Instantiate(tpl, {-2, 0, 1}, Quat::Identity());
  EXPECT_FALSE(oldRoot) << "a handle to a destroyed object must not reach its successor";
  EXPECT_FALSE(oldLid);
  EXPECT_FALSE(oldExtra);
  EXPECT_FALSE(oldPlace);
  EXPECT_EQ(t.world().LiveObjectCount(), objects + 2);
  EXPECT_EQ(next->name, "Crate");
  EXPECT_EQ(next->tag, "Item");
  EXPECT_EQ(next->GetLayer(), 3);
  EXPECT_TRUE(next->ActiveInHierarchy());
  EXPECT_FALSE(next->IsDestroying());
  // Only the template's Probe may be present. A second component would be the Linker that was
  // added to the first copy.
  ASSERT_EQ(next->Components().size(), 1u);
  // A second child here would be Extra, left over from the destroyed copy.
  ASSERT_EQ(next->transform().ChildCount(), 1);
  EXPECT_EQ(next->transform().GetChild(0).gameObject().name, "Lid");
  EXPECT_EQ(next->transform().GetChild(0).ChildCount(), 0);
  EXPECT_EQ(next->transform().GetPosition(), Vec3(-2, 0, 1));
  EXPECT_EQ(next->transform().GetLocalScale(), Vec3::One());
  EXPECT_EQ(next->GetComponent<Probe>()->target.Get(), &next->transform().GetChild(0).gameObject());
  // One Awake came from the first copy and one from the second, so a reused component goes through
  // its hooks like a new one.
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "crate:Awake"), 2);
}

// A destroyed copy's text and list buffers go to the next copy's fields that a file sets: what
// the next copy reads must be all of the file's value and nothing of the buffer's old one.
TEST_F(SceneLoaderTest, TextAndListsReadIntoKeptBuffersHoldOnlyTheNewFilesValues) {
  // At 40 characters the label does not fit the inline buffer of the common standard libraries, so
  // the string owns a heap buffer that could be kept.
  const std::string kLong = "a label longer than any text kept inline";
  struct Case {
    const char* first;   // components of the copy made and destroyed first
    const char* second;  // components of the copy made where it was
    // The expected values after the second copy is made. A copy has either a Probe or a Linker, so
    // the fields belonging to the other one are not compared.
    std::string label;
    std::vector<int> numbers;
    std::vector<std::string> things;  // names, "" for an empty reference
  };
  // This string and the next must outlive the cases array, which stores only their c_str pointers.
  const std::string firstProbe = R"({"type": "Probe", "label": ")" + kLong +
                                 R"(", "numbers": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]})";
  const std::string firstLinker = R"({"type": "Linker", "things": ["Box", "Box/Lid", "Box"]})";
  // The cases shrink a list from 16 numbers to one, empty both fields outright, and leave them
  // out. In the last of these the copy must show the defaults, label "probe" and no numbers, and
  // not the old label. The Linker cases do the same for a list of references, going from three
  // entries to two and to one.
  const Case cases[] = {
      {firstProbe.c_str(), R"({"type": "Probe", "label": "short", "numbers": [7]})", "short", {7}, {}},
      {firstProbe.c_str(), R"({"type": "Probe", "label": "", "numbers": []})", "", {}, {}},
      {firstProbe.c_str(), R"({"type": "Probe", "counter": 2})", "probe", {}, {}},
      {firstProbe.c_str(), R"({"type": "Probe", "label": "a longer label, but not as long as that"})",
       "a longer label, but not as long as that", {}, {}},
      {firstLinker.c_str(), R"({"type": "Linker", "things": [null, "Box/Lid"]})", "", {}, {"", "Lid"}},
      {firstLinker.c_str(), R"({"type": "Linker", "things": ["Box/Lid"]})", "", {}, {"Lid"}},
  };
  // Numbering the files gives each case its own names, so no case can be handed a template loaded
  // for an earlier one.
  int n = 0;
  for (const Case& c : cases) {
    const std::string first = "first" + std::to_string(n) + ".json", second = "second" + std::to_string(n) + ".json";
    ++n;
    // Both templates get the same Box and Lid shape and differ only in the component, and
    // "Box/Lid" resolves in either.
    const auto write = [&](const std::string& name, const char* component) {
      Write(name, std::string(R"({"name": "Box", "components": [)") + component +
                      R"(], "children": [{"name": "Lid"}]})");
    };
    write(first, c.first);
    write(second, c.second);
    const Template& a = t.world().GetTemplate(first);
    const Template& b = t.world().GetTemplate(second);
    std::vector<GameObject*> old;
    // Three copies are alive together before they are destroyed, so several sets of buffers are
    // released and three later copies can pick them up.
    for (int i = 0; i < 3; ++i) old.push_back(t.world().Instantiate(a, {}, Quat::Identity()));
    for (GameObject* g : old) t.world().Destroy(g);
    t.Frames(1);
    for (int i = 0; i < 3; ++i) {
      GameObject* copy = t.world().Instantiate(b, {}, Quat::Identity());
      if (auto* p = copy->GetComponent<Probe>()) {
        EXPECT_EQ(p->label, c.label) << c.second;
        EXPECT_EQ(p->numbers, c.numbers) << c.second;
      }
      if (auto* l = copy->GetComponent<Linker>()) {
        std::vector<std::string> things;
        // The name is the object's own and not its path, so a reference to "Box/Lid" is recorded
        // as "Lid".
        for (const Ref<GameObject>& g : l->things) things.push_back(g ? g->name : "");
        EXPECT_EQ(things, c.things) << c.second;
      }
      t.world().Destroy(copy);
    }
    t.Frames(1);
  }
}

TEST_F(SceneLoaderTest, ABrokenTemplateFailsWhenFirstLoadedNotWhenSpawned) {
  // A boolean is not accepted as an integer, so true does not load as 1.
  Write("bad.json", R"({"name": "Bad", "components": [{"type": "Probe", "counter": true}]})");
  try {
    t.world().GetTemplate("bad.json");
    FAIL();
  } catch (const SceneLoadError& e) {
    EXPECT_EQ(std::string(e.what()),
              "bad.json: object 'Bad': component 'Probe': field 'counter': expected an integer, found a boolean");
  }
  // The world was empty before the call, so checking a template must leave no object of its own
  // behind.
  EXPECT_EQ(t.world().LiveObjectCount(), 0u);
  // A scene referencing it fails with both files named.
  Write("scene.json", R"({"objects": [{"name": "Spot", "template": "bad.json"}]})");
  try {
    t.world().LoadObjectsFromFile("scene.json");
    FAIL();
  } catch (const SceneLoadError& e) {
    // The template's error is nested inside the scene's. Only the part up to the inner object is
    // searched for, as the rest was checked in full above.
    EXPECT_NE(std::string(e.what()).find("scene.json: object 'Spot': field 'template': bad.json: object 'Bad'"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(SceneLoaderTest, ATemplateThatContainsItselfIsAnError) {
  // Loading loop.json requires loop.json, so without a check the nesting would never end.
  Write("loop.json", R"({"name": "L", "children": [{"template": "loop.json"}]})");
  EXPECT_THROW(t.world().GetTemplate("loop.json"), SceneLoadError);
  EXPECT_EQ(t.world().LiveObjectCount(), 0u);
}

TEST_F(SceneLoaderTest, InactiveObjectsLoadWithoutAwake) {
  // Two ways of being off: Hidden is an inactive object with an enabled component, while Off is an
  // active object with a disabled one.
  t.LoadJson(R"({"objects": [{"name": "Hidden", "active": false, "components": [{"type": "Probe", "label": "h"}]},
                             {"name": "Off", "components": [{"type": "Probe", "label": "o", "enabled": false}]}]})");
  EXPECT_EQ(Journal(), (std::vector<std::string>{"o:Awake"}));  // Awake runs for a disabled component
  t.Frames(1);
  // Running a frame adds no entry, so Hidden still has not woken and the disabled Probe logs
  // nothing further.
  EXPECT_EQ(Journal().size(), 1u);
}

}  // namespace
