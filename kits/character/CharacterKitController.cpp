/*
 * Turns keyboard and mouse state into one PlayerInput a frame for the current player, and into
 * shots while the fire key is held. One controller holds a shared slot and does this work; others
 * see that they are not the instance and return. Without a player nothing is passed on.
 */
#include "platform/character/CharacterKitController.h"

#include "platform/character/KitObjectNames.h"
#include "platform/character/PlayerAttack.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/input/Input.h"

namespace {
Ref<CharacterKitController>& Slot() {
  static Ref<CharacterKitController> slot;
  return slot;
}

// Opposite keys cancel to 0, and holding both keys for one direction still gives 1.
float Axis(int plus, int plusAlt, int minus, int minusAlt) {
  float v = 0;
  if (Input::GetKey(plus) || Input::GetKey(plusAlt)) v += 1;
  if (Input::GetKey(minus) || Input::GetKey(minusAlt)) v -= 1;
  return v;
}
}  // namespace

CharacterKitController* CharacterKitController::Instance() { return Slot().Get(); }

void CharacterKitController::Awake() {
  // The first controller keeps the slot; a later one takes it only when the holder is gone or
  // being destroyed.
  if (CharacterKitController* live = Slot().Get(); !live || live->IsDestroying()) Slot() = this;
  GameObject& o = gameObject();
  o.name = std::string(KitObjectNames::GameController);
  // Detached so that destroying a former parent does not take the controller with it.
  if (o.transform().Parent()) o.transform().SetParent(nullptr);
  o.world().DontDestroyOnLoad(&o);
}

void CharacterKitController::Update() {
  if (Instance() != this) return;  // a second controller stays idle
  PlayerCharacter* player = PlayerCharacter::Instance();
  if (!player) return;
  PlayerInput in;
  in.move = {Axis(KeyCode::D, KeyCode::RightArrow, KeyCode::A, KeyCode::LeftArrow),
             Axis(KeyCode::W, KeyCode::UpArrow, KeyCode::S, KeyCode::DownArrow)};
  in.run = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
  // True only in the frame the key goes down, whereas run lasts as long as Shift is held.
  in.jump = Input::GetKeyDown(KeyCode::Space);
  in.turn = Input::GetAxis(InputAxis::MouseX);
  in.look = Input::GetAxis(InputAxis::MouseY);
  player->SetInput(in);
  // A click that goes down and up between two frames (a slow window) is a shot too.
  if (Input::GetKey(fireKey) || Input::GetKeyDown(fireKey))
    if (auto* attack = player->gameObject().GetComponent<PlayerAttack>()) attack->Fire();
}
