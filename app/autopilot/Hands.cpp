#include "app/autopilot/Hands.h"

#include <cmath>

void Hands::Emit(std::vector<InputEvent>& out) {
  // A tap is down for one frame and up in the next; a held key of the same code lets go first.
  std::set<int> down = want;
  for (int k : tapRelease) down.erase(k);
  for (int k : tapNow)
    if (!held.count(k)) down.insert(k);
  for (auto it = held.begin(); it != held.end();) {
    if (!down.count(*it)) {
      out.push_back(InputEvent::KeyUp(*it));
      it = held.erase(it);
    } else {
      ++it;
    }
  }
  for (int k : down)
    if (held.insert(k).second) out.push_back(InputEvent::KeyDown(k));
  tapRelease.clear();
  for (int k : tapNow)
    if (!want.count(k)) tapRelease.insert(k);
  tapNow.clear();
  want.clear();
  for (std::string& name : presses) out.push_back(InputEvent::ButtonPress(std::move(name)));
  presses.clear();
  for (InputEvent& e : pointer) out.push_back(std::move(e));
  pointer.clear();
  if (std::abs(turnPixels) > 0.01f) out.push_back(InputEvent::PointerMove({turnPixels, 0}));
  turnPixels = 0;
}
