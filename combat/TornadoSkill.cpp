/*
 * Turns a key press into a timed spawn: Update casts a ray, instantiates the template at the hit
 * point, then Cooldown blocks further presses until Enable runs.
 */
#include "combat/TornadoSkill.h"

#include "platform/input/Input.h"
#include "platform/physics/Physics.h"

namespace {
static_assert(KeyCode::T == 116);
constexpr float kReach = 100.0f;
constexpr float kLifetime = 5.0f;
constexpr float kRestSeconds = 5.0f;
constexpr Vec3 kScreenCentre{0.5f, 0.5f, 0};
/// The template stands upright after a quarter turn about x (its height runs along its z).
constexpr Vec3 kSpawnEuler{-90, 0, 0};
}  // namespace

void TornadoSkill::Update() {
  if (!Input::GetKeyDown(KeyCode::T) || disabled) return;
  RaycastHit hit;
  // A miss, like a missing template, returns before Cooldown, so the next press can try at once.
  if (!Physics::Raycast(cam->ViewportPointToRay(kScreenCentre), hit, kReach, kDefaultRaycastLayers)) return;
  if (!tornadoPrefab) {
    Log::Warning("TornadoSkill '{}': no tornadoPrefab", gameObject().name);
    return;
  }
  World::Current().Destroy(World::Current().Instantiate(*tornadoPrefab, hit.point, Quat::Euler(kSpawnEuler)), kLifetime);
  Cooldown();
}

void TornadoSkill::Cooldown() {
  disabled = true;
  // Enable is called by name, so Describe must keep registering it.
  Invoke("Enable", kRestSeconds);
}

void TornadoSkill::Enable() { disabled = false; }
