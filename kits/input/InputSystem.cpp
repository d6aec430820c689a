/*
 * Turns a source's events into input state that stays readable for one frame. BeginFrame clears
 * the last frame's edges and motion, releases old taps, applies the polled events, then presses
 * new taps; that order decides which frame an edge shows in. Systems form a chain through a global
 * pointer to the current one, and the static facade functions forward to it, or return false or
 * zero when there is none.
 */
#include "kits/input/InputSystem.h"

#include "kits/input/ModalRule.h"

#include <utility>

#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/input/Input.h"
#include "platform/input/UiButton.h"

namespace {
InputSystem* g_current = nullptr;
}  // namespace

InputSystem::InputSystem(World& world, InputSource* source, InputSettings settings)
    : world_(world), source_(source), settings_(settings), previous_(g_current) {
  world_.AddSystem(this);
  g_current = this;
}

InputSystem::~InputSystem() {
  world_.RemoveSystem(this);
  // Destroying a system that is not the current one leaves the current one in place.
  if (g_current == this) g_current = previous_;
}

InputSystem* InputSystem::Current() { return g_current; }

void InputSystem::TapKey(int keyCode) { pendingTaps_.push_back(keyCode); }

// Edges come from changes to held_: a repeated key-down for a held key adds no second edge, and
// Release ignores a key that is not held.
void InputSystem::Press(int keyCode) {
  if (held_.insert(keyCode).second) down_.insert(keyCode);
}

void InputSystem::Release(int keyCode) {
  if (held_.erase(keyCode) != 0) up_.insert(keyCode);
}

void InputSystem::BeginFrame() {
  down_.clear();
  up_.clear();
  pointerDown_ = pointerUp_ = false;
  motion_ = {};

  // Runs after up_ is cleared, so the up edge survives, and before polling, so the source can
  // press the same key again this frame. The exchange empties the list, which the tap loop below
  // refills.
  for (int key : std::exchange(tapsToRelease_, {})) Release(key);

  events_.clear();
  if (source_) source_->Poll(world_.FrameCount(), events_);
  // Pressing a control runs gameplay code, which may raise taps or create objects; the event
  // list itself is ours and stays put.
  for (const InputEvent& e : events_) Apply(e);

  // Comes after the events so that taps raised by controls pressed there count now. A key already
  // held is skipped and not listed for release, so a tap can't cut a real hold short; a second tap
  // of one key in the same batch is dropped likewise.
  for (int key : std::exchange(pendingTaps_, {})) {
    if (held_.count(key) != 0) continue;
    Press(key);
    tapsToRelease_.push_back(key);
  }
}

void InputSystem::Apply(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::KeyDown:
      Press(e.key);
      break;
    case InputEvent::Kind::KeyUp:
      Release(e.key);
      break;
    case InputEvent::Kind::PointerDown:
      pointerPosition_ = e.position;
      // A second down while held still moves the position but raises no new edge.
      if (!pointerHeld_) pointerHeld_ = pointerDown_ = true;
      break;
    case InputEvent::Kind::PointerUp:
      if (pointerHeld_) {
        pointerHeld_ = false;
        pointerUp_ = true;
      }
      break;
    case InputEvent::Kind::PointerMove:
      // Several moves in one frame add up: 3 and 4 pixels read as 7.
      motion_.x += e.delta.x;
      motion_.y += e.delta.y;
      pointerPosition_.x += e.delta.x;
      pointerPosition_.y += e.delta.y;
      break;
    case InputEvent::Kind::ButtonPress:
      PressButtonNamed(e.button);
      break;
  }
}

// Presses every matching control, not just the first, in three passes: collect, decide what is
// blocked, press.
void InputSystem::PressButtonNamed(const std::string& name) {
  // Collect first: a press may create objects and grow the world's object list.
  std::vector<Ref<UiButton>> hits;
  for (GameObject* go : world_.AllObjects()) {
    if (go->IsDestroying() || !go->ActiveInHierarchy()) continue;
    std::vector<UiButton*> buttons;
    go->GetComponents(buttons);
    for (UiButton* b : buttons)
      if (b->enabled() && b->Name() == name) hits.emplace_back(b);
  }
  if (hits.empty()) {
    Log::Warning("No active on-screen control named '{}' to press", name);
    return;
  }
  // Decided before any press runs: a press that opens a question does not block its siblings'
  // presses of the same name, and one that closes it does not unblock them.
  const ModalRule rule(world_);
  std::vector<bool> blocked;
  for (const Ref<UiButton>& b : hits) {
    const GameObject* screen = rule.Blocking(b->gameObject());
    if (screen) Log::Debug("On-screen control '{}' is behind the modal panel '{}': press dropped", name, screen->name);
    blocked.push_back(screen != nullptr);
  }
  // blocked runs parallel to hits. Each Ref is resolved just before its press, and a null one
  // skipped, because earlier presses run gameplay code.
  for (size_t i = 0; i < hits.size(); ++i)
    if (UiButton* button = hits[i].Get(); button && !blocked[i]) button->Press();
}

// With the default scale of 0.1, 30 pixels of motion read as 3. An unknown name is remembered in
// warnedAxes_, so polling it each frame logs once.
float InputSystem::Axis(std::string_view name) {
  if (name == InputAxis::MouseX) return motion_.x * settings_.pointerAxisScale;
  if (name == InputAxis::MouseY) return motion_.y * settings_.pointerAxisScale;
  if (warnedAxes_.insert(std::string(name)).second) Log::Warning("Unknown input axis '{}' reads 0", name);
  return 0;
}

// Fractions of the screen, not clamped: x 960 of 1920 gives 0.5. A size of zero or less gives 0
// instead of dividing.
Vec2 InputSystem::PointerViewportPosition() const {
  const Vec2 size = settings_.screenSize;
  return {size.x > 0 ? pointerPosition_.x / size.x : 0, size.y > 0 ? pointerPosition_.y / size.y : 0};
}

// The facade: idle without a system.

bool Input::GetKeyDown(int keyCode) {
  const InputSystem* s = InputSystem::Current();
  return s && s->KeyDown(keyCode);
}
bool Input::GetKey(int keyCode) {
  const InputSystem* s = InputSystem::Current();
  return s && s->KeyHeld(keyCode);
}
bool Input::GetKeyUp(int keyCode) {
  const InputSystem* s = InputSystem::Current();
  return s && s->KeyUp(keyCode);
}
float Input::GetAxis(std::string_view axisName) {
  InputSystem* s = InputSystem::Current();
  return s ? s->Axis(axisName) : 0.0f;
}
bool Input::GetPointerDown() {
  const InputSystem* s = InputSystem::Current();
  return s && s->PointerDown();
}
bool Input::GetPointer() {
  const InputSystem* s = InputSystem::Current();
  return s && s->PointerHeld();
}
bool Input::GetPointerUp() {
  const InputSystem* s = InputSystem::Current();
  return s && s->PointerUp();
}
Vec2 Input::PointerPosition() {
  const InputSystem* s = InputSystem::Current();
  return s ? s->PointerPosition() : Vec2{};
}
Vec2 Input::PointerViewportPosition() {
  const InputSystem* s = InputSystem::Current();
  return s ? s->PointerViewportPosition() : Vec2{};
}

namespace {
// A function-local static is built on first use, so labels can be set during static initialization
// too.
std::function<std::string(int)>& KeyLabels() {
  static std::function<std::string(int)> labels;
  return labels;
}
}  // namespace

std::string Input::KeyLabel(int keyCode) {
  // An installed function answers for every key; the rules below are not a fallback for its
  // results.
  if (const auto& labels = KeyLabels()) return labels(keyCode);
  if (keyCode >= 'a' && keyCode <= 'z') return std::string(1, static_cast<char>(keyCode - 'a' + 'A'));
  if (keyCode == KeyCode::Space) return "Space";
  // Printable ASCII without the space; other codes get a numbered label, such as "Key200" for 200.
  if (keyCode > 32 && keyCode < 127) return std::string(1, static_cast<char>(keyCode));
  return "Key" + std::to_string(keyCode);
}

// Passing an empty function brings the built-in labels back.
void Input::SetKeyLabels(std::function<std::string(int)> labels) { KeyLabels() = std::move(labels); }
