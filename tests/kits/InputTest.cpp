// The input facade over scripted and interactive sources: one-frame edges, held keys, pointer
// motion on the axes, and events reported from another thread.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kits/input/InputSystem.h"
#include "platform/input/Input.h"
#include "tests/support/TestWorld.h"

namespace {

/// What gameplay code saw in each frame's Update.
struct InputReader : Component {
  COMPONENT(InputReader)
 public:
  // A copy of every query's answer, taken inside Update. Edges and motion last one frame, so a
  // test that asks after t.Frames(n) has to read them from here.
  struct Seen {
    long long frame;
    bool down, held, up;
    bool pointerDown, pointer, pointerUp;
    float mouseX, mouseY;
    Vec2 position;
  };
  int key = KeyCode::T;
  std::vector<Seen> seen;
  void Update() override {
    seen.push_back({Time::FrameCount(), Input::GetKeyDown(key), Input::GetKey(key), Input::GetKeyUp(key),
                    Input::GetPointerDown(), Input::GetPointer(), Input::GetPointerUp(),
                    Input::GetAxis(InputAxis::MouseX), Input::GetAxis(InputAxis::MouseY), Input::PointerPosition()});
  }
  // Throws for a frame that was not recorded, so a wrong frame number fails the test instead of
  // passing as idle input. The reference points into the vector: don't keep it across t.Frames,
  // which may grow the vector and move its elements.
  const Seen& At(long long frame) const {
    for (const Seen& s : seen)
      if (s.frame == frame) return s;
    throw std::out_of_range("frame not seen: " + std::to_string(frame));
  }
};

class InputTest : public ::testing::Test {
 protected:
  // Makes a new object on each call, so a test can watch several keys at once. It also runs a
  // frame, so compute scripted frame numbers after calling it.
  InputReader* Reader(int key) {
    auto* r = t.Object("reader")->AddComponent<InputReader>();
    r->key = key;
    t.Frames(1);  // started: reads from the next frame on
    return r;
  }
  long long Now() { return t.world().FrameCount(); }

  TestWorld t;
  ScriptedInput script;
  // Declared last because it takes the world and the script's address; it is then also destroyed
  // first.
  InputSystem input{t.world(), &script};
};

TEST_F(InputTest, KeyEdgesHoldForTheirFrameOnly) {
  // The game's codes are ASCII lower case: the script uses the raw numbers, the reader the names.
  struct Case {
    const char* what;
    int scriptedKey;
    int readKey;
    int hold;
  } cases[] = {{"T tapped", 116, KeyCode::T, 1}, {"V held three frames", 118, KeyCode::V, 3},
               {"space held two frames", 32, KeyCode::Space, 2}};
  for (const Case& c : cases) {
    InputReader* r = Reader(c.readKey);
    // Watches the code right after the tested one, for example 117 beside 116, to catch a key that
    // leaks into its neighbour.
    InputReader* neighbour = Reader(c.readKey + 1);
    // Leaves two idle frames before the press. With a hold of 3 the run below plays 8 frames, f -
    // 2 to f + 5, which is exactly the range the loop checks.
    const long long f = Now() + 2;
    script.PressKey(f, c.scriptedKey, c.hold);
    t.Frames(c.hold + 5);
    for (long long frame = f - 2; frame <= f + c.hold + 2; ++frame) {
      const auto& s = r->At(frame);
      const bool inHold = frame >= f && frame < f + c.hold;
      EXPECT_EQ(s.down, frame == f) << c.what << " frame " << frame - f;
      EXPECT_EQ(s.held, inHold) << c.what << " frame " << frame - f;
      // The up edge comes in the first frame after the hold: held for 3 frames, the key is down at
      // f, held through f + 2 and up at f + 3.
      EXPECT_EQ(s.up, frame == f + c.hold) << c.what << " frame " << frame - f;
      const auto& n = neighbour->At(frame);
      EXPECT_FALSE(n.down || n.held || n.up) << c.what << ": the next key code stays idle";
    }
    // Stops this case's readers from recording through the following cases, which make their own.
    r->gameObject().SetActive(false);
    neighbour->gameObject().SetActive(false);
  }
}

TEST_F(InputTest, KeyDownAndUpWithinOneFrameReadsBothButNotHeld) {
  InputReader* r = Reader(KeyCode::T);
  const long long f = Now() + 1;
  script.KeyDown(f, KeyCode::T).KeyUp(f, KeyCode::T);
  t.Frames(3);
  EXPECT_TRUE(r->At(f).down);
  EXPECT_TRUE(r->At(f).up);
  // Held tells the state after all of the frame's events, while the two edges remember that
  // something happened, so a tap shorter than a frame is not lost.
  EXPECT_FALSE(r->At(f).held);
  EXPECT_FALSE(r->At(f + 1).down || r->At(f + 1).up || r->At(f + 1).held);
}

TEST_F(InputTest, PointerMotionShowsOnTheAxesInItsFrame) {
  InputReader* r = Reader(KeyCode::None);
  const long long f = Now() + 1;
  // Down at (100, 200), two moves in one frame, a move later, then up.
  script.PointerDown(f, {100, 200})
      .MovePointer(f + 1, {30, -20})
      .MovePointer(f + 1, {10, 0})
      .MovePointer(f + 3, {-5, 5})
      .PointerUp(f + 4);
  // Plays f - 1 to f + 5, so that the edge table can look one frame before the press and one after
  // the release.
  t.Frames(7);

  EXPECT_TRUE(r->At(f).pointerDown);
  EXPECT_EQ(r->At(f).mouseX, 0) << "a touch going down is no motion";
  EXPECT_FLOAT_EQ(r->At(f + 1).mouseX, 4.0f);  // 40 pixels at 0.1 per pixel
  EXPECT_FLOAT_EQ(r->At(f + 1).mouseY, -2.0f);
  // Both moves of the frame add up from the press at (100, 200): 100 + 30 + 10 = 140 and 200 - 20
  // + 0 = 180.
  EXPECT_EQ(r->At(f + 1).position, (Vec2{140, 180}));
  EXPECT_EQ(r->At(f + 2).mouseX, 0) << "motion lasts one frame";
  EXPECT_EQ(r->At(f + 2).mouseY, 0);
  EXPECT_FLOAT_EQ(r->At(f + 3).mouseX, -0.5f);
  EXPECT_FLOAT_EQ(r->At(f + 3).mouseY, 0.5f);

  struct Edge {
    long long frame;
    bool down, held, up;
  } edges[] = {{f - 1, false, false, false}, {f, true, true, false}, {f + 2, false, true, false},
               {f + 4, false, false, true}, {f + 5, false, false, false}};
  for (const Edge& e : edges) {
    const auto& s = r->At(e.frame);
    EXPECT_EQ(s.pointerDown, e.down) << "frame " << e.frame - f;
    EXPECT_EQ(s.pointer, e.held) << "frame " << e.frame - f;
    EXPECT_EQ(s.pointerUp, e.up) << "frame " << e.frame - f;
  }
  // The last move takes (140, 180) by (-5, 5) to this spot, and the release does not reset it.
  EXPECT_EQ(r->At(f + 5).position, (Vec2{135, 185})) << "the pointer stays where it went up";
}

TEST_F(InputTest, DragMovesEveryFrameAndViewportFollowsTheScreenSize) {
  input.Settings().screenSize = {1000, 500};
  InputReader* r = Reader(KeyCode::None);
  const long long f = Now() + 1;
  // Down in frame f, one move of (-10, 4) in each of the next three frames, and up in f + 4.
  script.Drag(f, {500, 250}, {-10, 4}, 3);
  t.Frames(6);
  for (long long frame = f + 1; frame <= f + 3; ++frame) {
    EXPECT_TRUE(r->At(frame).pointer);
    EXPECT_FLOAT_EQ(r->At(frame).mouseX, -1.0f);
    EXPECT_FLOAT_EQ(r->At(frame).mouseY, 0.4f);
  }
  EXPECT_TRUE(r->At(f + 4).pointerUp);
  // Can be read after the run because the position outlasts the release, unlike edges and motion.
  const Vec2 vp = Input::PointerViewportPosition();
  EXPECT_FLOAT_EQ(vp.x, 0.47f);  // (500 - 30) / 1000
  EXPECT_FLOAT_EQ(vp.y, 0.524f);  // (250 + 12) / 500
}

TEST_F(InputTest, UnknownAxisReadsZeroAndWarnsOnce) {
  // Real motion in this frame means that a zero from the unknown name is not just the answer of an
  // idle mouse.
  script.MovePointer(Now(), {50, 50});
  t.Frames(1);
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0);
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0);
  EXPECT_EQ(t.log().Count(LogLevel::Warning), 1u);
  EXPECT_NE(t.log().Messages(LogLevel::Warning).at(0).find("Horizontal"), std::string::npos);
}

TEST_F(InputTest, InteractiveEventsFromAnotherThreadArriveAtTheNextFrame) {
  InteractiveInput live;
  input.SetSource(&live);
  InputReader* r = Reader(KeyCode::T);
  std::thread frontEnd([&] {
    live.KeyDown(KeyCode::T);
    live.PointerDown({10, 10});
    live.PointerMovedTo({25, 5});
  });
  // Joining first makes sure all three events are reported before the frame runs, so the result
  // does not depend on thread timing.
  frontEnd.join();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::T)) << "nothing changes between frames";

  // The events carry no frame number; they count for whichever frame runs next, and that is this
  // one.
  const long long f = Now();
  t.Frames(1);
  EXPECT_TRUE(r->At(f).down);
  EXPECT_TRUE(r->At(f).pointerDown);
  // Motion is measured from where the pointer went down, even within one frame: (25 - 10) * 0.1 =
  // 1.5 across and (5 - 10) * 0.1 = -0.5 up.
  EXPECT_FLOAT_EQ(r->At(f).mouseX, 1.5f);
  EXPECT_FLOAT_EQ(r->At(f).mouseY, -0.5f);

  t.Frames(1);
  EXPECT_TRUE(r->At(f + 1).held) << "held until the front end reports the key up";
  EXPECT_FALSE(r->At(f + 1).down);

  live.PointerUp({25, 5});
  live.KeyUp(KeyCode::T);
  // The second frame shows that both up edges are gone again after one frame.
  t.Frames(2);
  EXPECT_TRUE(r->At(f + 2).up);
  EXPECT_FALSE(r->At(f + 2).held);
  EXPECT_TRUE(r->At(f + 2).pointerUp);
  EXPECT_EQ(r->At(f + 2).mouseX, 0) << "an up where the pointer already is adds no motion";
  EXPECT_FALSE(r->At(f + 3).up || r->At(f + 3).pointerUp);
}

// A plain TEST, because the fixture would create an InputSystem. Code that asks for input in a
// world without one must get idle answers.
TEST(InputWithoutSystemTest, EveryQueryReadsIdle) {
  TestWorld t;
  t.Frames(1);
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::T) || Input::GetKey(KeyCode::T) || Input::GetKeyUp(KeyCode::T));
  EXPECT_FALSE(Input::GetPointerDown() || Input::GetPointer() || Input::GetPointerUp());
  EXPECT_EQ(Input::GetAxis(InputAxis::MouseX), 0);
  EXPECT_EQ(Input::PointerPosition(), Vec2{});
}

}  // namespace
