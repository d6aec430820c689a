/*
 * Registers the character kit's component types with the given world and no other, so each world
 * that uses them needs its own call, and a component type added to the kit needs its own line in
 * the list.
 */
#include "platform/character/CharacterTypes.h"

#include "platform/World.h"
#include "platform/character/Animator.h"
#include "platform/character/CharacterKitController.h"
#include "platform/character/CharacterLocomotion.h"
#include "platform/character/FreeClimb.h"
#include "platform/character/HitReceiver.h"
#include "platform/character/PlayerAttack.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/character/Ragdoll.h"
#include "platform/character/WeaponInventory.h"

void RegisterCharacterTypes(World& world) {
  world.RegisterComponent<Animator>();
  world.RegisterComponent<CharacterKitController>();
  world.RegisterComponent<CharacterLocomotion>();
  world.RegisterComponent<FreeClimb>();
  world.RegisterComponent<HitReceiver>();
  world.RegisterComponent<PlayerAttack>();
  world.RegisterComponent<PlayerCharacter>();
  world.RegisterComponent<PlayerHealth>();
  world.RegisterComponent<Ragdoll>();
  world.RegisterComponent<WeaponInventory>();
}
