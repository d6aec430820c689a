#include "combat/Enemy.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "combat/AICharacterControl.h"
#include "combat/CrosshairColor.h"
#include "core/GameManager.h"
#include "core/MissionProgress.h"
#include "economy/PickableItem.h"
#include "missions/MissionCar.h"
#include "missions/MissionEnemy.h"
#include "missions/Storyline.h"
#include "platform/audio/AudioSource.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/HitReceiver.h"
#include "platform/character/PlayerHealth.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelRenderer.h"
#include "platform/traffic/VehicleEntry.h"
#include "presentation/AIContoller.h"
#include "presentation/AudioManager.h"

namespace {

constexpr float kFireHealth = 130;
constexpr float kBlastRadius = 20;
constexpr int kRounds = 40;
constexpr float kRoundSeconds = 1;
constexpr float kEffectsDelay = 0.2f;
constexpr float kDamageDelay = 0.5f;
constexpr float kLootDelay = 2.5f;
constexpr float kCorpseSeconds = 12;
constexpr float kWreckSeconds = 10;
constexpr float kWreckFreezeSeconds = 4;
constexpr float kSlowDownSeconds = 20;
/// Rolls: r1 from 0 to trunc(d) - 1 must be at most 17, r2 from 0 to 9 at most 7.
constexpr int kNearRoll = 17;
constexpr int kLuckRoll = 7;
constexpr int kVehicleDamageDivisor = 12;

constexpr float kShooterStop = 14, kShooterSpeed = 1.5f;
constexpr float kMeleeStop = 1.4f, kMeleeSpeed = 1.6f;
constexpr float kChaseMultiplier = 1.3f, kGiveUpMultiplier = 0.8f, kGiveUpSpeedDivisor = 1.5f;

constexpr Vec3 kRootTorque{25000, 20000, 15000};  // (1, 0.8, 0.6) x 25 000
constexpr float kPartTorque = 800000;
constexpr Vec3 kWreckImpulse{0, 15000, 0};
constexpr Vec3 kLootLift{0, 0.4f, 0};
constexpr Vec3 kWeaponAside{-1 / 1.5f, 0, 0};
constexpr Vec3 kEyeHeight{0, 1, 0};

/// Every layer but the enemies' own bodies.
constexpr uint32_t kSightMask = ~(1u << kEnemyBodyLayer);

/// The game manager's debris material, whatever pointer kind the game core declares it as.
template <class M>
Material* AsMaterial(M* m) {
  if constexpr (std::is_same_v<std::remove_cv_t<M>, Material>)
    return const_cast<Material*>(m);
  else
    return dynamic_cast<Material*>(const_cast<std::remove_cv_t<M>*>(m));
}
Material* DebrisMaterial() { return AsMaterial(GameManager::instance->debrisMaterial); }

PlayerCharacter& ThePlayer() { return *Ref<PlayerCharacter>(PlayerCharacter::Instance()); }

/// A required component (or object) found by lookup: missing, it throws like an empty handle.
template <class T>
T& Required(T* p) {
  return *Ref<T>(p);
}
/// A required template: missing, it throws like an empty handle.
const Template& Required(const Template* t) {
  if (!t) ThrowEmptyHandle(typeid(Template));
  return *t;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Start and per frame

void Enemy::Start() {
  Initialize();
  CheckForStarsTarget();
}

void Enemy::Initialize() {
  if (enemyType == EnemyType::PistolMan) {
    rb = gameObject().GetComponent<Rigidbody>();
    agent = gameObject().GetComponent<NavMeshAgent>();
    aiControl = gameObject().GetComponent<AICharacterControl>();
    character = gameObject().GetComponent<CharacterLocomotion>();
    col = gameObject().GetComponent<CapsuleCollider>();
    // Spawned in the moment between the player's removal and the menu's load: it idles.
    if (GameObject* player = World::Current().FindWithTag("Player")) playerTransform = &player->transform();
  } else {
    trafficDriver = VehicleRoot().GetComponent<TrafficDriver>();
  }
  if (const MissionEnemy* mission = gameObject().GetComponent<MissionEnemy>()) chasingDistance = mission->chasingDistance;
}

void Enemy::CheckForStarsTarget() {
  if (characterType != CharacterType::Police) return;
  if (Random::Range(0, 6) < GameManager::instance->Stars()) SetShootingTarget();
}

void Enemy::Update() {
  // A dead enemy's routines would end at once: starting none is the same.
  if (enemyType != EnemyType::PistolMan || runOver_ || isDead) return;
  // The player object goes a moment before a scene load (back to the menu): nothing to chase.
  if (!playerTransform) return;
  const float d = Vec3::Distance(transform().GetPosition(), playerTransform->GetPosition());
  if (d + 0.1f > agent->stoppingDistance) return;
  if (playerAlive) FaceTarget(playerTransform->GetPosition());
  if (!shootCoroutineRunning && firearmAttack) shootRoutine_ = StartRoutine(PistolShooting());
  if (!meleeCoroutineRunning && meleeAttack) meleeRoutine_ = StartRoutine(MeleeAttack());
}

void Enemy::FaceTarget(Vec3 destination) {
  Vec3 direction = destination - transform().GetPosition();
  direction.y = 0;
  // A spherical step with factor 2, clamped to 1: the turn is immediate.
  transform().SetRotation(Quat::Slerp(transform().GetRotation(), Quat::LookRotation(direction, Vec3::Up()), 1));
}

// ---------------------------------------------------------------------------------------
// Hits

void Enemy::TakeDamage(float amount) { TakeHit(amount, false); }

void Enemy::TakeMeleeDamage(float amount) { TakeHit(amount, true); }

void Enemy::TakeHit(float amount, bool melee) {
  meleeAttack = melee;
  firearmAttack = !melee;
  if (melee) AudioManager::instance->PunchAudio();
  currentHealth -= amount;
  CrosshairColor::instance->ShowHitIcon();
  if (enemyType == EnemyType::Vehicle) StartRoutine(VehicleSlowDownCoroutine());
  if (!doOnce) {
    if (enemyType == EnemyType::PistolMan) {
      if (melee)
        SetMeleeTarget();
      else
        SetShootingTarget();
    }
    doOnce = true;
  }
  if (currentHealth <= 0) {
    if (enemyType == EnemyType::Vehicle)
      Explode();
    else
      Die();
  } else if (currentHealth < kFireHealth && enemyType == EnemyType::Vehicle) {
    SetOnFire();
  }
}

// ---------------------------------------------------------------------------------------
// Death of a character

void Enemy::Die() {
  if (isDead) return;
  anim->SetTrigger(AnimatorParameters::kStopMelee);
  anim->SetTrigger(AnimatorParameters::kDie);
  // A run-over body is already down and its AI (with the death sound) gone.
  if (!runOver_) {
    rb->SetKinematic(true);
    agent->SetEnabled(false);
    aiControl->PlayDeathAudio();
    col->SetEnabled(false);
  }
  // A corpse receives no more hits: every collider of the character (its limbs too) goes off,
  // so shots and strikes pass on to what lies behind it, and its hit receiver is switched off.
  // A thrown (run-over) body keeps its own capsule to lie on the ground.
  std::vector<Collider*> colliders;
  gameObject().GetComponentsInChildren(colliders);
  for (Collider* c : colliders)
    if (!runOver_ || c != col.Get()) c->SetEnabled(false);
  if (HitReceiver* receiver = gameObject().GetComponent<HitReceiver>()) receiver->SetEnabled(false);
  isDead = true;
  StopAllRoutines();
  Invoke("DropItem", kLootDelay);
  UpdateMissionProgressForCharacter();
  GivePopulationSlotBack();
  Invoke("DestroyAudioSources", runOver_ ? 0.0f : aiControl->deathSoundClips.at(0)->length);
  GameManager::instance->AddStarScore(1);
  World::Current().Destroy(&gameObject(), kCorpseSeconds);
  CheckForMission();
}

void Enemy::GivePopulationSlotBack() {
  if (slotGivenBack_) return;
  slotGivenBack_ = true;
  AIContoller::manager->ReleaseHuman(gameObject());
}

void Enemy::RunOver() {
  if (runOver_) return;
  runOver_ = true;
  StopAllRoutines();
  GivePopulationSlotBack();
}

void Enemy::UpdateMissionProgressForCharacter() {
  switch (characterType) {
    case CharacterType::Police: MissionProgress::instance->policeKilled += 1; break;
    case CharacterType::Swat: MissionProgress::instance->swatKilled += 1; break;
    case CharacterType::Mafia: MissionProgress::instance->mafiaMembersKilled += 1; break;
    case CharacterType::Null: break;
  }
}

void Enemy::CheckForMission() {
  const MissionEnemy* mission = gameObject().GetComponent<MissionEnemy>();
  if (mission && mission->addMissionProgress) Storyline::instance->AddAndCheckMissionStatus();
}

void Enemy::DropItem() {
  const GameManager& gm = *GameManager::instance;
  const int r = Random::Range(0, 100);
  const Template* weapon = r < 10   ? gm.pickupRifflePrefab
                           : r < 20 ? gm.pickupRpgPrefab
                           : r < 30 ? gm.pickupSniperPrefab
                           : r < 75 ? gm.pickupPistolPrefab
                                    : nullptr;
  const Vec3 at = transform().GetPosition();
  const Quat rotation = transform().GetRotation();
  World& world = World::Current();
  if (weapon) world.Instantiate(*weapon, at + kLootLift + kWeaponAside, rotation);
  GameObject* cash = world.Instantiate(Required(gm.cashPrefab), at + kLootLift, rotation);
  Required(cash->GetComponent<PickableItem>()).cashAmount = Random::Range(1, 100);
}

// ---------------------------------------------------------------------------------------
// Vehicles

void Enemy::Explode() {
  if (isDead) return;
  World& world = World::Current();
  const GameManager& gm = *GameManager::instance;
  world.Instantiate(Required(gm.explosion), transform().GetPosition(), transform().GetRotation());
  if (gameObject().GetComponent<MissionCar>()) {
    isDead = true;
    Storyline::instance->AddAndCheckMissionStatus();
    return;
  }
  GameObject& root = VehicleRoot();
  AIContoller& population = *AIContoller::manager;
  population.ReleaseVehicle(root);
  AudioManager::instance->ExplosionAudio();
  DisableRenderers();
  UpdateMissionProgressForVehicle();
  DestroyAudioSources();
  if (PlayerCharacter::Instance() &&
      Vec3::Distance(ThePlayer().GetPosition(), transform().GetPosition()) < kBlastRadius)
    DamagePlayer();

  VehicleDriveControl& drive = Required(root.GetComponent<VehicleDriveControl>());
  TrafficDriver& driver = Required(root.GetComponent<TrafficDriver>());
  VehicleFittings& fittings = Required(root.GetComponent<VehicleFittings>());
  Rigidbody& body = Required(root.GetComponent<Rigidbody>());
  std::vector<Rigidbody*> found;
  root.GetComponentsInChildren(found);
  std::vector<Ref<Rigidbody>> bodies(found.begin(), found.end());

  body.SetVelocity(Vec3::Zero());
  body.AddTorque(kRootTorque, ForceMode::Force);
  body.AddForce(kWreckImpulse, ForceMode::Impulse);
  for (Rigidbody* part : found) {
    part->SetVelocity(Vec3::Zero());
    part->SetAngularVelocity(Vec3::Zero());
    const float a = static_cast<float>(Random::Range(0, 100));
    const float b = static_cast<float>(Random::Range(0, 100));
    const float c = static_cast<float>(Random::Range(0, 100));
    part->AddTorque(Vec3{a / 100, b / 100, c / 100} * kPartTorque, ForceMode::Force);
    part->AddForce(kWreckImpulse, ForceMode::Impulse);
  }
  StartRoutine(DisableRigidbodies(std::move(bodies)));

  for (VehicleWheel& wheel : drive.wheels) wheel.wheelCollider.Reset();
  drive.currentSpeed = 0;
  drive.backLeft->gameObject().SetActive(false);
  drive.backRight->gameObject().SetActive(false);
  drive.frontLeft->gameObject().SetActive(false);
  drive.frontRight->gameObject().SetActive(false);
  drive.SetEnabled(false);
  drive.DisableWheelColliders();
  world.Destroy(&drive);

  driver.SetEnabled(false);
  world.Destroy(&driver);

  fittings.entryTrigger->SetActive(false);
  fittings.SetEnabled(false);

  isDead = true;
  GameManager::instance->AddStarScore(1);
  if (GameObject* smoke = vehicleSmoke.Get()) world.Destroy(smoke);
  world.Destroy(&root, kWreckSeconds);
}

GameObject& Enemy::VehicleRoot() {
  if (GameObject* root = vehicleRoot_.Get()) return *root;
  // The vehicle's own root carries its drive control (or at least its body): the scene may
  // nest vehicles under a group, whose root is not the vehicle's.
  GameObject* root = nullptr;
  if (auto* drive = gameObject().GetComponentInParent<VehicleDriveControl>())
    root = &drive->gameObject();
  else if (auto* body = gameObject().GetComponentInParent<Rigidbody>())
    root = &body->gameObject();
  else
    root = &transform().Root().gameObject();
  vehicleRoot_ = root;
  return *root;
}

void Enemy::SetOnFire() {
  if (onFire) return;
  GameObject* smoke = World::Current().Instantiate(Required(GameManager::instance->vehicleSmoke), transform().GetPosition(),
                                                   transform().GetRotation());
  vehicleSmoke = smoke;
  smoke->transform().SetParent(&transform(), true);
  onFire = true;
}

Routine Enemy::VehicleSlowDownCoroutine() {
  // The explosion destroys the driver; hits on the wreck find none.
  if (TrafficDriver* d = trafficDriver.Get()) d->forwardSpeed = 0;
  co_await WaitForSeconds(kSlowDownSeconds);
  if (TrafficDriver* d = trafficDriver.Get()) d->forwardSpeed = 0;
}

Routine Enemy::DisableRigidbodies(std::vector<Ref<Rigidbody>> bodies) {
  co_await WaitForSeconds(kWreckFreezeSeconds);
  for (const Ref<Rigidbody>& b : bodies)
    if (Rigidbody* body = b.Get()) body->SetKinematic(true);
}

void Enemy::DisableRenderers() {
  Material* debris = DebrisMaterial();
  std::vector<MeshRenderer*> renderers;
  VehicleRoot().GetComponentsInChildren(renderers);
  for (MeshRenderer* r : renderers) {
    r->SetMaterial(debris);
    r->SetMaterials(std::vector<Material*>(r->materials.size(), debris));
  }
  std::vector<ModelRenderer*> models;
  VehicleRoot().GetComponentsInChildren(models);
  for (ModelRenderer* m : models) m->materialOverride = debris;
}

void Enemy::DestroyAudioSources() {
  // A character's parts are its own object and what lies below it; the scene may nest
  // characters under a group (a mission's objects) whose other members must keep their sound.
  std::vector<AudioSource*> sources;
  (enemyType == EnemyType::Vehicle ? VehicleRoot() : gameObject()).GetComponentsInChildren(sources);
  for (AudioSource* s : sources) s->SetEnabled(false);
}

void Enemy::UpdateMissionProgressForVehicle() {
  MissionProgress& progress = *MissionProgress::instance;
  progress.carsExploded += 1;
  switch (vehicleType) {
    case VehicleType::Police: progress.policeCarsExploded += 1; break;
    case VehicleType::Ambulance: progress.ambulanceExploded += 1; break;
    case VehicleType::Null: break;
  }
}

// ---------------------------------------------------------------------------------------
// Targeting

AICharacterControl& Enemy::Ai() {
  if (!aiControl) aiControl = gameObject().GetComponent<AICharacterControl>();
  return *aiControl;
}

void Enemy::SetTarget(float stoppingDistance, float agentSpeed) {
  // No player (leaving for the menu): nobody to go after.
  if (runOver_ || !playerTransform) return;
  Ai().wondering = false;
  character->moveSpeedMultiplier = kChaseMultiplier;
  agent->SetSpeed(agentSpeed);
  agent->SetDestination(playerTransform->GetPosition());
  agent->SetStopped(false);
  agent->stoppingDistance = stoppingDistance;
}

void Enemy::SetShootingTarget() { SetTarget(kShooterStop, kShooterSpeed); }

void Enemy::SetMeleeTarget() { SetTarget(kMeleeStop, kMeleeSpeed); }

void Enemy::StopWondering() {
  if (runOver_) return;
  Ai().wondering = false;
}

void Enemy::StopAtack() {
  // Its settings are a character's: a vehicle whose blast kills the player only reports it.
  if (enemyType != EnemyType::PistolMan || runOver_) return;
  StopAllRoutines();
  StopAtackSettings();
}

void Enemy::GiveUpFrom(bool shooting) {
  StopRoutine(shooting ? meleeRoutine_ : shootRoutine_);
  StopAtackSettings();
}

void Enemy::StopAtackSettings() {
  anim->SetTrigger(AnimatorParameters::kStopMelee);
  Ai().wondering = true;
  playerAlive = false;
  character->moveSpeedMultiplier = kGiveUpMultiplier;
  agent->SetSpeed(Ai().AgentSpeed() / kGiveUpSpeedDivisor);
}

// ---------------------------------------------------------------------------------------
// Attacks

void Enemy::RollHit(float d) {
  const int r1 = Random::Range(0, static_cast<int>(std::trunc(d)));
  const int r2 = Random::Range(0, 10);
  if (r1 <= kNearRoll && r2 <= kLuckRoll) Invoke("DamagePlayer", kDamageDelay);
}

Routine Enemy::PistolShooting() {
  shootCoroutineRunning = true;
  if (isDead) {
    shootCoroutineRunning = false;
    co_return;
  }
  for (int round = 0; round < kRounds; ++round) {
    if (!PlayerCharacter::Instance()) break;  // leaving for the menu
    anim->SetTrigger(AnimatorParameters::kPistolShoot);
    Invoke("ShotEffects", kEffectsDelay);
    const float d = Vec3::Distance(ThePlayer().GetPosition(), transform().GetPosition());
    if (d < chasingDistance) RollHit(d);
    if (d > chasingDistance) {
      GiveUpFrom(true);
      co_return;  // stopped for good: the running flag stays set
    }
    co_await WaitForSeconds(kRoundSeconds);
  }
  shootCoroutineRunning = false;
}

Routine Enemy::MeleeAttack() {
  meleeCoroutineRunning = true;
  if (isDead) {
    meleeCoroutineRunning = false;
    co_return;
  }
  for (int round = 0; round < kRounds; ++round) {
    if (!PlayerCharacter::Instance()) break;  // leaving for the menu
    const float d = Vec3::Distance(ThePlayer().GetPosition(), transform().GetPosition());
    if (d < agent->stoppingDistance) {
      anim->SetTrigger(AnimatorParameters::kMelee);
      Invoke("MeleeEffects", kEffectsDelay);
      RollHit(d);
    } else {
      anim->SetTrigger(AnimatorParameters::kStopMelee);
    }
    if (d > chasingDistance) {
      GiveUpFrom(false);
      co_return;
    }
    co_await WaitForSeconds(kRoundSeconds);
  }
  meleeCoroutineRunning = false;
}

void Enemy::ShotEffects() {
  if (runOver_) return;
  aiControl->PlayShootAudio();
  // The tracer runs to the player's chest (a look only: whether it hurts is rolled apart).
  if (PlayerCharacter* player = PlayerCharacter::Instance())
    muzzleFlash->PlayToward(player->GetPosition() + Vec3{0, 1.2f, 0});
  else
    muzzleFlash->Play();
}

void Enemy::MeleeEffects() { AudioManager::instance->PunchAudio(); }

void Enemy::DamagePlayer() {
  if (!PlayerCharacter::Instance()) return;  // gone before the delayed hit landed
  PlayerCharacter& player = ThePlayer();
  const Vec3 origin = transform().GetPosition() + kEyeHeight;
  const Vec3 target = player.GetPosition() + kEyeHeight;
  // A driver's colliders are off: the ray reaches the driver through the vehicle being driven
  // (a blast of that very vehicle reaches the driver inside at once).
  const VehicleEntryControl* entry = player.gameObject().GetComponent<VehicleEntryControl>();
  const VehicleFittings* driven = entry && player.IsInVehicle() ? entry->Vehicle() : nullptr;
  const Transform* car = nullptr;
  if (driven) {
    const VehicleDriveControl* drive = driven->gameObject().GetComponentInParent<VehicleDriveControl>();
    car = drive ? &drive->transform() : &driven->transform().Root();
  }
  if (!car || !transform().IsChildOf(*car)) {
    RaycastHit hit;
    if (!Physics::Raycast(origin, target - origin, hit, chasingDistance, kSightMask)) return;
    const bool reached = hit.transform == &player.transform() || (car && hit.transform && hit.transform->IsChildOf(*car));
    if (!reached) return;
  }
  damage.value = player.IsInVehicle() ? damageAmount / kVehicleDamageDivisor : damageAmount;
  damage.sender = &transform();
  player.TakeDamage(damage);
  if (Required(player.gameObject().GetComponent<PlayerHealth>()).IsDead()) {
    GameManager::instance->PlayerDied();
    StopAtack();
  }
}
