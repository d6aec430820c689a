#pragma once
// Walks a city pedestrian (every enemy character and every plain passer-by) over the
// navigation mesh: wanders from one random reachable point to the next while `wondering`,
// follows the player otherwise; knocks the pedestrian down when a fast vehicle hits it; plays
// its death and pistol sounds for Enemy.
//
// Who moves the body: the navigation agent (updatePosition on, rotation off), and the body is
// kinematic so physics does not fight it; CharacterLocomotion is set not to move the object
// and only turns toward the fed vector and animates. So that the locomotion's move-speed
// multiplier still matters, the agent walks at (its speed as others set it) x (multiplier):
// Enemy and MissionEnemy write the agent's speed as usual, this component scales it every
// frame, and AgentSpeed() reads the unscaled value back.
//
// Run over: by a collider tagged "Vehicle" with a rigid body whose own speed at first contact
// is above 10 m/s (read from before the solver slowed it, not the closing speed). The body
// turns dynamic to be thrown.
//
// Slower vehicles (over 1 m/s, up to the run-over speed) meet a person, not a post: the walker
// is shoved aside out of the vehicle's path (to the side it stands on, clear of the vehicle's
// box) and the vehicle goes on with its heading, having given up the momentum the walker's
// mass takes (v x M / (M + m)), instead of bouncing off the kinematic body.
//
// Population: a run-over plain pedestrian gives its slot back (AIContoller::ReleaseHuman) once; the
// traffic spawner forgets it without counting because its agent is off. A run-over enemy
// hands that to Enemy::RunOver, so its later death does not count it again.

#include <limits>
#include <vector>

#include "platform/Engine.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/character/CharacterLocomotion.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

class AICharacterControl : public Component {
  COMPONENT(AICharacterControl)
 public:
  /// The navigation agent of this object or a child; found at start.
  const Ref<NavMeshAgent>& agent() const { return agent_; }
  void agent(NavMeshAgent* value) { agent_ = value; }
  /// The CharacterLocomotion of this object; found at start.
  const Ref<CharacterLocomotion>& character() const { return character_; }
  void character(CharacterLocomotion* value) { character_ = value; }

  /// The root under which the ragdoll's bodies and colliders lie (DisableRagdoll only).
  Ref<Transform> playerRoot;
  /// One is picked at random; Enemy::Die reads the length of the first.
  std::vector<AudioClip*> deathSoundClips;
  AudioClip* pistolShootClip = nullptr;
  /// True: wander. False: follow the player.
  bool wondering = true;
  /// Found at start on this object.
  Ref<AudioSource> audioSource;
  /// The object tagged "Player", found at start.
  Ref<GameObject> player;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnCollisionEnter(const Collision& collision) override;

  /// Picks a new wander target once the pedestrian has come to rest.
  virtual void MuckAbout();
  /// A random reachable point within about radius of the pedestrian (the origin when none).
  Vec3 GetRandomTargetPoint(float radius);
  void PlayDeathAudio();
  void PlayShootAudio();
  void DisableRagdoll(bool active);

  /// The agent's speed as others set it, before the move-speed multiplier.
  float AgentSpeed() const;

  static void Describe(TypeBuilder<AICharacterControl>& b) {
    b.Field("playerRoot", &AICharacterControl::playerRoot)
        .NonEmptyField("deathSoundClips", &AICharacterControl::deathSoundClips)
        .Field("pistolShootClip", &AICharacterControl::pistolShootClip)
        .Field("wondering", &AICharacterControl::wondering)
        .Method<&AICharacterControl::PlayDeathAudio>("PlayDeathAudio")
        .Method<&AICharacterControl::PlayShootAudio>("PlayShootAudio")
        .Method<&AICharacterControl::DisableRagdoll>("DisableRagdoll");
  }

 private:
  void FindParts();
  void ApplyWalkingSpeed();
  void KnockDown();
  /// A vehicle below the run-over speed: the walker steps out of its path, the vehicle goes on.
  void ShoveAside(const Collision& collision);

  Ref<NavMeshAgent> agent_;
  Ref<CharacterLocomotion> character_;
  Ref<Rigidbody> shovedBy_;  // the vehicle last met below the run-over speed, and when
  double shovedAt_ = 0;
  float baseSpeed_ = 0;
  /// What this component last wrote to the agent's speed (NaN: nothing yet).
  float appliedSpeed_ = std::numeric_limits<float>::quiet_NaN();
  bool runOver_ = false;
};
