#pragma once
// The player's attacks, on the player's root object beside WeaponInventory. One attack uses
// what HeldWeapon() says (stats from WeaponTable.h):
//   - a shooter: a ray from the main camera through the screen centre (the player's chest
//     along its heading when there is no main camera), from where it passes the chest to the
//     weapon's range, finds the aimed point; the shot hits what the ray hit, unless a receiver
//     stands on the line from the chest to that point (a foe against the chest). The player's
//     own colliders are passed through: the player never shoots itself;
//   - a melee weapon or bare fists: a strike at the nearest receiver within reach in front
//     of the chest.
// A hit reaches the collider's HitReceiver (see there) with a DamageInfo of the weapon's
// damage, sent by the player's transform, and this component as the Attacker.
//
// Attacks wait for the weapon's time between attacks and for a weapon swap; none is made while
// the game is paused, the player is in a vehicle, knocked down or dead. The fire key is held
// for automatic fire (CharacterKitController); on-screen controls call the method "Fire".
// Animator triggers: "Shoot", "Melee" (melee weapon), "Punch" (fists). Each shot plays the
// muzzle flash toward where the shot ended and, where it hit, the impact effect there (looks
// only: nothing in play reads them).

#include "platform/Engine.h"
#include "platform/character/Attacker.h"
#include "platform/character/WeaponTable.h"
#include "platform/physics/Physics.h"
#include "platform/render/ParticleSystem.h"

class WeaponInventory;
class AnimatorParameter;

class PlayerAttack : public Component, public Attacker {
  COMPONENT(PlayerAttack)
 public:
  /// Layers shots and strikes can hit.
  int hitLayerMask = static_cast<int>(kDefaultRaycastLayers);
  /// Height of the chest above the object's origin (the feet).
  float chestHeight = 1.3f;
  /// Optional effects of a shot: moved to the muzzle (this far from the feet, in the player's
  /// space) and to where a shot hits. Separate objects, not the player's children.
  Ref<ParticleSystem> muzzleFlash;
  Ref<ParticleSystem> impact;
  Vec3 muzzleOffset{0.3f, 1.3f, 0.65f};

  static void Describe(TypeBuilder<PlayerAttack>& b) {
    b.Field("hitLayerMask", &PlayerAttack::hitLayerMask)
        .Field("chestHeight", &PlayerAttack::chestHeight)
        .Field("muzzleFlash", &PlayerAttack::muzzleFlash)
        .Field("impact", &PlayerAttack::impact)
        .Field("muzzleOffset", &PlayerAttack::muzzleOffset)
        .Method<&PlayerAttack::Fire>("Fire");
  }

  bool IsArmed() const override;
  Transform& GetTransform() const override { return transform(); }

  /// One attack when one is allowed now.
  void Fire() { Attack(); }
  /// The same; true when an attack was made (hit or miss).
  bool Attack();
  /// The stats the next attack uses.
  const WeaponStats& CurrentStats() const;

 private:
  WeaponInventory* Inventory() const;
  bool Allowed() const;
  void Shoot(const WeaponStats& stats);
  void Strike(const WeaponStats& stats, bool withWeapon);
  bool IsOwn(const Collider& c) const;
  /// The first hit within reach that is not one of the player's own colliders.
  bool FirstHit(Vec3 from, Vec3 direction, float reach, RaycastHit& hit) const;
  void Trigger(AnimatorParameter trigger);
  void ShowShot(Vec3 end, bool hit);

  double nextAttackAt_ = 0;
};
