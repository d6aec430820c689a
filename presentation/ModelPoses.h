#pragma once
// The game's side of drawing models: which clip each person and vehicle plays, from the
// animator's parameters, the weapon in hand and the vehicle's state. The renderer knows clips
// by name only; this is the one place that knows the game's parameter and clip names.

#include <array>
#include <string_view>

#include "platform/render/ModelPose.h"

/// The clip names the game plays; every person model carries the first list, police cars and
/// ambulances the lights, every car body the wreck.
namespace ModelClips {
inline constexpr std::string_view kIdle = "idle", kWalk = "walk", kRun = "run", kAirborne = "airborne", kPunch = "punch",
                                  kAimPistol = "aim_pistol", kShootPistol = "shoot_pistol", kAimRifle = "aim_rifle",
                                  kShootRifle = "shoot_rifle", kClimb = "climb", kHang = "hang", kDrive = "drive", kHit = "hit",
                                  kDeath = "death";
inline constexpr std::array<std::string_view, 14> kPerson = {kIdle,       kWalk,        kRun,      kAirborne, kPunch, kAimPistol, kShootPistol,
                                                             kAimRifle,   kShootRifle,  kClimb,    kHang,     kDrive, kHit,       kDeath};
inline constexpr std::string_view kLights = "lights", kWreck = "wreck";
/// The joint a held weapon is drawn at.
inline constexpr std::string_view kHandJoint = "Hand.R";
}  // namespace ModelClips

class GameModelPoses final : public ModelPoseSource {
 public:
  using ModelPoseSource::Pose;
  void Pose(const ModelRenderer& model, ModelPose& pose, PoseBinding& binding) const override;
};

/// The held-weapon model of a weapon by its stats name ("pistol", "assault rifle"...); empty for none.
std::string_view HeldModelFor(std::string_view weaponName);
