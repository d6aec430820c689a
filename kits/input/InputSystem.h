#pragma once
// The input kit's system: samples its source in BeginFrame (step 1 of the frame, before any
// other code) and serves the Input facade for the rest of the frame.
//
// - Edges (key down / up, pointer down / up) and motion hold for exactly the sampled frame.
// - A key that goes down and up within one frame reads down and up in that frame, not held.
// - On-screen controls pressed by the source are pressed during BeginFrame; the key-downs they
//   raise show in that same frame. Key taps raised by code (UiButton::Press, TapKey) between
//   frames or during a frame show in the next sampled frame. A tapped key goes up in the frame
//   after its down frame.
// - A press by name skips controls the modal rule cuts off (kits/input/ModalRule.h, the same
//   rule as a window's clicks) and logs that at debug level; UiButton::Press() from code is
//   not filtered.

#include <set>
#include <string>
#include <vector>

#include "kits/input/InputSources.h"
#include "platform/World.h"

struct InputSettings {
  /// Axis units per pixel of pointer motion.
  float pointerAxisScale = 0.1f;
  /// Screen size in pixels, for viewport positions (the front end sets the real one).
  Vec2 screenSize{1920, 1080};
};

class InputSystem final : public System {
 public:
  /// Joins the world's frame loop and becomes the current input system; must not outlive the
  /// world. The source is not owned.
  explicit InputSystem(World& world, InputSource* source = nullptr, InputSettings settings = {});
  /// Leaves the frame loop; the previously constructed system becomes current again.
  ~InputSystem() override;
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  /// The system the Input facade reads, or nullptr.
  static InputSystem* Current();

  void SetSource(InputSource* source) { source_ = source; }
  InputSettings& Settings() { return settings_; }

  /// Raises a one-frame press of a key from code (an on-screen control). Ignored for a key
  /// already held.
  void TapKey(int keyCode);

  void BeginFrame() override;

  bool KeyDown(int keyCode) const { return down_.count(keyCode) != 0; }
  bool KeyHeld(int keyCode) const { return held_.count(keyCode) != 0; }
  bool KeyUp(int keyCode) const { return up_.count(keyCode) != 0; }
  float Axis(std::string_view name);
  bool PointerDown() const { return pointerDown_; }
  bool PointerHeld() const { return pointerHeld_; }
  bool PointerUp() const { return pointerUp_; }
  Vec2 PointerPosition() const { return pointerPosition_; }
  Vec2 PointerViewportPosition() const;
  /// Pixels the pointer moved in this frame.
  Vec2 PointerMotion() const { return motion_; }

 private:
  void Apply(const InputEvent& e);
  void Press(int keyCode);
  void Release(int keyCode);
  void PressButtonNamed(const std::string& name);

  World& world_;
  InputSource* source_;
  InputSettings settings_;
  InputSystem* previous_;

  std::set<int> held_, down_, up_;
  /// Taps raised since the last sample, and taps to release at the next one.
  std::vector<int> pendingTaps_, tapsToRelease_;
  bool pointerHeld_ = false, pointerDown_ = false, pointerUp_ = false;
  Vec2 pointerPosition_, motion_;
  std::vector<InputEvent> events_;
  std::set<std::string, std::less<>> warnedAxes_;
};
