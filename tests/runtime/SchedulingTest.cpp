// Scheduled calls by name and waiting routines, in game time.

#include <gtest/gtest.h>

#include <chrono>

#include <thread>

#include "tests/runtime/Probes.h"
#include "tests/support/TestWorld.h"

namespace {

// Runs a world at a fixed 60 frames per second and checks in which frame named calls and coroutine
// routines run. Calls go from Invoke into the world's pending list and appear as "label:Method"
// entries in the Journal, which Count reads; routines record their own resumes in their component.
// SetUp spends one frame and then clears the Journal, so a test starts with a settled probe and a
// clock already 1/60 second in. Both kinds of work belong to a component and must vanish with it,
// which the pending call and routine counts confirm.
int Count(const std::string& entry) {
  return static_cast<int>(std::count(Journal().begin(), Journal().end(), entry));
}

class SchedulingTest : public ::testing::Test {
 protected:
  // The Journal is cleared twice: first of what an earlier test left, then of what the probe's own
  // start-up hooks wrote during the frame.
  void SetUp() override {
    Journal().clear();
    probe = t.Object("p")->AddComponent<Probe>();
    probe->label = "p";
    t.Frames(1);
    Journal().clear();
  }
  TestWorld t;  // 60 frames per second
  Probe* probe = nullptr;
};

// In each case framesAt is the delay times 60 and framesBefore is one less, except for a zero
// delay, which still needs one frame.
struct DelayCase {
  float delay;
  int framesBefore;  // frames after which the call must not have run yet
  int framesAt;      // frames after which it must have run
};

class InvokeDelayTest : public SchedulingTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(InvokeDelayTest, FiresOnTheFrameItsDelayHasPassed) {
  const DelayCase c = GetParam();
  // For a delay of 0.2 the call must be absent after 11 frames and present after the twelfth, as
  // 0.2 times 60 is 12.
  probe->Invoke("Ping", c.delay);
  t.Frames(c.framesBefore);
  EXPECT_EQ(Count("p:Ping"), 0) << "delay " << c.delay;
  t.Frames(c.framesAt - c.framesBefore);
  EXPECT_EQ(Count("p:Ping"), 1) << "delay " << c.delay;
  // Two more seconds show that the call runs once and does not repeat.
  t.Frames(120);
  EXPECT_EQ(Count("p:Ping"), 1);
}

// Delays such as 0.2, 0.4 and 1.1 have no exact binary form. They are here because rounding in the
// summed frame times could move a call by a frame.
INSTANTIATE_TEST_SUITE_P(Delays, InvokeDelayTest,
                         ::testing::Values(DelayCase{0.0f, 0, 1}, DelayCase{0.2f, 11, 12}, DelayCase{0.4f, 23, 24},
                                           DelayCase{0.5f, 29, 30}, DelayCase{1.0f, 59, 60},
                                           DelayCase{1.1f, 65, 66}, DelayCase{4.0f, 239, 240}));

TEST_F(SchedulingTest, TimeScaleZeroFreezesScheduledCalls) {
  probe->Invoke("Ping", 1.0f);
  t.Frames(30);
  // Half of the one-second delay has passed. The frozen ten seconds must count for nothing, so 29
  // frames later the call is still due and the thirtieth runs it.
  t.world().SetTimeScale(0);
  t.Seconds(10);
  EXPECT_EQ(Count("p:Ping"), 0);
  t.world().SetTimeScale(1);
  t.Frames(29);
  EXPECT_EQ(Count("p:Ping"), 0);
  t.Frames(1);
  EXPECT_EQ(Count("p:Ping"), 1);
}

TEST_F(SchedulingTest, CancelRemovesEveryPendingCallOfThatNameOnly) {
  probe->Invoke("Ping", 0.1f);
  probe->Invoke("Ping", 0.3f);
  probe->Invoke("Pong", 0.2f);
  // A second component with a pending call of the same name shows that cancelling is limited to
  // the component it is called on.
  Probe* other = t.Object("q")->AddComponent<Probe>();
  other->label = "q";
  other->Invoke("Ping", 0.1f);
  EXPECT_TRUE(probe->IsInvoking("Ping"));
  probe->CancelInvoke("Ping");
  EXPECT_FALSE(probe->IsInvoking("Ping"));
  t.Seconds(1);
  EXPECT_EQ(Count("p:Ping"), 0);
  EXPECT_EQ(Count("p:Pong"), 1);
  EXPECT_EQ(Count("q:Ping"), 1);
}

TEST_F(SchedulingTest, AScheduledCallDiesWithItsComponent) {
  probe->Invoke("Ping", 0.5f);
  t.world().Destroy(&probe->gameObject());
  t.Seconds(1);
  EXPECT_EQ(Count("p:Ping"), 0);
  // The entry itself must leave the pending list. Merely skipping the call when its time comes
  // would not be enough.
  EXPECT_EQ(t.world().PendingCallCount(), 0u);
}

struct Chain : Component {
  COMPONENT(Chain)
 public:
  std::vector<long long> frames;
  // Invoke finds methods by text, so Step has to be registered under the name that is used to
  // schedule it.
  static void Describe(TypeBuilder<Chain>& b) { b.Method<&Chain::Step>("Step"); }
  void Step() {
    frames.push_back(Time::FrameCount());
    // Step schedules itself with no delay while the calls are being run. The size check ends the
    // chain after three runs.
    if (frames.size() < 3) Invoke("Step", 0);
  }
};

TEST_F(SchedulingTest, CallsScheduledDuringThePassFireOnTheNextFrame) {
  auto* c = t.Object("c")->AddComponent<Chain>();
  c->Invoke("Step", 0);
  // Five frames are more than the three runs need, so a chain that failed to stop would show as
  // extra entries.
  t.Frames(5);
  ASSERT_EQ(c->frames.size(), 3u);
  EXPECT_EQ(c->frames[1], c->frames[0] + 1);
  EXPECT_EQ(c->frames[2], c->frames[1] + 1);
}

TEST_F(SchedulingTest, UnknownMethodNameIsAnErrorAndSchedulesNothing) {
  // The name is checked when Invoke is called, so the error is in the log before any frame has
  // run.
  probe->Invoke("Nope", 0.1f);
  EXPECT_TRUE(t.log().Contains(LogLevel::Error, "Invoke: Probe has no method 'Nope' that can be called by name"));
  EXPECT_EQ(t.world().PendingCallCount(), 0u);
}

TEST_F(SchedulingTest, CallMethodPassesItsArgument) {
  // CallMethod runs at once, with no frame in between: 5 and then 2 bring counter to 7. An unknown
  // name is reported by the return value.
  EXPECT_TRUE(probe->CallMethod("Add", 5));
  EXPECT_TRUE(probe->CallMethod("Add", 2));
  EXPECT_EQ(probe->counter, 7);
  EXPECT_FALSE(probe->CallMethod("Missing"));
}

// ---- Routines

struct Waiter : Component {
  COMPONENT(Waiter)
 public:
  std::vector<double> resumedAt;  // game time at each resume
  std::shared_ptr<int> alive = std::make_shared<int>(0);  // use count shows whether a frame still holds it

  Routine Seconds(double s, int times) {
    // This copy lives in the coroutine frame, so the use count drops only when the frame is
    // destroyed.
    auto keep = alive;
    for (int i = 0; i < times; ++i) {
      co_await WaitForSeconds(s);
      resumedAt.push_back(Time::GameTime());
    }
  }
  Routine Frames(int n) {
    for (int i = 0; i < n; ++i) {
      co_await NextFrame();
      // Holds a frame number here and not a time, so tests of this routine compare it with
      // FrameCount.
      resumedAt.push_back(static_cast<double>(Time::FrameCount()));
    }
  }
  // The throw comes after a wait, so it happens while the world resumes the routine and not inside
  // StartRoutine.
  Routine Throws() {
    co_await NextFrame();
    throw std::runtime_error("routine broke");
  }
};

TEST_F(SchedulingTest, RoutineWaitsGameTimeAndStandsStillAtTimeScaleZero) {
  auto* w = t.Object("w")->AddComponent<Waiter>();
  w->StartRoutine(w->Seconds(1.0, 2));
  t.Frames(59);
  EXPECT_TRUE(w->resumedAt.empty());
  t.Frames(1);
  ASSERT_EQ(w->resumedAt.size(), 1u);
  EXPECT_NEAR(w->resumedAt[0], 1.0 + 1.0 / 60, 1e-4);  // started one frame into the fixture
  t.world().SetTimeScale(0);
  t.Seconds(3);
  EXPECT_EQ(w->resumedAt.size(), 1u);
  t.world().SetTimeScale(1);
  t.Seconds(1);
  EXPECT_EQ(w->resumedAt.size(), 2u);
  // A routine that has run to its end is removed from the world without being stopped.
  EXPECT_EQ(t.world().RoutineCount(), 0u);
}

TEST_F(SchedulingTest, NextFrameResumesOncePerFrame) {
  auto* w = t.Object("w")->AddComponent<Waiter>();
  long long start = Time::FrameCount();
  w->StartRoutine(w->Frames(3));
  t.Frames(5);
  ASSERT_EQ(w->resumedAt.size(), 3u);
  // Started between frames, where the count already names the coming frame: a later one.
  EXPECT_EQ(w->resumedAt[0], start + 1);
  EXPECT_EQ(w->resumedAt[2], start + 3);
}

TEST_F(SchedulingTest, StopAllRoutinesStopsThemButKeepsScheduledCalls) {
  auto* w = t.Object("w")->AddComponent<Waiter>();
  w->StartRoutine(w->Seconds(0.5, 1));
  w->StartRoutine(w->Frames(10));
  probe->Invoke("Ping", 0.5f);
  // The component's own pointer and the copy in the Seconds routine make two. The Frames routine
  // holds none.
  EXPECT_EQ(w->alive.use_count(), 2);
  w->StopAllRoutines();
  EXPECT_EQ(w->alive.use_count(), 1);  // the stopped frame was destroyed where it waited
  t.Seconds(1);
  EXPECT_TRUE(w->resumedAt.empty());
  EXPECT_EQ(Count("p:Ping"), 1);
}

struct SelfStopper : Component {
  COMPONENT(SelfStopper)
 public:
  int afterStop = 0;
  int resumed = 0;
  // The frame cannot be destroyed while its code is still running, so the stop takes effect at the
  // second wait and the last increment is never reached.
  Routine Run() {
    co_await NextFrame();
    ++resumed;
    StopAllRoutines();  // stops this very routine: it must run on to its next wait, then go
    ++afterStop;
    co_await NextFrame();
    ++resumed;
  }
};

TEST_F(SchedulingTest, ARoutineStoppingItselfEndsAtItsNextWait) {
  auto* s = t.Object("s")->AddComponent<SelfStopper>();
  s->StartRoutine(s->Run());
  t.Frames(4);
  EXPECT_EQ(s->resumed, 1);
  EXPECT_EQ(s->afterStop, 1);
  EXPECT_EQ(t.world().RoutineCount(), 0u);
}

TEST_F(SchedulingTest, RoutinesDieWithTheirComponent) {
  auto* w = t.Object("w")->AddComponent<Waiter>();
  // A local copy is needed because w cannot be read once its object has been destroyed.
  auto alive = w->alive;
  w->StartRoutine(w->Seconds(100, 1));
  // Three owners: the component, this local copy and the waiting frame. After the destruction only
  // the local copy remains.
  EXPECT_EQ(alive.use_count(), 3);
  t.world().Destroy(&w->gameObject());
  t.Frames(1);
  EXPECT_EQ(alive.use_count(), 1);
  EXPECT_EQ(t.world().RoutineCount(), 0u);
}

TEST_F(SchedulingTest, RoutinesOfAnInactiveObjectPauseUntilItIsActiveAgain) {
  auto* w = t.Object("w")->AddComponent<Waiter>();
  w->StartRoutine(w->Frames(2));
  // The object is switched off before the first resume, so five frames pass without one. The wait
  // is kept, and both resumes follow after reactivation.
  w->gameObject().SetActive(false);
  t.Frames(5);
  EXPECT_TRUE(w->resumedAt.empty());
  w->gameObject().SetActive(true);
  t.Frames(5);
  EXPECT_EQ(w->resumedAt.size(), 2u);
}

TEST_F(SchedulingTest, AnExceptionInARoutineIsLoggedAndEndsIt) {
  auto* w = t.Object("w")->AddComponent<Waiter>();
  w->StartRoutine(w->Throws());
  t.Frames(2);
  // The log line names the component type, the object and the exception's text, and the frame loop
  // carries on.
  EXPECT_TRUE(t.log().Contains(LogLevel::Error, "routine of Waiter on 'w' failed: routine broke"));
  EXPECT_EQ(t.world().RoutineCount(), 0u);
}

struct JobWaiter : Component {
  COMPONENT(JobWaiter)
 public:
  std::thread::id resumedOn;
  bool resumed = false;
  // Taking the pointer by value stores it in the coroutine frame, which keeps the job state alive
  // for as long as the routine waits.
  Routine Wait(std::shared_ptr<JobState> job) {
    co_await WaitForJob(job);
    resumed = true;
    resumedOn = std::this_thread::get_id();
  }
};

TEST_F(SchedulingTest, JobWaitResumesOnTheMainThreadAfterTheJobEnds) {
  auto job = std::make_shared<JobState>();
  auto* w = t.Object("j")->AddComponent<JobWaiter>();
  w->StartRoutine(w->Wait(job));
  t.Frames(3);
  EXPECT_FALSE(w->resumed);
  std::thread worker([job] { job->MarkDone(); });
  // Joining first guarantees that the job is marked done before the next frame looks at it, so the
  // outcome does not depend on timing.
  worker.join();
  t.Frames(1);
  EXPECT_TRUE(w->resumed);
  // The worker only marks the job; the routine itself continues on the thread that runs the
  // frames.
  EXPECT_EQ(w->resumedOn, std::this_thread::get_id());
}

// Lockstep: however slow the worker, the routine resumes in the frame after it began to
// wait, so a headless run's frames do not depend on thread timing.
TEST_F(SchedulingTest, InLockstepAJobWaitResumesInTheNextFrameHoweverSlowTheJob) {
  t.world().SetJobsInLockstep(true);
  auto job = std::make_shared<JobState>();
  auto* w = t.Object("j")->AddComponent<JobWaiter>();
  w->StartRoutine(w->Wait(job));
  std::thread worker([job] {
    // The delay makes it likely that the frame begins while the job is still unfinished, which is
    // when lockstep matters.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    job->MarkDone();
  });
  const long long started = t.world().FrameCount();
  while (!w->resumed && t.world().FrameCount() < started + 10) t.Frames(1);
  worker.join();
  EXPECT_TRUE(w->resumed);
  // Exactly one frame passes, so that frame has to hold until the job is done. The limit of ten in
  // the loop only keeps a failure from running on.
  EXPECT_EQ(t.world().FrameCount(), started + 1);
  EXPECT_EQ(w->resumedOn, std::this_thread::get_id());
}

}  // namespace
