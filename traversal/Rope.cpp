#include "traversal/Rope.h"

#include "platform/character/Ragdoll.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"

namespace {
/// How far past one of the character's own colliders the ray goes on from.
constexpr float kSkipStep = 0.01f;
/// The character's own colliders a ray may have to pass through (capsule, hit zones...).
constexpr int kMaxSkips = 8;
}  // namespace

void Rope::Initialize() {
  GameObject& self = gameObject();
  controller = self.GetComponent<PlayerCharacter>();
  freeClimb = self.GetComponent<FreeClimb>();
  animator = self.GetComponent<Animator>();
  rb = self.GetComponent<Rigidbody>();
  line->useWorldSpace = true;
  handPosition = animator->GetBoneTransform(HumanBone::RightHand);
  cam = Camera::Main();
}

void Rope::Update() {
  // Each stage sees what the one before changed in this frame.
  if (Input::GetKeyDown(KeyCode::T)) Shoot();
  if (launched) FlyTip();
  if (moveCharacter) Haul();
}

bool Rope::AimAt(const Ray& ray, RaycastHit& hit) const {
  // The follow camera looks at the character, so the centre ray usually passes through the
  // character's own body first; the rope is meant for what lies beyond it.
  const Vec3 dir = ray.direction.Normalized();
  Vec3 origin = ray.origin;
  float left = kMaxDistance;
  for (int i = 0; i <= kMaxSkips && left > 0; ++i) {
    if (!Physics::Raycast(origin, dir, hit, left, kDefaultRaycastLayers)) return false;
    if (!hit.collider || !hit.collider->transform().IsChildOf(transform())) return true;
    const float step = hit.distance + kSkipStep;
    origin = origin + dir * step;
    left -= step;
  }
  return false;
}

void Rope::Shoot() {
  RaycastHit hit;
  if (!AimAt(cam->ViewportPointToRay({0.5f, 0.5f, 0}), hit)) return;

  const Vec3 hand = handPosition->GetPosition();
  targetPosition = hit.point;
  ropePosition = hand;
  line->transform().SetPosition(hand);
  launched = true;

  if (!executeOnce) return;  // re-aiming: the rope is already attached
  if (freeClimb->IsClimbing()) {
    freeClimb->ExitClimb();
    freeClimb->SetEnabled(false);
  }
  line->gameObject().SetActive(true);
  controller->SetEnabled(false);
  rb->SetKinematic(true);
  executeOnce = false;
  animator->SetBool(AnimatorParameters::kIsSwinging, true);
}

void Rope::FlyTip() {
  ropePosition = Vec3::MoveTowards(ropePosition, targetPosition, ropeSpeed * Time::DeltaTime());
  SetLinePositions();
  if (Vec3::Distance(targetPosition, ropePosition) < kTipArrival) {
    launched = false;
    moveCharacter = true;
  }
}

void Rope::Haul() {
  Transform& self = transform();
  self.SetPosition(Vec3::MoveTowards(self.GetPosition(), targetPosition, speed * Time::DeltaTime()));
  SetLinePositions();
  self.LookAt(targetPosition);
  if (Vec3::Distance(targetPosition, self.GetPosition()) < kRelease) Release();
}

void Rope::Release() {
  moveCharacter = false;
  line->gameObject().SetActive(false);
  controller->SetEnabled(true);
  freeClimb->SetEnabled(true);
  executeOnce = true;
  rb->SetKinematic(false);
  animator->SetBool(AnimatorParameters::kIsSwinging, false);
  // Stand upright: the heading stays, the pitch towards the target goes.
  Transform& self = transform();
  self.SetRotation(Quat::Euler(0, self.GetEulerAngles().y, 0));
  if (activateRagdoll) Ref<Ragdoll>(gameObject().GetComponent<Ragdoll>())->Activate();
}

void Rope::SetLinePositions() {
  line->SetPosition(0, handPosition->GetPosition());
  line->SetPosition(1, ropePosition);
}
