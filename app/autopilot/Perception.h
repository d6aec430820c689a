#pragma once
// What the autopilot sees: where things are on the ground, who is a threat, the nearest
// pickup, car or mission object, what the crosshair and the line of sight meet. Nothing here
// presses a key. The way through the streets is PilotGrid's.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/autopilot/Pilot.h"
#include "combat/Enemy.h"
#include "platform/Engine.h"
#include "platform/character/WeaponTable.h"
#include "platform/physics/Physics.h"

class PickableItem;
class PlayerCharacter;
class VehicleEntryControl;

/// A point or direction on the ground (height dropped).
inline Vec3 Flat(Vec3 v) { return {v.x, 0, v.z}; }
/// Distance on the ground.
inline float FlatDistance(Vec3 a, Vec3 b) { return Vec3::Distance(Flat(a), Flat(b)); }
/// Heading in degrees of a direction on the ground (0 along +z, 90 along +x).
inline float YawOf(Vec3 d) { return std::atan2(d.x, d.z) * Mathf::Rad2Deg; }

/// Still a target: not dead, not going, not run over.
inline bool Alive(const Enemy& e) { return !e.isDead && !e.IsDestroying() && !e.IsRunOver(); }
/// A person (not a vehicle).
inline bool IsCharacter(const Enemy& e) { return e.enemyType == EnemyType::PistolMan; }
/// Where to aim at an enemy or prop: the middle of its body.
Vec3 AimPoint(const GameObject& target);
/// The number a text starts with ("300 $"); ok is false when it starts with none.
int ParseLeadingInt(const std::string& s, bool& ok);

/// The player, or nullptr.
PlayerCharacter* Player();
/// The player's way in and out of cars, or nullptr.
VehicleEntryControl* Entry();
/// True while the player drives.
bool Driving();
/// The weapon in the player's hands (fists when none).
const WeaponStats& WeaponNow(PlayerCharacter& pc);
/// True when the player has only fists.
bool Unarmed();
/// Enemies killed and cars blown up, as the mission counters have them.
int Kills();

/// The nearest component of type T within maxDistance on the ground that `pred` accepts
/// (going and avoided ones aside).
template <class T, class Pred>
T* Nearest(const Pilot& p, Vec3 from, float maxDistance, Pred pred) {
  std::vector<T*> all;
  p.world.FindAll(all);
  T* best = nullptr;
  float bestD = maxDistance;
  for (T* c : all) {
    if (c->IsDestroying() || p.Avoided(&c->gameObject()) || !pred(*c)) continue;
    const float d = FlatDistance(from, c->transform().GetPosition());
    if (d < bestD) bestD = d, best = c;
  }
  return best;
}

/// The enemy on the nearest T under `root` that `pred` accepts.
template <class T, class Pred>
Enemy* NearestIn(const Pilot& p, GameObject& root, Vec3 from, Pred pred) {
  std::vector<T*> all;
  root.GetComponentsInChildren(all);
  Enemy* best = nullptr;
  float bestD = std::numeric_limits<float>::max();
  for (T* c : all) {
    if (p.Avoided(&c->gameObject()) || !pred(*c)) continue;
    const float d = FlatDistance(from, c->transform().GetPosition());
    if (d < bestD) bestD = d, best = c->gameObject().template GetComponent<Enemy>();
  }
  return best;
}

/// The nearest T under `root` (going and avoided ones aside).
template <class T>
T* NearestComponentIn(const Pilot& p, GameObject& root, Vec3 from) {
  std::vector<T*> all;
  root.GetComponentsInChildren(all);
  T* best = nullptr;
  float bestD = std::numeric_limits<float>::max();
  for (T* c : all) {
    if (c->IsDestroying() || p.Avoided(&c->gameObject())) continue;
    const float d = FlatDistance(from, c->transform().GetPosition());
    if (d < bestD) bestD = d, best = c;
  }
  return best;
}

/// An enemy character after the player, near enough to matter.
Enemy* Threat(const Pilot& p, Vec3 from);
/// The nearest weapon lying in the city, within reach.
PickableItem* WeaponPickup(const Pilot& p, Vec3 from, float within);
/// The nearest mission prop under `root` still to blow up, or a mission car beside it.
GameObject* ExplodeTarget(const Pilot& p, GameObject& root, Vec3 from);
/// True when nothing stands between the player's eyes and the target.
bool LineOfSight(PlayerCharacter& pc, GameObject& target);
/// What the screen centre points at, as the crosshair shows it.
bool CrosshairHit(RaycastHit& hit, float range = 120);
/// True when the crosshair lies on the target.
bool CrosshairOn(GameObject& target);
