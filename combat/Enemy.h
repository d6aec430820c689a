#pragma once
// A hostile, mortal scene object: a police officer, swat or mafia member on foot, or a police
// car, ambulance or other traffic vehicle. Hits lower its health; a character dies (loot, kill
// counters, star score, population count, story report) and a vehicle burns, then explodes (a
// thrown and frozen wreck). A character wanders until a hit, a police officer's look at a
// wanted player or a story mission turns it against the player; it then runs to the player
// and attacks once per second with its pistol or in melee until it dies, gives up beyond its
// chasing distance, or the player dies.
//
// Layer 14 holds the enemies' own bodies: the line-of-sight ray leaves it out so it does not
// stop at the shooter; the player's collider sits on a layer the ray reaches.
//
// Decisions of ours:
// - A character dies once: a second Die (a hit through another collider, several tornado
//   colliders in one step) does nothing, so nothing is counted twice.
// - Being run over (RunOver, from AICharacterControl) takes the enemy out of the fight: its
//   pedestrian parts are gone, so targeting, facing and attacking stop, and its population slot
//   is given back then. It can still be shot dead: that death counts as a kill but leaves the
//   body alone and does not give the slot back again.
// - A dead character's colliders (its limbs too) and its hit receiver are switched off, so a
//   corpse no longer stops shots, strikes or blasts meant for the living; a run-over body keeps
//   its own capsule to lie on the ground.
// - A driver's colliders are off while driving: the line of sight reaches the driver through
//   the vehicle being driven, and the blast of that very vehicle reaches the driver at once.
// - A character is silenced as its own hierarchy, a vehicle as its vehicle root (the nearest
//   object up with its drive control): the scene nests both under groups.

#include <string_view>
#include <vector>

#include "platform/Engine.h"
#include "platform/character/Animator.h"
#include "platform/character/CharacterLocomotion.h"
#include "platform/character/DamageInfo.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/ParticleSystem.h"
#include "platform/traffic/Vehicle.h"

class AICharacterControl;

enum class EnemyType { PistolMan = 0, Vehicle = 1 };
inline std::vector<std::string_view> EnumNames(EnemyType) { return {"PistolMan", "Vehicle"}; }

enum class CharacterType { Null = 0, Police = 1, Mafia = 2, Swat = 3 };
inline std::vector<std::string_view> EnumNames(CharacterType) { return {"Null", "Police", "Mafia", "Swat"}; }

enum class VehicleType { Null = 0, Police = 1, Ambulance = 2 };
inline std::vector<std::string_view> EnumNames(VehicleType) { return {"Null", "Police", "Ambulance"}; }

/// The enemies' own bodies: left out of their line-of-sight ray.
inline constexpr int kEnemyBodyLayer = 14;

class Enemy : public Component {
  COMPONENT(Enemy)
 public:
  // Configured per scene.
  /// Receives "StopMelee", "Die", "PistolShoot" and "Melee".
  Ref<Animator> anim;
  /// Played with each shot.
  Ref<ParticleSystem> muzzleFlash;
  EnemyType enemyType = EnemyType::PistolMan;
  /// Which kill counter a death advances; police also attack on sight by the star level.
  CharacterType characterType = CharacterType::Null;
  /// Which explosion counter an explosion advances.
  VehicleType vehicleType = VehicleType::Null;
  float currentHealth = 100;
  /// Metres: range of the shots and of the chase; a MissionEnemy's value replaces it at start.
  float chasingDistance = 100;
  /// Damage of one landed hit on the player.
  int damageAmount = 20;

  // Found at start, characters only.
  Ref<Rigidbody> rb;
  Ref<NavMeshAgent> agent;
  Ref<AICharacterControl> aiControl;
  Ref<CharacterLocomotion> character;
  Ref<CapsuleCollider> col;
  Ref<Transform> playerTransform;
  // Found at start, vehicles only: the AI driver on the vehicle's root object.
  Ref<TrafficDriver> trafficDriver;

  /// The smoke effect copy attached when the vehicle caught fire.
  Ref<GameObject> vehicleSmoke;
  /// One record, reused for every landed hit on the player.
  DamageInfo damage;
  bool shootCoroutineRunning = false;
  bool meleeCoroutineRunning = false;
  /// The first hit has turned the enemy against the player.
  bool doOnce = false;
  bool onFire = false;
  bool isDead = false;
  /// The enemy keeps facing the player.
  bool playerAlive = true;
  /// The last hit was a melee hit: attack in melee.
  bool meleeAttack = false;
  /// The last hit was a firearm hit (or none yet): attack with the pistol.
  bool firearmAttack = true;

  void Start() override;
  void Update() override;

  // Health, death and explosion.
  /// A firearm or blast hit.
  void TakeDamage(float damage);
  /// A melee hit.
  void TakeMeleeDamage(float damage);
  void Die();
  void Explode();
  void SetOnFire();
  Routine VehicleSlowDownCoroutine();
  Routine DisableRigidbodies(std::vector<Ref<Rigidbody>> bodies);
  void DisableRenderers();
  void DestroyAudioSources();
  void DropItem();
  void UpdateMissionProgressForCharacter();
  void UpdateMissionProgressForVehicle();
  void CheckForMission();

  // Targeting and attacks.
  void Initialize();
  void CheckForStarsTarget();
  void SetShootingTarget();
  void SetMeleeTarget();
  void StopWondering();
  Routine PistolShooting();
  Routine MeleeAttack();
  void ShotEffects();
  void MeleeEffects();
  void DamagePlayer();
  void StopAtack();
  void FaceTarget(Vec3 destination);
  void Miss() {}

  /// Being run over: out of the fight, population slot given back (see the top of the file).
  void RunOver();
  bool IsRunOver() const { return runOver_; }

  static void Describe(TypeBuilder<Enemy>& b) {
    b.Field("anim", &Enemy::anim)
        .Field("muzzleFlash", &Enemy::muzzleFlash)
        .Field("enemyType", &Enemy::enemyType)
        .Field("characterType", &Enemy::characterType)
        .Field("vehicleType", &Enemy::vehicleType)
        .Field("currentHealth", &Enemy::currentHealth)
        .Field("chasingDistance", &Enemy::chasingDistance)
        .Field("damageAmount", &Enemy::damageAmount);
    // Scheduled by name.
    b.Method<&Enemy::DropItem>("DropItem")
        .Method<&Enemy::DestroyAudioSources>("DestroyAudioSources")
        .Method<&Enemy::ShotEffects>("ShotEffects")
        .Method<&Enemy::MeleeEffects>("MeleeEffects")
        .Method<&Enemy::DamagePlayer>("DamagePlayer")
        .Method<&Enemy::TakeDamage>("TakeDamage")
        .Method<&Enemy::TakeMeleeDamage>("TakeMeleeDamage")
        .Method<&Enemy::StopAtack>("StopAtack")
        .Method<&Enemy::Miss>("Miss");
  }

 private:
  /// The pedestrian AI, looked up when needed before Initialize (a MissionEnemy may start first).
  AICharacterControl& Ai();
  /// TakeDamage (firearm or blast) and TakeMeleeDamage differ only in the attack kind.
  void TakeHit(float amount, bool melee);
  void SetTarget(float stoppingDistance, float agentSpeed);
  /// One attack roll at distance d: schedules DamagePlayer when it lands.
  void RollHit(float d);
  /// StopAtack from inside an attack routine: the caller ends itself by returning (a routine
  /// must not free itself while it runs), so only the other routine is stopped here.
  void GiveUpFrom(bool shooting);
  void StopAtackSettings();
  /// A vehicle's own root object: the nearest one up from this object with the vehicle's
  /// drive control (else its body); kept once found, since the explosion destroys the drive.
  GameObject& VehicleRoot();
  /// Gives the population slot back once for this character, whoever asks first (only a
  /// character the spawner placed holds one).
  void GivePopulationSlotBack();

  Ref<GameObject> vehicleRoot_;
  RoutineId shootRoutine_;
  RoutineId meleeRoutine_;
  bool runOver_ = false;
  bool slotGivenBack_ = false;
};
