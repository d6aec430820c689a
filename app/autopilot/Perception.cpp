/*
 * Answers the autopilot's questions from the live world: who threatens the player, what to pick up
 * or blow up, and what a ray from the eyes or the crosshair meets. The target searches rank
 * candidates by ground distance and pass over those the Pilot is avoiding. The two sight tests
 * compare root transforms, so a hit on a child collider counts for the whole object. No result is
 * kept between calls.
 */
#include "app/autopilot/Perception.h"

#include <algorithm>

#include "combat/AICharacterControl.h"
#include "combat/ExplodableObject.h"
#include "core/MissionProgress.h"
#include "economy/PickableItem.h"
#include "missions/MissionCar.h"
#include "platform/character/PlayerAttack.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/physics/Camera.h"
#include "platform/traffic/VehicleEntry.h"

Vec3 AimPoint(const GameObject& target) {
  const Vec3 p = target.transform().GetPosition();
  if (const Enemy* e = target.GetComponent<Enemy>(); e && IsCharacter(*e)) return p + Vec3{0, 1.0f, 0};
  return p + Vec3{0, 0.6f, 0};
}

// Reads digits from the very first character, so "300 $" gives 300, while "Owned", an empty text
// or a leading space gives 0 with ok false.
int ParseLeadingInt(const std::string& s, bool& ok) {
  ok = false;
  int v = 0;
  size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    ok = true;
    // Stopping past 100000000 keeps the sum within int: the largest value reachable is 100000000 *
    // 10 + 9 = 1000000009.
    if (v > 100000000) break;
  }
  return v;
}

PlayerCharacter* Player() { return PlayerCharacter::Instance(); }

VehicleEntryControl* Entry() {
  PlayerCharacter* pc = Player();
  return pc ? pc->gameObject().GetComponent<VehicleEntryControl>() : nullptr;
}

bool Driving() {
  VehicleEntryControl* e = Entry();
  return e && e->IsDriving();
}

const WeaponStats& WeaponNow(PlayerCharacter& pc) {
  if (auto* attack = pc.gameObject().GetComponent<PlayerAttack>()) return attack->CurrentStats();
  return WeaponTable::kFists;
}

// Judged by reach, not by weapon type: a range under 5 counts as unarmed. Without a player the
// answer is false.
bool Unarmed() {
  PlayerCharacter* pc = Player();
  return pc && WeaponNow(*pc).range < 5;
}

int Kills() {
  const MissionProgress* p = MissionProgress::instance.Get();
  return p ? p->policeKilled + p->swatKilled + p->mafiaMembersKilled + p->carsExploded : 0;
}

Enemy* Threat(const Pilot& p, Vec3 from) {
  return Nearest<Enemy>(p, from, 32, [&](const Enemy& e) {
    if (!Alive(e) || !IsCharacter(e)) return false;
    const auto& ai = e.aiControl;
    // An enemy without an AI component counts only through doOnce; one with an AI also counts
    // while it is not wondering.
    return (e.doOnce || (ai && !ai->wondering)) && e.playerAlive;
  });
}

PickableItem* WeaponPickup(const Pilot& p, Vec3 from, float within) {
  return Nearest<PickableItem>(p, from, within, [](const PickableItem& item) {
    return Economy::InventoryIndex(item.itemType).has_value();
  });
}

GameObject* ExplodeTarget(const Pilot& p, GameObject& root, Vec3 from) {
  GameObject* best = nullptr;
  float bestD = std::numeric_limits<float>::max();
  std::vector<ExplodableObject*> props;
  root.GetComponentsInChildren(props);
  for (ExplodableObject* prop : props) {
    if (!prop->missionObject || !prop->once || p.Avoided(&prop->gameObject())) continue;
    const float d = FlatDistance(from, prop->transform().GetPosition());
    if (d < bestD) bestD = d, best = &prop->gameObject();
  }
  // Mission cars of the running mission (switched on with its group).
  std::vector<MissionCar*> cars;
  p.world.FindAll(cars);
  for (MissionCar* c : cars) {
    Enemy* e = c->gameObject().GetComponent<Enemy>();
    if (!e || e->isDead || p.Avoided(&c->gameObject())) continue;
    // The 60 limit is measured from the root, but the ranking below uses the distance from `from`.
    // bestD carries over from the props, so a car must be strictly nearer to replace one.
    if (FlatDistance(c->transform().GetPosition(), root.transform().GetPosition()) > 60) continue;
    const float d = FlatDistance(from, c->transform().GetPosition());
    if (d < bestD) bestD = d, best = &c->gameObject();
  }
  return best;
}

bool LineOfSight(PlayerCharacter& pc, GameObject& target) {
  const Vec3 eye = pc.GetPosition() + Vec3{0, 1.3f, 0};
  const Vec3 aim = AimPoint(target);
  RaycastHit hit;
  const Vec3 dir = aim - eye;
  const float len = dir.Magnitude();
  if (len < 0.5f) return true;
  // The ray runs 1 past the aim point so that a surface slightly behind it is still met. Meeting
  // nothing at all counts as a clear view.
  if (!Physics::Raycast(eye, dir, hit, len + 1, kDefaultRaycastLayers)) return true;
  if (!hit.transform) return false;
  Transform& root = hit.transform->Root();
  if (&root == &pc.transform()) return true;  // our own capsule
  return &root == &target.transform().Root();
}

bool CrosshairHit(RaycastHit& hit, float range) {
  Camera* cam = Camera::Main();
  PlayerCharacter* pc = Player();
  if (!cam || !pc) return false;
  Ray ray = cam->ViewportPointToRay({0.5f, 0.5f, 0});
  ray.direction = ray.direction.Normalized();
  const Vec3 chest = pc->GetPosition() + Vec3{0, 1.3f, 0};
  // Starts the ray beyond the player's own body, which stands between camera and target. With the
  // chest 4 along the ray, the start is 4.6, and `range` counts from there; a negative result is
  // clamped to the camera itself.
  const float start = std::max(0.0f, Vec3::Dot(chest - ray.origin, ray.direction) + 0.6f);
  return Physics::Raycast(ray.GetPoint(start), ray.direction, hit, range, kDefaultRaycastLayers);
}

bool CrosshairOn(GameObject& target) {
  RaycastHit hit;
  if (!CrosshairHit(hit) || !hit.transform) return false;
  return &hit.transform->Root() == &target.transform().Root();
}
