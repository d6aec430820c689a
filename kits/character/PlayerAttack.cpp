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
// Steps a re-cast past one of the player's own colliders.
constexpr float kPastOwn = 0.01f;
constexpr int kMaxOwnColliders = 8;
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
    // From where the centre ray passes the chest: what lies between the camera and the player
    // is behind the aim, and a foe just ahead is still on it.
    start = std::max(0.0f, Vec3::Dot(chest - ray.origin, ray.direction));
  }
  RaycastHit hit;
  bool struck = FirstHit(ray.GetPoint(start), ray.direction, stats.range, hit);
  // The shot leaves the chest toward the aimed point: a receiver on that line (a foe against
  // the chest, off the centre ray beside the body) takes it first. Walls there do not stop it,
  // so the crosshair's target is hit as the crosshair shows.
  const Vec3 aimed = struck ? hit.point : ray.GetPoint(start + stats.range);
  const Vec3 toAimed = aimed - chest;
  if (RaycastHit near; toAimed.Magnitude() > 0 && FirstHit(chest, toAimed.Normalized(), toAimed.Magnitude(), near) &&
                       near.collider && HitReceiver::For(*near.collider)) {
    hit = near;
    struck = true;
  }
  ShowShot(struck ? hit.point : aimed, struck);
  if (!struck || !hit.collider) return;
  DamageInfo damage;
  damage.value = stats.damage;
  damage.sender = &transform();
  HitReceiver::Deliver(*hit.collider, damage, this);
}

bool PlayerAttack::FirstHit(Vec3 from, Vec3 direction, float reach, RaycastHit& hit) const {
  const uint32_t mask = static_cast<uint32_t>(hitLayerMask);
  for (int i = 0; i < kMaxOwnColliders && reach > 0; ++i) {
    if (!Physics::Raycast(from, direction, hit, reach, mask)) return false;
    if (!hit.collider || !IsOwn(*hit.collider)) return true;
    // The player never shoots itself: go on past its own collider.
    const float step = hit.distance + kPastOwn;
    from = from + direction * step;
    reach -= step;
  }
  return false;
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
