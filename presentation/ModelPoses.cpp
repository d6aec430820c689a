/*
 * Turns game state into a layered pose for each model. Pose finds the model's subject by walking
 * up its parents and caches it in the binding. A person then gets one base clip, chosen by
 * priority, with arm, strike and flinch clips laid over it; a vehicle gets only lights or a wreck.
 * One-shot clips carry serials built from trigger counts, so a new trigger shows as a changed
 * serial.
 */
#include "presentation/ModelPoses.h"

#include <cmath>

#include "combat/Enemy.h"
#include "platform/character/Animator.h"
#include "platform/character/PlayerAttack.h"
#include "platform/character/PlayerCharacter.h"

namespace {

constexpr std::string_view kPistol = "models/pistol.glb";
constexpr std::string_view kRifle = "models/rifle.glb";

enum Layer { kBase = 0, kArms = 1, kStrike = 2, kFlinch = 3 };

/// Above this share of the run speed the figure runs; below the idle threshold it stands.
constexpr float kRunAbove = 0.6f;
constexpr float kIdleBelow = 0.05f;

void CharacterPose(const Animator& a, const Enemy* enemy, const PlayerAttack* attack, ModelPose& pose) {
  using namespace AnimatorParameters;
  if (a.GetBool(kInVehicle)) {
    pose.hidden = true;
    pose.layers[kBase] = {ModelClips::kDrive};
    return;
  }
  ClipPlay& base = pose.layers[kBase];
  // Returning here leaves the upper layers unset, so a fallen person shows no shot, punch or
  // flinch.
  if (a.WasTriggered(kDie) || a.GetBool(kRagdoll)) {
    // Falling, then lying still; each knock-down falls again.
    base = {ModelClips::kDeath};
    base.loop = false;
    // One death after two stand-ups gives 201; the two counts stay distinguishable while deaths
    // number below 100.
    base.serial = a.TriggerCount(kDie) + 100 * a.TriggerCount(kStandUp);
    return;
  }
  // The sign is dropped, so moving backwards at -0.3 walks just as 0.3 does, and -0.7 runs.
  const float forward = std::abs(a.GetFloat(kForward));
  if (a.GetBool(kClimbing)) {
    base = {ModelClips::kClimb};
  } else if (a.GetBool(kIsSwinging)) {
    base = {ModelClips::kHang};
  } else if (attack != nullptr && !a.GetBool(kOnGround)) {
    // Needs a PlayerAttack: an enemy off the ground keeps its walk, run or idle clip.
    base = {ModelClips::kAirborne};
  } else if (forward > kIdleBelow) {
    // The cycles advance by the distance walked, so the feet keep to the ground.
    base = {forward > kRunAbove ? ModelClips::kRun : ModelClips::kWalk};
    base.byDistance = true;
  } else {
    base = {ModelClips::kIdle};
  }
  // The weapon in hand and its shots.
  bool twoHanded = false;
  // Enemies hold a gun at all times, a rifle for Swat and a pistol otherwise. A weapon name
  // unknown to HeldModelFor gives an empty model, and the arms layer is then skipped.
  if (enemy != nullptr) {
    twoHanded = enemy->characterType == CharacterType::Swat;
    pose.held = twoHanded ? kRifle : kPistol;
  } else if (attack != nullptr && attack->IsArmed()) {
    pose.held = HeldModelFor(attack->CurrentStats().name);
    twoHanded = pose.held == kRifle;
  }
  pose.heldJoint = ModelClips::kHandJoint;
  if (!pose.held.empty()) {
    ClipPlay& arms = pose.layers[kArms];
    arms = {twoHanded ? ModelClips::kShootRifle : ModelClips::kShootPistol};
    arms.once = true;
    // Summing lets either trigger restart the clip: counts 3 and 2 give 5, and a further shot of
    // either kind gives 6.
    arms.serial = a.TriggerCount(kShoot) + a.TriggerCount(kPistolShoot);
  }
  ClipPlay& strike = pose.layers[kStrike];
  strike = {ModelClips::kPunch};
  strike.once = true;
  strike.serial = a.TriggerCount(kPunch) + a.TriggerCount(kMelee);
  ClipPlay& flinch = pose.layers[kFlinch];
  flinch = {ModelClips::kHit};
  flinch.once = true;
  flinch.serial = a.TriggerCount(kHit);
}

void VehiclePose(const Enemy& e, ModelPose& pose) {
  // Tested before the type, so a destroyed police car or ambulance shows no lights.
  if (e.isDead) {
    ClipPlay& wreck = pose.layers[1];
    wreck = {ModelClips::kWreck};
    wreck.phase = 1;
    pose.smoking = true;
    return;
  }
  if (e.vehicleType == VehicleType::Police || e.vehicleType == VehicleType::Ambulance) pose.layers[0] = {ModelClips::kLights};
}

}  // namespace

std::string_view HeldModelFor(std::string_view weaponName) {
  if (weaponName == "pistol") return kPistol;
  if (weaponName == "assault rifle" || weaponName == "sniper rifle" || weaponName == "shotgun") return kRifle;
  return {};
}

namespace {

// Pose reads a negative kind as not yet bound. The kind also fixes what parts[0] holds, an
// Animator for kCharacter and an Enemy for kVehicle, and the casts in Pose depend on that.
enum Kind { kNone = 0, kCharacter = 1, kVehicle = 2 };

// The nearest match going up wins, and on one object an Animator goes before a vehicle's Enemy. If
// nothing matches, kind stays kNone and Pose does not search again for this binding.
void Bind(const ModelRenderer& model, PoseBinding& b) {
  b = PoseBinding{};
  b.kind = kNone;
  // A person's figure sits below the object carrying its animator; a vehicle's parts below its root.
  for (const Transform* t = &model.gameObject().transform(); t != nullptr; t = t->Parent()) {
    const GameObject& g = t->gameObject();
    if (Animator* a = g.GetComponent<Animator>()) {
      b.kind = kCharacter;
      b.parts[0] = a;
      Enemy* enemy = g.GetComponent<Enemy>();
      b.parts[1] = enemy;
      if (enemy == nullptr) b.parts[2] = g.GetComponent<PlayerAttack>();
      return;
    }
    if (Enemy* e = g.GetComponent<Enemy>(); e != nullptr && e->enemyType == EnemyType::Vehicle) {
      b.kind = kVehicle;
      b.parts[0] = e;
      return;
    }
  }
}

}  // namespace

void GameModelPoses::Pose(const ModelRenderer& model, ModelPose& pose, PoseBinding& binding) const {
  // Bound once (the objects a template makes keep their components); again if the subject went.
  if (binding.kind < 0 || (binding.kind != kNone && !binding.parts[0])) Bind(model, binding);
  if (binding.kind == kCharacter)
    CharacterPose(*static_cast<const Animator*>(binding.parts[0].Get()), static_cast<const Enemy*>(binding.parts[1].Get()),
                  static_cast<const PlayerAttack*>(binding.parts[2].Get()), pose);
  else if (binding.kind == kVehicle)
    VehiclePose(*static_cast<const Enemy*>(binding.parts[0].Get()), pose);
}
