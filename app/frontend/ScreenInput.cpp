#include "app/frontend/ScreenInput.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "app/Settings.h"
#include "app/WindowSession.h"
#include "app/frontend/AdScreen.h"
#include "app/frontend/CanvasPainter.h"
#include "app/frontend/SettingsScreen.h"
#include "kits/input/InputSources.h"
#include "platform/input/UiButton.h"
#include "platform/ui/Ui.h"
#include "runtime/window/GameWindow.h"

Vec2 ScreenInput::WindowSize() const {
  int w = 0, h = 0;
  session_.Window().WindowSize(w, h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

void ScreenInput::Release() {
  if (mouseLook_) SDL_SetRelativeMouseMode(SDL_FALSE);
  mouseLook_ = false;
}

void ScreenInput::DrawStick(Vec2 size) const {
  if (!stickDown_) return;
  // The stick where the thumb went down, and the thumb.
  ImDrawList* list = ImGui::GetForegroundDrawList();
  const float radius = size.y * 0.09f;
  const float scale = UiLayout::Scale(size);
  list->AddCircle({stickOrigin_.x, size.y - stickOrigin_.y}, radius, IM_COL32(255, 255, 255, 150), 40, 3 * scale);
  list->AddCircleFilled({stickAt_.x, size.y - stickAt_.y}, radius * 0.45f, IM_COL32(255, 255, 255, 110), 24);
}

void ScreenInput::MoveStick(Vec2 at) {
  stickAt_ = at;
  InteractiveInput* in = session_.Interactive();
  if (!in) return;
  // A dead zone of a few percent of the window's height, so that a resting thumb stands still.
  const float dead = WindowSize().y * 0.03f;
  const Vec2 d{at.x - stickOrigin_.x, at.y - stickOrigin_.y};
  const bool want[4] = {d.y > dead, d.y < -dead, d.x < -dead, d.x > dead};
  const char* actions[4] = {"forward", "back", "left", "right"};
  for (int i = 0; i < 4; ++i) {
    const KeyBinding* b = settings_.Find(actions[i]);
    const int key = b ? b->gameKey : 0;
    if (want[i] && stickKeys_[i] == 0 && key != 0) {
      in->KeyDown(key);
      stickKeys_[i] = key;
    } else if (!want[i] && stickKeys_[i] != 0) {
      in->KeyUp(stickKeys_[i]);
      stickKeys_[i] = 0;
    }
  }
}

void ScreenInput::UpdateMouseLook() {
  bool want = session_.Interactive() != nullptr && session_.Window().Focused() && !SettingsScreen::Open() &&
              !AdScreen::Shown();
  if (want) {
    bool controls = false;
    for (GameObject* go : UiLayout::DrawOrder()) {
      if (IsModalScreen(*go)) {
        want = false;
        break;
      }
      if (const UiRole* r = go->GetComponent<UiRole>()) {
        // A panel chosen from by pointer brings the cursor back while it is open.
        if (r->role == UiRoleKind::PointerPanel) {
          want = false;
          break;
        }
        controls |= r->role == UiRoleKind::MouseLookControls;
      }
    }
    want = want && controls;
  }
  if (want == mouseLook_) return;
  mouseLook_ = want;
  SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
}

namespace {
// True when the frontmost shown modal screen lets presses off its controls reach the pointer.
bool FrontModalPassesPointer() {
  const std::vector<GameObject*> order = UiLayout::DrawOrder();
  for (size_t i = order.size(); i-- > 0;)
    if (IsModalScreen(*order[i])) {
      const UiRect* r = order[i]->GetComponent<UiRect>();
      return r && r->passesPointer;
    }
  return false;
}
}  // namespace

bool ScreenInput::PressFirstShown(const std::vector<std::string>& buttons) {
  InteractiveInput* in = session_.Interactive();
  const Vec2 window = WindowSize();
  for (const std::string& name : buttons)
    for (GameObject* go : UiLayout::DrawOrder()) {
      UiButton* b = go->GetComponent<UiButton>();
      if (!b || b->Name() != name) continue;
      // Reachable as a click at its middle would be: not behind a modal screen.
      Rect r = UiLayout::Resolve(*go, window);
      if (UiLayout::ButtonAt({r.x + r.width / 2, r.y + r.height / 2}, window) != b) continue;
      if (in) in->PressButton(name);
      return true;
    }
  return false;
}

Vec2 ScreenInput::LookScale() const {
  return {settings_.mouseSensitivity, settings_.mouseSensitivity * (settings_.invertY ? -1.0f : 1.0f)};
}

bool ScreenInput::HandleEvent(const SDL_Event& e) {
  InteractiveInput* in = session_.Interactive();
  if (!in) return false;  // the autopilot plays
  const Vec2 window = WindowSize();

  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;  // the finger events handle touches
      if (e.button.button != SDL_BUTTON_LEFT) return true;
      if (mouseLook_) {
        keysInUse_ = true;
        // With the cursor captured, the left button fires.
        const KeyBinding* fire = settings_.Find("fire");
        if (fire && fire->gameKey) e.type == SDL_MOUSEBUTTONDOWN ? in->KeyDown(fire->gameKey) : in->KeyUp(fire->gameKey);
        return true;
      }
      const Vec2 at{static_cast<float>(e.button.x), window.y - static_cast<float>(e.button.y)};
      if (e.type == SDL_MOUSEBUTTONUP) {
        if (std::exchange(mouseDragging_, false)) {
          in->PointerUp(at);
          return true;
        }
        // The release of a click a control took is the control's too: the game never saw it go down.
        return std::exchange(mouseOnControl_, false);
      }
      if (UiButton* b = UiLayout::ButtonAt(at, window)) {
        // A hidden touch-only control is not there to be clicked.
        if (!(keysInUse_ && IsTouchOnly(b->gameObject()))) in->PressButton(b->Name());
        mouseOnControl_ = true;
        return true;
      }
      mouseOnControl_ = UiLayout::TakesPress(at, window);
      if (mouseOnControl_ && FrontModalPassesPointer()) {
        // Off the controls of a screen that passes the pointer the left button drags, as a
        // finger does (the big map follows it).
        mouseOnControl_ = false;
        mouseDragging_ = true;
        in->PointerDown(at);
        return true;
      }
      return mouseOnControl_;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
      if (mouseDragging_ && !mouseLook_) {
        in->PointerMovedTo({static_cast<float>(e.motion.x), window.y - static_cast<float>(e.motion.y)});
        return true;
      }
      // A free cursor's drift is no drag: only motion with the button held reaches the game,
      // which would read the drift as the camera's.
      if (!mouseLook_) return (e.motion.state & SDL_BUTTON_LMASK) == 0 || mouseOnControl_;
      keysInUse_ = true;
      const Vec2 s = LookScale();
      in->Push(InputEvent::PointerMove({static_cast<float>(e.motion.xrel) * s.x, -static_cast<float>(e.motion.yrel) * s.y}));
      return true;
    }
    case SDL_FINGERDOWN: {
      Vec2 at{e.tfinger.x * window.x, (1 - e.tfinger.y) * window.y};
      keysInUse_ = false;  // the touch controls come back with the first touch
      if (UiButton* b = UiLayout::ButtonAt(at, window)) {
        in->PressButton(b->Name());
        fingersOnControls_.push_back(e.tfinger.fingerId);
      } else if (UiLayout::TakesPress(at, window) && !FrontModalPassesPointer()) {
        fingersOnControls_.push_back(e.tfinger.fingerId);
      } else if (!stickDown_ && session_.GetWorld().ActiveSceneIndex() == 1 &&
                 RectContains(StickZone(window), at)) {
        stickDown_ = true;
        stickFinger_ = e.tfinger.fingerId;
        stickOrigin_ = stickAt_ = at;
      } else if (!cameraFingerDown_) {
        cameraFingerDown_ = true;
        cameraFinger_ = e.tfinger.fingerId;
        in->PointerDown(at);
      }
      return true;
    }
    case SDL_FINGERMOTION: {
      if (stickDown_ && e.tfinger.fingerId == stickFinger_) MoveStick({e.tfinger.x * window.x, (1 - e.tfinger.y) * window.y});
      // A drag that turns the camera takes the look settings; one on the big map does not.
      if (cameraFingerDown_ && e.tfinger.fingerId == cameraFinger_)
        in->PointerMovedTo({e.tfinger.x * window.x, (1 - e.tfinger.y) * window.y}, mouseLook_ ? LookScale() : Vec2{1, 1});
      return true;
    }
    case SDL_FINGERUP: {
      std::erase(fingersOnControls_, e.tfinger.fingerId);
      if (stickDown_ && e.tfinger.fingerId == stickFinger_) {
        MoveStick(stickOrigin_);  // lets go of every walk key
        stickDown_ = false;
      }
      if (cameraFingerDown_ && e.tfinger.fingerId == cameraFinger_) {
        cameraFingerDown_ = false;
        in->PointerUp({e.tfinger.x * window.x, (1 - e.tfinger.y) * window.y});
      }
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      if (down && e.key.repeat != 0) return true;
      const int key = KeyCodeFromSdl(e.key.keysym.sym);
      if (key == 0) return false;
      if (down) keysInUse_ = true;
      if (down && key == KeyCode::Escape && SettingsScreen::Open()) {
        SettingsScreen::Close();
        return true;
      }
      if (const KeyBinding* b = settings_.ForKey(key); b && !b->buttons.empty()) {
        if (down) PressFirstShown(b->buttons);
        return true;
      }
      const int game = settings_.GameKeyFor(key);
      // The window hands an unbound key on as it is (or drops it, when the game has no code for it).
      if (game == key) return false;
      if (game != 0) down ? in->KeyDown(game) : in->KeyUp(game);
      return true;
    }
    default: return false;
  }
}
