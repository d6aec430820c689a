// The component lifecycle: creation, enable, start, per-frame step, destroy, activation.

#include <gtest/gtest.h>

#include "tests/runtime/Probes.h"
#include "tests/support/TestWorld.h"

namespace {

// Drives a small test world frame by frame and checks when component hooks run. Probe components
// append "label:Hook" entries to one journal shared by the whole program and count their updates
// on the side, so a test compares the journal for order and the counter for how many frames
// reached a component. The helper components act from inside Update, where creating or
// dereferencing objects is most delicate. Handles (Ref) tell whether a target still exists, since
// a raw pointer cannot show that after a destroy.
struct Spawner : Component {
  COMPONENT(Spawner)
 public:
  Probe* made = nullptr;
  void Update() override {
    if (!made) {
      // Awake and OnEnable run inside AddComponent, before the label is set, so they are journaled
      // as "probe"; only later hooks such as Start carry "late".
      made = gameObject().world().CreateObject("late")->AddComponent<Probe>();
      made->label = "late";
    }
  }
};

struct Reader : Component {
  COMPONENT(Reader)
 public:
  Ref<GameObject> other;
  // Counts only the Updates that got past the dereference, because a throw leaves Update before
  // the increment.
  int after = 0;
  void Update() override {
    other->SetActive(false);  // empty: throws
    ++after;
  }
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The journal outlives each test, and several tests compare it as a whole, so leftovers would
    // fail them.
    Journal().clear();
    // The JSON scene names Probe by its type string. Components that are only added from code,
    // such as Spawner, are used without being registered.
    t.world().RegisterComponent<Probe>();
  }
  // The label arrives after AddComponent returns. On an active object Awake and OnEnable have then
  // already been journaled as "probe"; on an inactive one they are still to come and use the given
  // label.
  Probe* AddProbe(GameObject* go, const std::string& label) {
    auto* p = go->AddComponent<Probe>();
    p->label = label;
    return p;
  }
  TestWorld t;
};

TEST_F(LifecycleTest, StartRunsOnceBeforeTheFirstUpdate) {
  GameObject* go = t.Object("a");
  Probe* p = go->AddComponent<Probe>();  // Awake and OnEnable run now, label still default
  EXPECT_EQ(Journal(), (std::vector<std::string>{"probe:Awake", "probe:OnEnable"}));
  EXPECT_EQ(p->updates, 0);
  t.Frames(1);
  // Updates raise the counter but write nothing to the journal, so Start stays the last entry even
  // though an Update ran in the same frame.
  EXPECT_EQ(Journal().back(), "probe:Start");
  EXPECT_EQ(p->updates, 1);
  t.Frames(3);
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "probe:Start"), 1);
  EXPECT_EQ(p->updates, 4);
}

TEST_F(LifecycleTest, InactiveObjectWaitsForActivationAndGetsNoUpdates) {
  GameObject* parent = t.Object("parent");
  GameObject* child = t.Object("child");
  child->transform().SetParent(&parent->transform());
  parent->SetActive(false);
  EXPECT_FALSE(child->ActiveInHierarchy());
  EXPECT_TRUE(child->ActiveSelf());
  Probe* p = AddProbe(child, "c");
  t.Frames(2);
  EXPECT_TRUE(Journal().empty());  // no Awake while the object is inactive
  EXPECT_EQ(p->updates, 0);

  // Activating the parent runs the child's postponed hooks inside the call, without a frame
  // passing; only Start waits for the next frame.
  parent->SetActive(true);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"c:Awake", "c:OnEnable"}));
  t.Frames(1);
  EXPECT_EQ(Journal().back(), "c:Start");
  EXPECT_EQ(p->updates, 1);

  parent->SetActive(false);
  EXPECT_EQ(Journal().back(), "c:OnDisable");
  t.Frames(5);
  EXPECT_EQ(p->updates, 1);
  parent->SetActive(true);
  t.Frames(1);
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "c:Awake"), 1);
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "c:Start"), 1);
  // One update from the first active frame, none from the five inactive ones, one after
  // reactivation: 1 + 0 + 1 = 2.
  EXPECT_EQ(p->updates, 2);
}

TEST_F(LifecycleTest, DisabledComponentSkipsUpdateAndStartWaitsForEnable) {
  GameObject* go = t.Object("a");
  Probe* p = go->AddComponent<Probe>();
  // Awake and OnEnable have already run here, but no frame has, so Start is still outstanding and
  // must be held back.
  p->SetEnabled(false);
  t.Frames(3);
  EXPECT_EQ(p->updates, 0);
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "probe:Start"), 0);
  p->SetEnabled(true);
  t.Frames(1);
  EXPECT_EQ(p->updates, 1);
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "probe:Start"), 1);
  // The first OnEnable came from AddComponent, the second from SetEnabled(true).
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "probe:OnEnable"), 2);
}

TEST_F(LifecycleTest, EveryAwakeOfALoadingSceneRunsBeforeAnyStart) {
  t.LoadJson(R"({"objects": [
    {"name": "A", "components": [{"type": "Probe", "label": "A"}]},
    {"name": "B", "components": [{"type": "Probe", "label": "B"}],
     "children": [{"name": "C", "components": [{"type": "Probe", "label": "C"}]}]}
  ]})");
  t.Frames(1);
  // Labels read from the scene are in place before Awake, unlike with AddProbe. Awake and OnEnable
  // run as a pair per object, parent before child, and the Starts follow in the same order.
  std::vector<std::string> expected{"A:Awake", "A:OnEnable", "B:Awake", "B:OnEnable",
                                    "C:Awake", "C:OnEnable", "A:Start",  "B:Start", "C:Start"};
  EXPECT_EQ(Journal(), expected);
}

TEST_F(LifecycleTest, ComponentCreatedDuringUpdateStartsNextFrameBeforeItsUpdate) {
  auto* s = t.Object("s")->AddComponent<Spawner>();
  t.Frames(1);
  ASSERT_NE(s->made, nullptr);
  EXPECT_EQ(s->made->updates, 0);
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "late:Start"), 0);
  t.Frames(1);
  EXPECT_EQ(s->made->updates, 1);
  EXPECT_EQ(Journal().back(), "late:Start");
}

/// Notes in the journal when its fixed step runs, as physics delivering contacts would.
struct FixedStepNoter final : System {
  void FixedStep(float) override { Journal().push_back("physics:FixedStep"); }
};

// A contact in the fixed step may call into a component created the frame before (a blast
// damaging a just-spawned enemy): it has started by then.
TEST_F(LifecycleTest, ComponentCreatedDuringUpdateStartsBeforeTheNextFixedStep) {
  FixedStepNoter physics;
  t.world().AddSystem(&physics);
  auto* s = t.Object("s")->AddComponent<Spawner>();
  t.Frames(1);
  // Drops what the first frame wrote, so the searches below can only find entries of the second
  // frame.
  Journal().clear();
  t.Frames(1);
  const auto start = std::find(Journal().begin(), Journal().end(), "late:Start");
  const auto step = std::find(Journal().begin(), Journal().end(), "physics:FixedStep");
  ASSERT_NE(start, Journal().end());
  ASSERT_NE(step, Journal().end());
  // Nothing is appended between the two searches, so both iterators are still valid and comparing
  // them compares journal positions.
  EXPECT_LT(start, step);
  EXPECT_EQ(s->made->updates, 1);
  // The system is a local registered by address and the fixture's world outlives it, so it is
  // unregistered before the body ends.
  t.world().RemoveSystem(&physics);
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
  GameObject* go = t.Object("doomed");
  Probe* p = AddProbe(go, "d");
  GameObject* child = t.Object("kid");
  child->transform().SetParent(&go->transform());
  AddProbe(child, "k");
  Ref<GameObject> ref(go);
  Ref<GameObject> childRef(child);
  // Lets both Starts happen before the journal is cleared, leaving only the teardown to compare.
  t.Frames(1);
  Journal().clear();

  t.world().Destroy(go);
  EXPECT_TRUE(ref);  // still there until the frame ends
  EXPECT_EQ(t.world().Find("doomed"), nullptr);  // but no longer found
  EXPECT_EQ(p->updates, 1);
  t.Frames(1);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(childRef);
  // The whole tree is disabled before anything is destroyed.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"d:OnDisable", "k:OnDisable", "d:OnDestroy", "k:OnDestroy"}));
}

TEST_F(LifecycleTest, DestroyAfterDelayCountsGameTime) {
  GameObject* go = t.Object("later");
  Ref<GameObject> ref(go);
  t.world().Destroy(go, 1.0f);
  t.Seconds(0.9);
  EXPECT_TRUE(ref);
  t.world().SetTimeScale(0);
  t.Seconds(5);
  EXPECT_TRUE(ref);
  t.world().SetTimeScale(1);
  // Game time reaches 0.9 + 0 + 0.12 = 1.02 s, just past the delay of 1; the five seconds at time
  // scale 0 add nothing.
  t.Seconds(0.12);
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DestroyingOneComponentLeavesTheObject) {
  GameObject* go = t.Object("o");
  Probe* a = AddProbe(go, "a");
  AddProbe(go, "b");
  Ref<Probe> ra(a);
  t.world().Destroy(a);
  EXPECT_NE(go->GetComponent<Probe>(), a);  // a component being destroyed is not found
  t.Frames(1);
  EXPECT_FALSE(ra);
  ASSERT_EQ(go->Components().size(), 1u);
  EXPECT_EQ(go->GetComponent<Probe>()->label, "b");
}

TEST_F(LifecycleTest, AnExceptionInAHookIsLoggedAndTheFrameGoesOn) {
  GameObject* bad = t.Object("Bad");
  Probe* thrower = AddProbe(bad, "bad");
  thrower->throwInUpdate = true;
  Probe* good = AddProbe(t.Object("Good"), "good");
  t.Frames(2);
  EXPECT_EQ(good->updates, 2);
  // A throwing component is not switched off: it is called again in the second frame, which gives
  // one logged error per frame.
  EXPECT_EQ(thrower->updates, 2);
  auto errors = t.log().Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Update of Probe on 'Bad' failed: boom");
}

TEST_F(LifecycleTest, AnEmptyHandleDereferencedInAHookIsACaughtError) {
  auto* r = t.Object("reader")->AddComponent<Reader>();
  GameObject* other = t.Object("other");
  r->other = other;
  // The destroy is pending during the first frame, so Update still reaches the target and after
  // becomes 1. The target goes at that frame's end, and the second Update throws.
  t.world().Destroy(other);
  t.Frames(2);
  EXPECT_EQ(r->after, 1);  // first frame the target was still alive
  auto errors = t.log().Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Update of Reader on 'reader' failed: empty or destroyed GameObject handle"),
            std::string::npos)
      << errors[0];
}

TEST_F(LifecycleTest, HandlesOfDestroyedTargetsStayEmptyWhenTheSlotIsReused) {
  GameObject* a = t.Object("a");
  Ref<GameObject> old(a);
  t.world().Destroy(a);
  t.Frames(1);
  GameObject* b = t.Object("b");  // likely takes the freed slot
  EXPECT_FALSE(old);
  // Get reports an empty handle as null, while the arrow operator below throws.
  EXPECT_EQ(old.Get(), nullptr);
  EXPECT_FALSE(old == Ref<GameObject>(b));
  EXPECT_THROW((void)old->name, EmptyHandleError);
}

// The static instance slot rule: register when the slot is empty or holds a destroyed instance.
class Single : public Component {
  COMPONENT(Single)
 public:
  static inline Ref<Single> instance;
  void Awake() override {
    // A handle tests false both when never set and when its target was destroyed, so this one
    // check covers both cases.
    if (!instance) instance = this;
  }
};

TEST_F(LifecycleTest, StaticSlotIsFreeAgainOnceItsInstanceIsDestroyed) {
  // The slot is static and outlives any single world, so a handle left from an earlier run in the
  // same process is dropped first.
  Single::instance.Reset();
  auto* first = t.Object("first")->AddComponent<Single>();
  auto* second = t.Object("second")->AddComponent<Single>();
  EXPECT_EQ(Single::instance.Get(), first);
  (void)second;
  t.world().Destroy(&first->gameObject());
  t.Frames(1);
  // The second instance is still alive but does not take over: its Awake ran while the slot was
  // full and does not run again.
  EXPECT_FALSE(Single::instance);
  auto* third = t.Object("third")->AddComponent<Single>();
  EXPECT_EQ(Single::instance.Get(), third);
}

TEST_F(LifecycleTest, FindsObjectsByNamePathAndTagAmongActiveOnes) {
  GameObject* root = t.Object("Root");
  GameObject* arm = t.Object("Arm");
  arm->transform().SetParent(&root->transform());
  GameObject* hand = t.Object("Hand");
  hand->transform().SetParent(&arm->transform());
  hand->tag = "Player";
  EXPECT_EQ(t.world().Find("Hand"), hand);
  EXPECT_EQ(t.world().Find("Root/Arm/Hand"), hand);
  EXPECT_EQ(t.world().Find("Arm/Hand"), nullptr);  // a path starts at a root
  EXPECT_EQ(t.world().FindWithTag("Player"), hand);
  // A transform's path is relative to that transform, so the path that failed from the world
  // succeeds from Root.
  EXPECT_EQ(&root->transform().Find("Arm/Hand")->gameObject(), hand);
  // Hand itself stays active; being below an inactive parent is enough to hide it from the
  // searches.
  arm->SetActive(false);
  EXPECT_EQ(t.world().FindWithTag("Player"), nullptr);
  EXPECT_EQ(t.world().Find("Hand"), nullptr);
  // Components below inactive objects are found only when asked.
  hand->AddComponent<Probe>();
  EXPECT_EQ(root->GetComponentInChildren<Probe>(), nullptr);
  EXPECT_NE(root->GetComponentInChildren<Probe>(true), nullptr);
  std::vector<Probe*> all;
  root->GetComponentsInChildren(all);
  EXPECT_TRUE(all.empty());
}

TEST_F(LifecycleTest, SceneLoadKeepsPersistentObjectsAndDestroysTheRest) {
  t.world().RegisterScene(0, [](World& w) { w.CreateObject("menu-thing")->AddComponent<Probe>()->label = "m"; });
  t.world().RegisterScene(1, [](World& w) { w.CreateObject("game-thing")->AddComponent<Probe>()->label = "g"; });
  t.world().LoadSceneNow(0);
  GameObject* keeper = t.Object("keeper");
  t.world().DontDestroyOnLoad(keeper);
  // Runs the menu probe's Start now, so that the journal cleared next records only the scene
  // change.
  t.Frames(1);
  Journal().clear();
  t.world().LoadScene(1);
  EXPECT_NE(t.world().Find("menu-thing"), nullptr);  // takes effect at the end of the frame
  // The new scene is created at this frame's end, too late for a Start, so the journal below ends
  // with OnEnable. Its hooks read "probe" because the scene function sets the label after
  // AddComponent.
  t.Frames(1);
  EXPECT_EQ(t.world().Find("menu-thing"), nullptr);
  EXPECT_NE(t.world().Find("game-thing"), nullptr);
  EXPECT_NE(t.world().Find("keeper"), nullptr);
  EXPECT_EQ(t.world().ActiveSceneIndex(), 1);
  // The old scene's objects are gone before the new scene's are created.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"m:OnDisable", "m:OnDestroy", "probe:Awake", "probe:OnEnable"}));
}

}  // namespace
