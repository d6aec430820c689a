#include "combat/AICharacterControl.h"

#include <cmath>

#include "combat/Enemy.h"
#include "platform/character/Animator.h"
#include "platform/navigation/NavMesh.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "presentation/AIContoller.h"

namespace {
constexpr float kWanderRadius = 90;
/// Slower than this counts as at rest.
constexpr float kRestSpeed = 0.1f;
constexpr float kRunOverSpeed = 10;
constexpr Vec3 kRunOverPush{0, 15000, 0};
constexpr float kRunOverCorpseSeconds = 10;
/// A slower vehicle only leans on the walker; a faster one (up to the run-over speed) shoves it.
constexpr float kShoveMinSpeed = 1;
constexpr float kDefaultWalkerMass = 70;
constexpr double kShoveMeetingSeconds = 0.5;
constexpr float kShoveFallbackHalfWidth = 1, kShoveFallbackRadius = 0.3f, kShoveMargin = 0.1f;
/// Our navigation mesh numbers its areas from 1: the first area is area 1.
constexpr int kFirstAreaMask = NavMesh::AreaMask(1);
}  // namespace

void AICharacterControl::FindParts() {
  if (!agent_) agent_ = gameObject().GetComponentInChildren<NavMeshAgent>();
  if (!character_) character_ = gameObject().GetComponent<CharacterLocomotion>();
}

// Early, so that a MissionEnemy starting before this component finds the agent.
void AICharacterControl::Awake() { FindParts(); }

void AICharacterControl::Start() {
  FindParts();
  player = World::Current().FindWithTag("Player");
  audioSource = gameObject().GetComponent<AudioSource>();
  agent_->updatePosition = true;
  agent_->updateRotation = false;
  // The agent moves the body (see the header).
  character_->movesObject = false;
  if (Rigidbody* body = gameObject().GetComponent<Rigidbody>()) body->SetKinematic(true);
}

void AICharacterControl::Update() {
  NavMeshAgent& a = *agent_;
  if (!a.enabled()) return;
  if (wondering) {
    if (a.PathPending()) return;
    MuckAbout();
  } else {
    // The player object goes a moment before a scene load (back to the menu): nothing to follow.
    GameObject* target = player.Get();
    if (!target) return;
    a.SetDestination(target->transform().GetPosition());
    a.SetStopped(false);
  }
  ApplyWalkingSpeed();
  if (a.RemainingDistance() > a.stoppingDistance)
    character_->Move(a.DesiredVelocity() / 2, false, false);
  else
    character_->Move(Vec3::Zero(), false, false);
}

void AICharacterControl::ApplyWalkingSpeed() {
  NavMeshAgent& a = *agent_;
  // A speed other than ours was written since (or nothing of ours yet): that is the new base.
  if (!(a.speed == appliedSpeed_)) baseSpeed_ = a.speed;
  appliedSpeed_ = baseSpeed_ * character_->moveSpeedMultiplier;
  a.speed = appliedSpeed_;
}

float AICharacterControl::AgentSpeed() const {
  const float s = agent_->speed;
  return s == appliedSpeed_ ? baseSpeed_ : s;
}

void AICharacterControl::MuckAbout() {
  if (agent_->DesiredVelocity().Magnitude() < kRestSpeed) agent_->SetDestination(GetRandomTargetPoint(kWanderRadius));
}

Vec3 AICharacterControl::GetRandomTargetPoint(float radius) {
  const Vec3 candidate = transform().GetPosition() + Random::InsideUnitSphere() * radius;
  NavMeshHit hit;
  if (NavMesh::SamplePosition(candidate, hit, radius, kFirstAreaMask)) return hit.position;
  return Vec3::Zero();
}

void AICharacterControl::OnCollisionEnter(const Collision& collision) {
  if (runOver_ || !collision.collider || !collision.rigidbody) return;
  if (!collision.collider->gameObject().CompareTag("Vehicle")) return;
  // The vehicle's own speed as it hit (not the closing speed, which the walker's own step
  // adds to); read from before the solver slowed it.
  if (!(collision.otherVelocity.Magnitude() > kRunOverSpeed)) {
    ShoveAside(collision);
    return;
  }
  KnockDown();
}

void AICharacterControl::ShoveAside(const Collision& collision) {
  Vec3 heading = collision.otherVelocity;
  heading.y = 0;
  const float speed = heading.Magnitude();
  if (speed < kShoveMinSpeed) return;  // resting against a parked car
  heading = heading / speed;
  Rigidbody& car = *collision.rigidbody;
  // One meeting, one exchange: the walker's other colliders touching the same car next.
  if (shovedBy_.Get() == &car && Time::GameTime() - shovedAt_ < kShoveMeetingSeconds) return;
  shovedBy_ = &car;
  shovedAt_ = Time::GameTime();
  Rigidbody* body = gameObject().GetComponent<Rigidbody>();
  // The car goes on as after meeting a person: it keeps its heading and loses the momentum the
  // walker's mass takes, instead of bouncing off the walker's kinematic body.
  const float walkerMass = body ? body->mass : kDefaultWalkerMass;
  car.SetVelocity(collision.otherVelocity * (car.mass / (car.mass + walkerMass)));
  car.SetAngularVelocity(collision.otherAngularVelocity);
  // The walker staggers out of the car's path, to the side it already stands on.
  const Vec3 carAt = car.transform().GetPosition();
  Vec3 offset = transform().GetPosition() - carAt;
  offset.y = 0;
  const Vec3 along = heading * Vec3::Dot(offset, heading);
  Vec3 side = offset - along;
  side = side.Magnitude() > 0.01f ? side.Normalized() : Vec3::Cross(Vec3::Up(), heading).Normalized();
  float halfWidth = kShoveFallbackHalfWidth;
  if (const auto* box = dynamic_cast<const BoxCollider*>(collision.collider)) {
    const Transform& t = box->transform();
    halfWidth = 0.5f * (std::abs(box->size.x * Vec3::Dot(t.Right(), side)) + std::abs(box->size.z * Vec3::Dot(t.Forward(), side)));
  }
  float radius = kShoveFallbackRadius;
  if (const auto* capsule = gameObject().GetComponent<CapsuleCollider>()) radius = capsule->radius;
  Vec3 target = carAt + along + side * (halfWidth + radius + kShoveMargin);
  target.y = transform().GetPosition().y;
  NavMeshAgent* a = agent_.Get();
  if (!a || !a->enabled() || !a->IsOnNavMesh() || !a->Warp(target)) transform().SetPosition(target);
}

void AICharacterControl::KnockDown() {
  runOver_ = true;
  World& world = World::Current();
  world.Destroy(this);
  world.Destroy(character_.Get());
  if (Rigidbody* body = gameObject().GetComponent<Rigidbody>()) {
    body->SetKinematic(false);  // kinematic only while the agent walked it
    body->AddForce(kRunOverPush, ForceMode::Force);
  }
  if (Animator* animator = gameObject().GetComponentInChildren<Animator>()) animator->SetTrigger(AnimatorParameters::kDie);
  agent_->SetEnabled(false);
  PlayDeathAudio();
  world.Destroy(&gameObject(), kRunOverCorpseSeconds);
  // The spawner forgets a pedestrian whose agent is off without counting it down.
  if (Enemy* enemy = gameObject().GetComponent<Enemy>())
    enemy->RunOver();
  else
    AIContoller::manager->ReleaseHuman(gameObject());
}

void AICharacterControl::PlayDeathAudio() {
  const int i = Random::Range(0, static_cast<int>(deathSoundClips.size()));
  audioSource->SetClip(deathSoundClips.at(static_cast<size_t>(i)));
  audioSource->Play();
}

void AICharacterControl::PlayShootAudio() {
  audioSource->SetClip(pistolShootClip);
  audioSource->Play();
}

void AICharacterControl::DisableRagdoll(bool active) {
  GameObject& root = playerRoot->gameObject();
  std::vector<Rigidbody*> bodies;
  root.GetComponentsInChildren(bodies);
  for (Rigidbody* b : bodies) b->SetKinematic(!active);
  std::vector<Collider*> colliders;
  root.GetComponentsInChildren(colliders);
  for (Collider* c : colliders) c->SetEnabled(active);
}
