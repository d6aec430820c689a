#pragma once
// The kit's game controller: one per game scene, on its own object, which the kit names
// KitObjectNames::GameController, makes a root and keeps across scene loads. It turns the
// keys and the pointer into the player's input each frame. The game destroys it (by name)
// when the player dies and before a scene load; while none is alive the player gets no input.
//
// Keys (platform/input/Input.h codes):
//   W / Up arrow, S / Down arrow    forward, back (relative to the heading)
//   A / Left arrow, D / Right arrow left, right
//   Left or right Shift (held)      run
//   Space (down)                    jump
//   pointer "Mouse X"               turn the heading (PlayerCharacter::turnRate)
//   pointer "Mouse Y"               pitch the aim (PlayerCharacter::aimPitch)
//   fireKey, Left Control by default (held, or down this frame)  attack, as often as the
//                                   weapon allows (F is
//                                   the traffic kit's get-in key)
// T (rope) and V (weapons panel) are left to the game. The pointer does not fire: touches
// also press the on-screen controls; an on-screen fire button calls PlayerAttack "Fire".

#include "platform/Engine.h"
#include "platform/input/Input.h"

class CharacterKitController : public Component {
  COMPONENT(CharacterKitController)
 public:
  int fireKey = KeyCode::LeftControl;

  static void Describe(TypeBuilder<CharacterKitController>& b) { b.Field("fireKey", &CharacterKitController::fireKey); }

  void Awake() override;
  void Update() override;
  /// The live controller (the first to wake while none was alive), or nullptr.
  static CharacterKitController* Instance();
};
