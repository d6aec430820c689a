#include "combat/ExplodableObject.h"

#include <vector>

#include "combat/CrosshairColor.h"
#include "core/GameManager.h"
#include "missions/Storyline.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "presentation/AudioManager.h"

namespace {
// The effect and the wreck stay (practically) for the whole session: long on purpose.
constexpr float kExplosionLifetime = 5000.0f;
constexpr float kWreckLifetime = 10000.0f;
constexpr Vec3 kThrow{0, 13000, 0};
constexpr Vec3 kSpin = Vec3{0.7f, 0.2f, 0.6f} * 10000.0f;

/// The game manager holds the debris material as a plain asset; renderers take a Material*.
template <class Held>
Material* AsMaterial(Held* held) {
  return const_cast<Material*>(dynamic_cast<const Material*>(held));
}
}  // namespace

void ExplodableObject::Start() { rb = gameObject().GetComponent<Rigidbody>(); }

void ExplodableObject::TakeDamage(float damage) {
  // A hit in the frame the prop appears comes before its Start: take the body on first use.
  if (!rb) Start();
  currentHealth -= damage;
  CrosshairColor::instance->ShowHitIcon();
  if (currentHealth > 0 || !once) return;
  // Cleared first so that a missing singleton further down cannot make a later hit explode again.
  once = false;

  const Vec3 at = transform().GetPosition();
  if (explosionPrefab)
    World::Current().Destroy(World::Current().Instantiate(*explosionPrefab, at, Quat::Identity()), kExplosionLifetime);
  else
    Log::Warning("ExplodableObject '{}': no explosionPrefab", gameObject().name);
  World::Current().Destroy(&gameObject(), kWreckLifetime);

  rb->SetKinematic(false);
  rb->AddForce(kThrow, ForceMode::Impulse);
  rb->AddTorque(kSpin, ForceMode::Force);
  DisableRenderers();
  AudioManager::instance->ExplosionAudio();
  if (missionObject) Storyline::instance->AddAndCheckMissionStatus();
}

void ExplodableObject::DisableRenderers() {
  Material* debris = AsMaterial(GameManager::instance->debrisMaterial);
  std::vector<MeshRenderer*> renderers;
  gameObject().GetComponentsInChildren(renderers);
  for (MeshRenderer* r : renderers) {
    r->SetMaterial(debris);
    r->SetMaterials(std::vector<Material*>(r->materials.size(), debris));
  }
}
