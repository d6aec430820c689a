#pragma once
// The input kit's sources (the seam itself is platform/input/InputSource.h): a scripted source
// replays a plan (tests, headless runs), an interactive one queues what a windowed front end
// reports from its own thread.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input/InputSource.h"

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
class InteractiveInput final : public InputSource, public InputFeed {
 public:
  void Push(InputEvent event);
  void KeyDown(int keyCode) override { Push(InputEvent::KeyDown(keyCode)); }
  void KeyUp(int keyCode) override { Push(InputEvent::KeyUp(keyCode)); }
  /// Pointer positions in pixels from the bottom-left corner; motion is the difference from
  /// the last reported position.
  void PointerDown(Vec2 at) override;
  void PointerUp(Vec2 at) override;
  void PointerMovedTo(Vec2 at) override;
  /// The same with the motion scaled per axis (a camera drag's sensitivity and invert).
  void PointerMovedTo(Vec2 at, Vec2 scale);
  void PressButton(std::string buttonName) { Push(InputEvent::ButtonPress(std::move(buttonName))); }

  void Poll(long long frame, std::vector<InputEvent>& out) override;

 private:
  std::mutex mutex_;
  std::vector<InputEvent> queue_;
  Vec2 lastPosition_;
};
