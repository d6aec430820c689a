// "Next frame" means a later frame, wherever the waiting routine was started.

#include "tests/runtime/PhysicsFixture.h"

namespace {

enum class StartPlace { BetweenFrames, Awake, SceneAwake, Start, Update, Trigger, ScheduledCall, Routine };

/// Starts one two-step frame-waiting routine from the hook named by `place`.
class FrameWaiter : public Component {
  COMPONENT(FrameWaiter)
 public:
  static inline StartPlace place = StartPlace::BetweenFrames;
  std::vector<long long> frames;  // frame count when started, then after each wait

  static void Describe(TypeBuilder<FrameWaiter>& b) { b.Method<&FrameWaiter::Begin>("Begin"); }
  void Awake() override { BeginAt(StartPlace::Awake, StartPlace::SceneAwake); }
  void Start() override {
    BeginAt(StartPlace::Start);
    if (place == StartPlace::ScheduledCall) Invoke("Begin", 0);
    if (place == StartPlace::Routine) StartRoutine(Outer());
  }
  void Update() {
    if (updates++ == 0) BeginAt(StartPlace::Update);
  }
  void OnTriggerEnter(Collider&) override { BeginAt(StartPlace::Trigger); }
  void Begin() { Launch(); }
  void Launch() {
    if (!frames.empty()) return;
    StartRoutine(Wait());
  }

 private:
  int updates = 0;
  void BeginAt(StartPlace a, StartPlace b = StartPlace::BetweenFrames) {
    if (place == a || (b != StartPlace::BetweenFrames && place == b)) Launch();
  }
  ::Routine Wait() {
    frames.push_back(Time::FrameCount());
    for (int i = 0; i < 2; ++i) {
      co_await NextFrame();
      frames.push_back(Time::FrameCount());
    }
  }
  ::Routine Outer() {
    co_await NextFrame();  // now inside the routine pass
    Launch();
  }
};

/// Adds a waiter from its first Update, so that the waiter's Awake runs inside a frame.
class WaiterSpawner : public Component {
  COMPONENT(WaiterSpawner)
 public:
  Ref<FrameWaiter>* out = nullptr;
  void Update() {
    if (!*out) *out = gameObject().world().CreateObject("spawned")->AddComponent<FrameWaiter>();
  }
};

class RoutineNextFrame : public PhysicsFixture, public ::testing::WithParamInterface<StartPlace> {};

/// Spawns the waiter as its hook needs it; frames run until its routine has ended.
TEST_P(RoutineNextFrame, ResumesInTheFrameAfterItBeganToWait) {
  FrameWaiter::place = GetParam();
  t.Frames(1);
  auto spawn = [&] {
    GameObject* go = At("waiter", {0, 0, 0});
    Body(go, true);
    Box(go);
    return go->AddComponent<FrameWaiter>();
  };
  Ref<FrameWaiter> waiter;
  switch (GetParam()) {
    case StartPlace::BetweenFrames:
      waiter = spawn();
      waiter->Launch();
      break;
    case StartPlace::Awake:
      t.Object("spawner")->AddComponent<WaiterSpawner>()->out = &waiter;
      break;
    case StartPlace::SceneAwake:
      t.world().RegisterScene(5, [&](World& w) { waiter = w.CreateObject("waiter")->AddComponent<FrameWaiter>(); });
      t.world().LoadScene(5);  // loads at the end of the next frame
      break;
    case StartPlace::Trigger: {
      waiter = spawn();
      GameObject* zone = At("zone", {0, 0, 0});
      Box(zone, {4, 4, 4}, true);
      break;
    }
    default:
      waiter = spawn();
      break;
  }
  for (int i = 0; i < 10 && (!waiter || waiter->frames.size() < 3); ++i) t.Frames(1);
  ASSERT_TRUE(waiter);
  ASSERT_EQ(waiter->frames.size(), 3u) << "the routine did not run to its end";
  EXPECT_EQ(waiter->frames[1], waiter->frames[0] + 1) << "first wait";
  EXPECT_EQ(waiter->frames[2], waiter->frames[1] + 1) << "second wait";
}

std::string PlaceName(const ::testing::TestParamInfo<StartPlace>& info) {
  static const char* const names[] = {"BetweenFrames", "Awake", "SceneAwake", "Start",
                                      "Update", "Trigger", "ScheduledCall", "Routine"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Places, RoutineNextFrame,
                         ::testing::Values(StartPlace::BetweenFrames, StartPlace::Awake, StartPlace::SceneAwake,
                                           StartPlace::Start, StartPlace::Update, StartPlace::Trigger,
                                           StartPlace::ScheduledCall, StartPlace::Routine),
                         PlaceName);

}  // namespace
