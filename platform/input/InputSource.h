#pragma once
// Where input comes from. The input kit's system asks its source once per frame, in
// BeginFrame, for the events of the frame about to run. A windowed front end feeds what its
// window reports into an InputFeed (the input kit's interactive source).

#include <string>
#include <utility>
#include <vector>

#include "platform/Math.h"

/// One thing done on the input of a frame: a key, the pointer or an on-screen control by name.
struct InputEvent {
  enum class Kind : unsigned char {
    KeyDown,
    KeyUp,
    /// The pointer goes down at `position` (a touch begins there: no motion is counted).
    PointerDown,
    /// The pointer goes up where it is.
    PointerUp,
    /// The pointer moves by `delta` pixels.
    PointerMove,
    /// The on-screen control named `button` is pressed.
    ButtonPress,
  };
  Kind kind = Kind::KeyDown;
  int key = 0;
  Vec2 position;
  Vec2 delta;
  std::string button;

  static InputEvent KeyDown(int key) { return {Kind::KeyDown, key, {}, {}, {}}; }
  static InputEvent KeyUp(int key) { return {Kind::KeyUp, key, {}, {}, {}}; }
  static InputEvent PointerDown(Vec2 at) { return {Kind::PointerDown, 0, at, {}, {}}; }
  static InputEvent PointerUp() { return {Kind::PointerUp, 0, {}, {}, {}}; }
  static InputEvent PointerMove(Vec2 by) { return {Kind::PointerMove, 0, {}, by, {}}; }
  static InputEvent ButtonPress(std::string name) { return {Kind::ButtonPress, 0, {}, {}, std::move(name)}; }
};

/// Gives the input system each frame's events (a person, the autopilot, a recording).
class InputSource {
 public:
  virtual ~InputSource() = default;
  /// Appends, in order, the events of the frame about to run; `frame` is the world's frame
  /// count as that frame's code reads it (Time::FrameCount()).
  virtual void Poll(long long frame, std::vector<InputEvent>& out) = 0;
};

/// What a window reports a person doing, as the input kit takes it: keys by the game's key
/// codes (platform/input/Input.h), pointer positions in pixels from the bottom-left corner.
class InputFeed {
 public:
  virtual ~InputFeed() = default;
  virtual void KeyDown(int keyCode) = 0;
  virtual void KeyUp(int keyCode) = 0;
  virtual void PointerDown(Vec2 at) = 0;
  virtual void PointerUp(Vec2 at) = 0;
  virtual void PointerMovedTo(Vec2 at) = 0;
};
