/*
 * Supplies input events to a poller in two ways. A plan keyed by frame number is filled by
 * chainable calls that all go through Add, and its Poll removes what has come due. A mutex-guarded
 * queue takes reports from other threads, with absolute pointer positions turned into deltas, and
 * its Poll empties it.
 */
#include "kits/input/InputSources.h"

#include <algorithm>
#include <utility>

ScriptedInput& ScriptedInput::Add(long long frame, InputEvent event) {
  plan_.emplace(frame, std::move(event));
  return *this;
}

// A hold below 1 counts as 1, so this key-up lands after its key-down: PressKey(10, k, 0) goes up
// in frame 11.
ScriptedInput& ScriptedInput::PressKey(long long frame, int keyCode, int holdFrames) {
  Add(frame, InputEvent::KeyDown(keyCode));
  return Add(frame + std::max(holdFrames, 1), InputEvent::KeyUp(keyCode));
}

ScriptedInput& ScriptedInput::KeyDown(long long frame, int keyCode) { return Add(frame, InputEvent::KeyDown(keyCode)); }
ScriptedInput& ScriptedInput::KeyUp(long long frame, int keyCode) { return Add(frame, InputEvent::KeyUp(keyCode)); }
ScriptedInput& ScriptedInput::PointerDown(long long frame, Vec2 position) {
  return Add(frame, InputEvent::PointerDown(position));
}
ScriptedInput& ScriptedInput::PointerUp(long long frame) { return Add(frame, InputEvent::PointerUp()); }
ScriptedInput& ScriptedInput::MovePointer(long long frame, Vec2 delta) { return Add(frame, InputEvent::PointerMove(delta)); }
ScriptedInput& ScriptedInput::PressButton(long long frame, std::string buttonName) {
  return Add(frame, InputEvent::ButtonPress(std::move(buttonName)));
}

ScriptedInput& ScriptedInput::Drag(long long frame, Vec2 from, Vec2 perFrame, int frames) {
  PointerDown(frame, from);
  for (int i = 1; i <= frames; ++i) MovePointer(frame + i, perFrame);
  return PointerUp(frame + frames + 1);
}

void ScriptedInput::Poll(long long frame, std::vector<InputEvent>& out) {
  auto end = plan_.upper_bound(frame);
  for (auto it = plan_.begin(); it != end; ++it) out.push_back(std::move(it->second));
  // The loop left moved-from events behind, so they must go before the next Poll.
  plan_.erase(plan_.begin(), end);
}

void InteractiveInput::Push(InputEvent event) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(event));
}

void InteractiveInput::PointerDown(Vec2 at) {
  std::lock_guard lock(mutex_);
  // Later motion is measured from the press point; the jump to it queues no move.
  lastPosition_ = at;
  queue_.push_back(InputEvent::PointerDown(at));
}

void InteractiveInput::PointerMovedTo(Vec2 at) { PointerMovedTo(at, {1, 1}); }

void InteractiveInput::PointerMovedTo(Vec2 at, Vec2 scale) {
  std::lock_guard lock(mutex_);
  Vec2 delta{(at.x - lastPosition_.x) * scale.x, (at.y - lastPosition_.y) * scale.y};
  // Stays unscaled: (100,50) to (110,54) with scale (0.5,-1) queues (5,-4), yet the next delta
  // starts at (110,54).
  lastPosition_ = at;
  if (delta.x != 0 || delta.y != 0) queue_.push_back(InputEvent::PointerMove(delta));
}

// Queues the last motion before the release. Both calls lock the non-recursive mutex, so it must
// not be held here.
void InteractiveInput::PointerUp(Vec2 at) {
  PointerMovedTo(at);
  Push(InputEvent::PointerUp());
}

void InteractiveInput::Poll(long long, std::vector<InputEvent>& out) {
  std::vector<InputEvent> taken;
  {
    // The lock covers only the swap, so reporting threads wait briefly.
    std::lock_guard lock(mutex_);
    taken.swap(queue_);
  }
  for (auto& e : taken) out.push_back(std::move(e));
}
