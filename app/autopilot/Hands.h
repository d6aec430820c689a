#pragma once
// The autopilot's hands: what it wants held, tapped and pressed this frame, turned into the
// input kit's events (a tap is down for one frame and up in the next).

#include <set>
#include <string>
#include <vector>

#include "kits/input/InputSources.h"

struct Hands {
  std::set<int> held;
  std::set<int> want;
  std::set<int> tapNow, tapRelease;
  std::vector<std::string> presses;
  float turnPixels = 0;
  std::vector<InputEvent> pointer;

  /// Keeps a key down for this frame (it is let go in the first frame not asking for it).
  void Hold(int key) { want.insert(key); }
  /// Presses a key for one frame.
  void Tap(int key) { tapNow.insert(key); }
  /// Presses an on-screen control by name.
  void Press(std::string name) { presses.push_back(std::move(name)); }

  /// Appends this frame's events (keys, control presses, pointer, turn) and starts the next frame empty.
  void Emit(std::vector<InputEvent>& out);
};
