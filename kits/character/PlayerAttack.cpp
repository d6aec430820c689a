#include "platform/character/PlayerAttack.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "kits/character/Ground.h"
#include "platform/character/Animator.h"
#include "platform/character/HitReceiver.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/character/Ragdoll.h"
#include "platform/character/WeaponInventory.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"

namespace {
// How far past the point where the camera ray passes the chest a shot starts.
constexpr float kShotClearance = 0.6f;
}  // namespace

WeaponInventory* PlayerAttack::Inventory() const { return gameObject().GetComponent<WeaponInventory>(); }

bool PlayerAttack::IsArmed() const {
  WeaponInventory* inventory = Inventory();
  return inventory && inventory->HeldWeapon();
}

const WeaponStats& PlayerAttack::CurrentStats() const {
  WeaponInventory* inventory = Inventory();
  InventoryItem* weapon = inventory ? inventory->HeldWeapon() : nullptr;
  if (!weapon) return WeaponTable::kFists;
  if (weapon->type == ItemType::Melee) return WeaponTable::kMeleeItem;
  return WeaponTable::Shooter(weapon->index);
}

bool PlayerAttack::Allowed() const {
  if (!IsActiveAndEnabled() || Time::TimeScale() == 0) return false;
  const GameObject& o = gameObject();
  if (auto* c = o.GetComponent<PlayerCharacter>(); c && c->IsInVehicle()) return false;
  if (auto* h = o.GetComponent<PlayerHealth>(); h && h->IsDead()) return false;
  if (auto* r = o.GetComponent<Ragdoll>(); r && r->IsActive()) return false;
  if (auto* i = Inventory(); i && i->IsSwapping()) return false;
  return Time::GameTime() >= nextAttackAt_;
}

bool PlayerAttack::Attack() {
  if (!Allowed()) return false;
  const WeaponStats& stats = CurrentStats();
  nextAttackAt_ = Time::GameTime() + stats.secondsBetweenAttacks;
  WeaponInventory* inventory = Inventory();
  InventoryItem* weapon = inventory ? inventory->HeldWeapon() : nullptr;
  if (weapon && weapon->type == ItemType::Shooter)
    Shoot(stats);
  else
    Strike(stats, weapon != nullptr);
  return true;
}

void PlayerAttack::Shoot(const WeaponStats& stats) {
  Trigger(AnimatorParameters::kShoot);
  const Transform& t = transform();
  const Vec3 chest = t.GetPosition() + Vec3::Up() * chestHeight;
  Ray ray{chest, kit::Flat(t.Forward())};
  float start = 0;
  if (Camera* cam = Camera::Main()) {
    ray = cam->ViewportPointToRay({0.5f, 0.5f, 0});
    ray.direction = ray.direction.Normalized();
    // Start beyond the player: what lies between the camera and the player is behind the aim.
    start = std::max(0.0f, Vec3::Dot(chest - ray.origin, ray.direction) + kShotClearance);
  }
  RaycastHit hit;
  const bool struck =
      Physics::Raycast(ray.GetPoint(start), ray.direction, hit, stats.range, static_cast<uint32_t>(hitLayerMask));
  ShowShot(struck ? hit.point : ray.GetPoint(start + stats.range), struck);
  if (!struck) return;
  if (!hit.collider || IsOwn(*hit.collider)) return;
  DamageInfo damage;
  damage.value = stats.damage;
  damage.sender = &transform();
  HitReceiver::Deliver(*hit.collider, damage, this);
}

void PlayerAttack::Strike(const WeaponStats& stats, bool withWeapon) {
  Trigger(withWeapon ? AnimatorParameters::kMelee : AnimatorParameters::kPunch);
  const Transform& t = transform();
  const Vec3 chest = t.GetPosition() + Vec3::Up() * chestHeight;
  const float radius = stats.range * 0.5f;
  std::vector<Collider*> found;
  Physics::OverlapSphere(chest + kit::Flat(t.Forward()) * radius, radius, found, static_cast<uint32_t>(hitLayerMask));
  // One strike reaches one target: the receiver whose collider is nearest the chest.
  const Collider* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (const Collider* c : found) {
    if (IsOwn(*c) || !HitReceiver::For(*c)) continue;
    float d = Vec3::Distance(chest, c->transform().GetPosition());
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  if (!best) return;
  DamageInfo damage;
  damage.value = stats.damage;
  damage.sender = &transform();
  HitReceiver::Deliver(*best, damage, this);
}

bool PlayerAttack::IsOwn(const Collider& c) const { return c.transform().IsChildOf(transform()); }

void PlayerAttack::Trigger(AnimatorParameter trigger) {
  if (Animator* animator = gameObject().GetComponentInChildren<Animator>()) animator->SetTrigger(trigger);
}

void PlayerAttack::ShowShot(Vec3 end, bool hit) {
  if (ParticleSystem* flash = muzzleFlash.Get()) {
    const Transform& t = transform();
    flash->transform().SetPosition(t.GetPosition() + t.GetRotation() * muzzleOffset);
    flash->PlayToward(end);
  }
  if (ParticleSystem* spark = impact.Get(); spark && hit) {
    spark->transform().SetPosition(end);
    spark->Play();
  }
}
