/*
 * Turns SDL controller events into game keys, pointer moves and presses of on-screen buttons.
 * HandleEvent stores axis values and reacts to buttons at once, while Update runs the work that
 * depends on time or on the current screen: trigger meaning, camera turning and keeping the focus
 * on a reachable control. In play, sticks, triggers and buttons share one count of holders per
 * game key, so a key goes up when its last holder lets go. On other screens the focus is kept as a
 * control's name and looked up again in the present layout whenever it is needed.
 */
#include "app/Gamepad.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/GamepadButtons.h"
#include "kits/ads/AdsSystem.h"
#include "kits/input/InputSources.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/input/UiButton.h"
#include "platform/ui/Ui.h"
#include "runtime/sdl/SdlSubsystem.h"
#include "runtime/ui/UiRenderer.h"

// HandleEvent compares SDL's button numbers with PadButton values directly, without a conversion,
// so the two numberings must agree.
static_assert(PadButton::A == SDL_CONTROLLER_BUTTON_A && PadButton::Start == SDL_CONTROLLER_BUTTON_START &&
              PadButton::DpadRight == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);

namespace {

// Indexes into slots_, which has room for exactly these six; another part needs a larger array.
enum Slot { kForward, kBack, kLeft, kRight, kRightTrigger, kLeftTrigger };

// B: the first of these shown closes what is open (a question's "No" before the screen behind it).
const std::vector<std::string> kBackButtons = {"ConfirmNo", "NoThanks", "CashOk",   "HouseAdClose", "SettingsClose",
                                               "Close",     "CloseMap", "Back",     "ResumeGame"};

struct Reachable {
  std::string name;
  Rect rect;
};

// The controls a click at their middle would press, in drawing order.
std::vector<Reachable> ReachableControls(Vec2 window) {
  std::vector<Reachable> out;
  if (!World::HasCurrent()) return out;
  for (GameObject* go : UiLayout::DrawOrder()) {
    UiButton* b = go->GetComponent<UiButton>();
    if (!b || !b->IsActiveAndEnabled()) continue;
    const Rect r = UiLayout::Resolve(*go, window);
    // A control whose middle is covered by another button is left out: the hit test then returns
    // the other one.
    if (UiLayout::ButtonAt({r.x + r.width / 2, r.y + r.height / 2}, window) != b) continue;
    // Focus and presses go by name, so a name may appear once; the first in drawing order is kept.
    if (std::none_of(out.begin(), out.end(), [&](const Reachable& c) { return c.name == b->Name(); }))
      out.push_back({b->Name(), r});
  }
  return out;
}

// Presses the first of `names` that is reachable; false when none is.
bool PressFirstReachable(const std::vector<std::string>& names, const GamepadHost& host) {
  // The outer loop runs over the names, so their order decides which button wins, not the drawing
  // order.
  const std::vector<Reachable> controls = ReachableControls(host.window);
  for (const std::string& name : names)
    for (const Reachable& c : controls)
      if (c.name == name) {
        // Without an input the press is dropped, yet the result is still true: the control was
        // found.
        if (host.input) host.input->PressButton(name);
        return true;
      }
  return false;
}

bool Driving() {
  const PlayerCharacter* pc = World::HasCurrent() ? PlayerCharacter::Instance() : nullptr;
  return pc && pc->IsInVehicle();
}

// The raw range is lopsided: -32768 / 32767 is slightly below -1, so the clamp brings it back to
// -1.
float Axis(Sint16 raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }

// An unknown action gives 0, which Hold, Release and SetHeld treat as no key.
int GameKey(const Settings& s, const char* action) {
  const KeyBinding* b = s.Find(action);
  return b ? b->gameKey : 0;
}

}  // namespace

// The controller is closed before the subsystem that serves it. Held keys get no key-up here,
// since there is no host to send it to; Stop does that.
Gamepad::~Gamepad() {
  if (controller_) SDL_GameControllerClose(controller_);
  controller_ = nullptr;
  subsystem_.reset();
}

void Gamepad::Start() {
  if (subsystem_) return;
  auto subsystem = std::make_unique<SdlSubsystem>(SDL_INIT_GAMECONTROLLER);
  if (!subsystem->Ok()) {
    Log::Warning("No gamepad: {}", subsystem->Error());
    return;
  }
  // Kept only on success, so after a failed start a later call tries again, and HandleEvent opens
  // nothing in the meantime.
  subsystem_ = std::move(subsystem);
  for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i)
    if (SDL_IsGameController(i)) Open(i);
}

void Gamepad::Stop(const GamepadHost& host) {
  ReleaseAll(host);
  if (controller_) SDL_GameControllerClose(controller_);
  controller_ = nullptr;
  id_ = -1;
  subsystem_.reset();
}

void Gamepad::Open(int deviceIndex) {
  controller_ = SDL_GameControllerOpen(deviceIndex);
  if (!controller_) return;
  // Later events name the controller by this instance id, not by the device index it was opened
  // with. The axes are cleared so that a previous pad's deflection does not carry over.
  id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
  std::fill(std::begin(axes_), std::end(axes_), 0.0f);
  const char* name = SDL_GameControllerName(controller_);
  Log::Info("Gamepad connected: {}", name ? name : "unnamed");
}

void Gamepad::Hold(int key, const GamepadHost& host) {
  if (key == 0) return;
  // The key goes down for its first holder. In a vehicle, the stick pushed forward and the right
  // trigger both hold the "forward" key: the count is 2 after one KeyDown, and letting go of the
  // trigger leaves 1, so the key stays down.
  if (held_[key]++ == 0 && host.input) host.input->KeyDown(key);
}

void Gamepad::Release(int key, const GamepadHost& host) {
  auto it = held_.find(key);
  if (key == 0 || it == held_.end()) return;
  if (--it->second == 0) {
    held_.erase(it);
    if (host.input) host.input->KeyUp(key);
  }
}

void Gamepad::ReleaseAll(const GamepadHost& host) {
  // One KeyUp per key, whatever its count. The three records must be cleared together: a slot left
  // filled would make SetHeld believe its key is still down and not press it again.
  if (host.input)
    for (const auto& [key, count] : held_) host.input->KeyUp(key);
  held_.clear();
  std::fill(std::begin(slots_), std::end(slots_), 0);
  buttonKeys_.clear();
}

void Gamepad::SetHeld(int slot, int key, bool want, const GamepadHost& host) {
  // Lets go of the old key when the part is at rest or its key has changed, then takes the new
  // one. A player who gets into a vehicle with the right trigger pulled has the "fire" key
  // released and the "forward" key pressed on the next update, without moving the trigger.
  if (slots_[slot] != 0 && (!want || slots_[slot] != key)) {
    Release(slots_[slot], host);
    slots_[slot] = 0;
  }
  if (want && key != 0 && slots_[slot] == 0) {
    Hold(key, host);
    slots_[slot] = key;
  }
}

void Gamepad::UpdatePlayKeys(const GamepadHost& host) {
  if (!host.settings) return;
  const Settings& s = *host.settings;
  const float x = axes_[SDL_CONTROLLER_AXIS_LEFTX], y = axes_[SDL_CONTROLLER_AXIS_LEFTY];
  // SDL's stick y grows downwards: pushed away is negative.
  SetHeld(kForward, GameKey(s, "forward"), y < -kDeadZone, host);
  SetHeld(kBack, GameKey(s, "back"), y > kDeadZone, host);
  SetHeld(kLeft, GameKey(s, "left"), x < -kDeadZone, host);
  SetHeld(kRight, GameKey(s, "right"), x > kDeadZone, host);
  const bool right = axes_[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] > 0.5f;
  const bool left = axes_[SDL_CONTROLLER_AXIS_TRIGGERLEFT] > 0.5f;
  const bool driving = Driving();
  SetHeld(kRightTrigger, GameKey(s, driving ? "forward" : "fire"), right, host);
  // On foot the left trigger holds nothing, and leaving a vehicle with it pulled releases the key.
  SetHeld(kLeftTrigger, GameKey(s, "back"), left && driving, host);
}

bool Gamepad::HandleEvent(const SDL_Event& e, const GamepadHost& host) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // For this event `which` is a device index, as Open expects; for the removal below it is an
      // instance id. Further pads are ignored while one is open.
      if (!controller_ && subsystem_) Open(e.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED: {
      if (e.cdevice.which != id_) return true;
      ReleaseAll(host);
      SDL_GameControllerClose(controller_);
      controller_ = nullptr;
      id_ = -1;
      Log::Info("Gamepad disconnected");
      for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i)
        if (SDL_IsGameController(i)) Open(i);
      // A player whose pad came out cannot pause by it: the game waits for them.
      if (!controller_ && host.inCity && host.playing) PressFirstReachable({"Pause"}, host);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      // The upper bound keeps the axis number inside axes_, which has SDL_CONTROLLER_AXIS_MAX
      // entries.
      if (e.caxis.which != id_ || e.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) return true;
      axes_[e.caxis.axis] = Axis(e.caxis.value);
      if (host.playing) {
        UpdatePlayKeys(host);
      } else if (!host.widgetsOpen && (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)) {
        // The left stick moves the focus one step per push.
        const float x = axes_[SDL_CONTROLLER_AXIS_LEFTX], y = axes_[SDL_CONTROLLER_AXIS_LEFTY];
        // One step is taken when the larger deflection passes 0.6, and the next needs a return to
        // 0.6 or less first. With x going 0.5, 0.7, 0.9 the focus moves once. The stick's y is
        // flipped for MoveFocus, where up is positive.
        const bool pushed = std::max(std::fabs(x), std::fabs(y)) > 0.6f;
        if (pushed && !stickNavigated_) {
          if (std::fabs(x) > std::fabs(y))
            MoveFocus(x > 0 ? 1 : -1, 0, host.window);
          else
            MoveFocus(0, y > 0 ? -1 : 1, host.window);
        }
        stickNavigated_ = pushed;
      }
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      if (e.cbutton.which != id_ || !host.settings) return true;
      const int button = e.cbutton.button;
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      if (!down) {
        // Goes by the key noted at the press, so a binding changed in between still releases the
        // right one. It comes before the ad and screen checks, so a button let go under an ad does
        // not leave its key held.
        if (auto it = buttonKeys_.find(button); it != buttonKeys_.end()) {
          Release(it->second, host);
          buttonKeys_.erase(it);
        }
        return true;
      }
      // An ad covers everything; A or B closes it once it can be closed.
      if (AdsSystem* ads = AdsSystem::Current(); ads && ads->OnScreen()) {
        if ((button == PadButton::A || button == PadButton::B) && ads->CanClose()) ads->Close();
        return true;
      }
      if (host.widgetsOpen && button != PadButton::B) return false;  // the widgets' navigation reads the pad
      if (!host.playing) {
        switch (button) {
          case PadButton::DpadUp: MoveFocus(0, 1, host.window); return true;
          case PadButton::DpadDown: MoveFocus(0, -1, host.window); return true;
          case PadButton::DpadLeft: MoveFocus(-1, 0, host.window); return true;
          case PadButton::DpadRight: MoveFocus(1, 0, host.window); return true;
          case PadButton::A:
            // The screen may have changed since the last frame, so the focus is checked before it
            // is pressed.
            ValidateFocus(host.window);
            if (!focus_.empty() && host.input) host.input->PressButton(focus_);
            return true;
          case PadButton::B:
            PressFirstReachable(kBackButtons, host);
            return true;
          default: break;
        }
      }
      // Reached in play by any button, and on other screens by those the switch above does not
      // take.
      const KeyBinding* b = host.settings->ForPadButton(button);
      if (!b) return true;
      // An action with on-screen buttons presses the first one reachable, on any screen. One with
      // just a game key holds it, in play only, and a repeated press without a release is not
      // counted twice.
      if (!b->buttons.empty()) {
        PressFirstReachable(b->buttons, host);
      } else if (host.playing && b->gameKey != 0 && !buttonKeys_.count(button)) {
        Hold(b->gameKey, host);
        buttonKeys_[button] = b->gameKey;
      }
      return true;
    }
    default: return false;
  }
}

void Gamepad::Update(const GamepadHost& host) {
  if (!controller_) return;
  if (!host.playing) {
    if (!held_.empty()) ReleaseAll(host);
    ValidateFocus(host.window);
    return;
  }
  if (!host.input || !host.settings) return;
  // The triggers' meaning follows getting in and out.
  UpdatePlayKeys(host);
  const float x = axes_[SDL_CONTROLLER_AXIS_RIGHTX], y = axes_[SDL_CONTROLLER_AXIS_RIGHTY];
  if (std::max(std::fabs(x), std::fabs(y)) < kDeadZone) return;
  // Game time, not the drawing's: the same turn per step however fast frames are drawn.
  const float rate = kTurnRate * host.settings->stickSensitivity * Time::UnscaledDeltaTime();
  // With the stick fully right, a sensitivity of 1 and a step of 1/60 s, x moves by 600 / 60 = 10
  // pixels. Stick y grows downwards, so pushing away (-1) gives +10, or -10 when inverted.
  const float dy = -y * rate * (host.settings->invertY ? -1.0f : 1.0f);
  host.input->Push(InputEvent::PointerMove({x * rate, dy}));
}

void Gamepad::ValidateFocus(Vec2 window) {
  const std::vector<Reachable> controls = ReachableControls(window);
  // A focus that can still be reached stays where it is, so running this each frame does not undo
  // the player's moves.
  if (std::any_of(controls.begin(), controls.end(), [&](const Reachable& c) { return c.name == focus_; })) return;
  // A new screen: the control nearest its top left.
  focus_.clear();
  float best = std::numeric_limits<float>::max();
  for (const Reachable& c : controls) {
    // Rectangles count y from the bottom, so the bracket is the gap above the control, weighted
    // four times its distance from the left. In a window 720 high, a control at x 100 with its top
    // at 660 scores 60 * 4 + 100 = 340 and beats one at x 20 with its top at 560, which scores
    // 660.
    const float score = (window.y - (c.rect.y + c.rect.height)) * 4 + c.rect.x;
    if (score < best) best = score, focus_ = c.name;
  }
}

void Gamepad::MoveFocus(int dx, int dy, Vec2 window) {
  ValidateFocus(window);
  const std::vector<Reachable> controls = ReachableControls(window);
  auto from = std::find_if(controls.begin(), controls.end(), [&](const Reachable& c) { return c.name == focus_; });
  // With nothing reachable there is no place to start from, and the focus stays empty.
  if (from == controls.end()) return;
  const Vec2 at{from->rect.x + from->rect.width / 2, from->rect.y + from->rect.height / 2};
  float best = std::numeric_limits<float>::max();
  std::string next;
  for (const Reachable& c : controls) {
    if (c.name == focus_) continue;
    const Vec2 d{c.rect.x + c.rect.width / 2 - at.x, c.rect.y + c.rect.height / 2 - at.y};
    const float along = d.x * static_cast<float>(dx) + d.y * static_cast<float>(dy);
    // Drops controls behind the focused one or level with it; the margin is one pixel.
    if (along <= 1) continue;
    // The sideways distance counts double. Moving right, a control 200 ahead and in line scores
    // 200, while one 120 ahead but 90 to the side scores 120 + 180 = 300 and loses.
    const float across = std::fabs(d.x * static_cast<float>(dy)) + std::fabs(d.y * static_cast<float>(dx));
    // Straight ahead beats a little nearer but far off to the side.
    const float score = along + 2 * across;
    if (score < best) best = score, next = c.name;
  }
  // With nothing in that direction the focus stays; it does not wrap round.
  if (!next.empty()) focus_ = next;
}

void Gamepad::DrawFocus(UiRenderer& ui, Vec2 size) const {
  const std::optional<Rect> r = FocusRect(size);
  if (!r) return;
  const float s = UiLayout::Scale(size);
  ui.OutlineRect({r->x - 4 * s, r->y - 4 * s, r->width + 8 * s, r->height + 8 * s}, {1, 0.85f, 0.2f, 1}, 4 * s, 12 * s);
}

// Resolves the layout for the size passed in, so the result is in the caller's units: DrawFocus
// passes drawable pixels, events pass the window's size.
std::optional<Rect> Gamepad::FocusRect(Vec2 window) const {
  if (!controller_ || focus_.empty()) return std::nullopt;
  for (const Reachable& c : ReachableControls(window))
    if (c.name == focus_) return c.rect;
  return std::nullopt;
}
