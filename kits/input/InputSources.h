#pragma once
// Where input comes from. The input system asks its source once per frame, in BeginFrame, for
// the events of the frame about to run; a scripted source replays a plan (tests, headless
// runs), an interactive one queues what a windowed front end reports from its own thread.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Math.h"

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

class InputSource {
 public:
  virtual ~InputSource() = default;
  /// Appends, in order, the events of the frame about to run; `frame` is the world's frame
  /// count as that frame's code reads it (Time::FrameCount()).
  virtual void Poll(long long frame, std::vector<InputEvent>& out) = 0;
};

/// A plan of input by frame number (Time::FrameCount() of the frame that sees it). Events
/// planned for a frame that has already been sampled arrive in the next sampled frame.
class ScriptedInput final : public InputSource {
 public:
  /// Key down in `frame`, held through frame + holdFrames - 1, up in frame + holdFrames.
  ScriptedInput& PressKey(long long frame, int keyCode, int holdFrames = 1);
  ScriptedInput& KeyDown(long long frame, int keyCode);
  ScriptedInput& KeyUp(long long frame, int keyCode);
  ScriptedInput& PointerDown(long long frame, Vec2 position);
  ScriptedInput& PointerUp(long long frame);
  /// Moves the pointer by delta pixels in `frame` (the axes read it in that frame).
  ScriptedInput& MovePointer(long long frame, Vec2 delta);
  /// Down at `from` in `frame`, then moved by `perFrame` in each of the next `frames` frames,
  /// up in the frame after the last move.
  ScriptedInput& Drag(long long frame, Vec2 from, Vec2 perFrame, int frames);
  /// Presses the on-screen control with this name in `frame`.
  ScriptedInput& PressButton(long long frame, std::string buttonName);
  ScriptedInput& Add(long long frame, InputEvent event);

  /// Events not delivered yet.
  size_t PendingCount() const { return plan_.size(); }

  void Poll(long long frame, std::vector<InputEvent>& out) override;

 private:
  // Same-frame events keep the order they were planned in.
  std::multimap<long long, InputEvent> plan_;
};

/// Events reported by a front end from any thread; the main thread drains them at BeginFrame.
class InteractiveInput final : public InputSource {
 public:
  void Push(InputEvent event);
  void KeyDown(int keyCode) { Push(InputEvent::KeyDown(keyCode)); }
  void KeyUp(int keyCode) { Push(InputEvent::KeyUp(keyCode)); }
  /// Pointer positions in pixels from the bottom-left corner; motion is the difference from
  /// the last reported position.
  void PointerDown(Vec2 at);
  void PointerUp(Vec2 at);
  void PointerMovedTo(Vec2 at);
  /// The same with the motion scaled per axis (a camera drag's sensitivity and invert).
  void PointerMovedTo(Vec2 at, Vec2 scale);
  void PressButton(std::string buttonName) { Push(InputEvent::ButtonPress(std::move(buttonName))); }

  void Poll(long long frame, std::vector<InputEvent>& out) override;

 private:
  std::mutex mutex_;
  std::vector<InputEvent> queue_;
  Vec2 lastPosition_;
};
