#pragma once
// The character's animation parameters (bool, float and trigger by name) and its humanoid
// bones. There is no state machine: parameters are what the rest of the game reads, and tests
// read them too. A trigger stays set until ResetTrigger; every SetTrigger is counted.
//
// A parameter's name is resolved once to an index shared by every animator
// (`AnimatorParameter`); each animator keeps its values in flat arrays at those indices, so the
// renderer reads a crowd's parameters without comparing a single name. The kit's own
// parameters have fixed indices known at compile time (`AnimatorParameters`).
//
// Bones are child transforms found by name below the animator's object (depth first): the
// member's own name ("RightHand"...) unless `bones` binds the bone to another object name.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Engine.h"

enum class HumanBone { Hips, Spine, Chest, Head, LeftHand, RightHand, LeftFoot, RightFoot, Count };

inline std::vector<std::string_view> EnumNames(HumanBone) {
  return {"Hips", "Spine", "Chest", "Head", "LeftHand", "RightHand", "LeftFoot", "RightFoot"};
}

/// Binds a bone to the name of the object that stands for it.
struct BoneBinding {
  HumanBone bone = HumanBone::Hips;
  std::string object;
  static void Describe(TypeBuilder<BoneBinding>& b) { b.Field("bone", &BoneBinding::bone).Field("object", &BoneBinding::object); }
};

/// The names the game's own code sets and reads; their indices are their places in this list.
inline constexpr std::string_view kKnownAnimatorParameters[] = {
    "Forward", "Strafe", "OnGround", "Crouch", "InVehicle", "Ragdoll",   "Climbing", "IsSwinging", "Die",
    "StandUp", "Hit",    "Shoot",    "PistolShoot", "Punch", "Melee", "StopMelee", "Equip",    "Unequip"};

/// A parameter name resolved to its index (the same in every animator for the program's life).
class AnimatorParameter {
 public:
  /// Looks the name up, adding it when new (thread-safe; resolve once, not per frame).
  explicit AnimatorParameter(std::string_view name);
  /// One of the kit's known names, resolved at compile time (an unknown name does not compile).
  static consteval AnimatorParameter Known(std::string_view name) {
    for (size_t i = 0; i < std::size(kKnownAnimatorParameters); ++i)
      if (kKnownAnimatorParameters[i] == name) return AnimatorParameter(static_cast<int>(i));
    throw "not a known animator parameter";
  }
  int Index() const { return index_; }
  std::string_view Name() const;

 private:
  constexpr explicit AnimatorParameter(int index) : index_(index) {}
  int index_;
};

/// The kit's parameters, as the game's code names them.
namespace AnimatorParameters {
inline constexpr AnimatorParameter kForward = AnimatorParameter::Known("Forward"), kStrafe = AnimatorParameter::Known("Strafe"),
                                    kOnGround = AnimatorParameter::Known("OnGround"), kCrouch = AnimatorParameter::Known("Crouch"),
                                    kInVehicle = AnimatorParameter::Known("InVehicle"), kRagdoll = AnimatorParameter::Known("Ragdoll"),
                                    kClimbing = AnimatorParameter::Known("Climbing"), kIsSwinging = AnimatorParameter::Known("IsSwinging"),
                                    kDie = AnimatorParameter::Known("Die"), kStandUp = AnimatorParameter::Known("StandUp"),
                                    kHit = AnimatorParameter::Known("Hit"), kShoot = AnimatorParameter::Known("Shoot"),
                                    kPistolShoot = AnimatorParameter::Known("PistolShoot"), kPunch = AnimatorParameter::Known("Punch"),
                                    kMelee = AnimatorParameter::Known("Melee"), kStopMelee = AnimatorParameter::Known("StopMelee"),
                                    kEquip = AnimatorParameter::Known("Equip"), kUnequip = AnimatorParameter::Known("Unequip");
}  // namespace AnimatorParameters

class Animator : public Component {
  COMPONENT(Animator)
 public:
  std::vector<BoneBinding> bones;

  static void Describe(TypeBuilder<Animator>& b) {
    b.Field("bones", &Animator::bones)
        .Method<&Animator::SetTriggerByName>("SetTrigger")
        .Method<&Animator::ResetTriggerByName>("ResetTrigger");
  }

  void SetBool(AnimatorParameter p, bool value);
  /// False for a parameter never set.
  bool GetBool(AnimatorParameter p) const {
    const int i = p.Index();
    return i < kInline ? (bools_ >> i & 1u) != 0 : Extra(i).value;
  }
  void SetFloat(AnimatorParameter p, float value);
  /// 0 for a parameter never set.
  float GetFloat(AnimatorParameter p) const { return p.Index() < kInline ? values_[static_cast<size_t>(p.Index())].number : Extra(p.Index()).number; }
  void SetTrigger(AnimatorParameter p);
  void ResetTrigger(AnimatorParameter p);
  /// True while the trigger is set (not reset since its last SetTrigger).
  bool GetTrigger(AnimatorParameter p) const {
    const int i = p.Index();
    return i < kInline ? (triggers_ >> i & 1u) != 0 : Extra(i).set;
  }
  /// How many times the trigger has been set.
  int TriggerCount(AnimatorParameter p) const { return p.Index() < kInline ? values_[static_cast<size_t>(p.Index())].count : Extra(p.Index()).count; }
  bool WasTriggered(AnimatorParameter p) const { return TriggerCount(p) > 0; }

  /// The same by name (looked up on each call).
  void SetBool(std::string_view name, bool value) { SetBool(AnimatorParameter(name), value); }
  bool GetBool(std::string_view name) const { return GetBool(AnimatorParameter(name)); }
  void SetFloat(std::string_view name, float value) { SetFloat(AnimatorParameter(name), value); }
  float GetFloat(std::string_view name) const { return GetFloat(AnimatorParameter(name)); }
  void SetTrigger(std::string_view name) { SetTrigger(AnimatorParameter(name)); }
  void ResetTrigger(std::string_view name) { ResetTrigger(AnimatorParameter(name)); }
  bool GetTrigger(std::string_view name) const { return GetTrigger(AnimatorParameter(name)); }
  int TriggerCount(std::string_view name) const { return TriggerCount(AnimatorParameter(name)); }
  bool WasTriggered(std::string_view name) const { return TriggerCount(name) > 0; }

  /// The bone's transform, or nullptr when no object stands for it.
  Transform* GetBoneTransform(HumanBone bone) const;

 private:
  /// Parameters with indices below this live in the animator itself (the kit's and a few more).
  static constexpr int kInline = 32;
  /// A parameter beyond the inline ones (names only tests and scripts make up).
  struct ExtraValue {
    int index = -1;
    bool value = false;
    float number = 0;
    bool set = false;
    int count = 0;
  };
  const ExtraValue& Extra(int index) const;
  ExtraValue& ExtraFor(int index);
  void SetTriggerByName(std::string name) { SetTrigger(std::string_view(name)); }
  void ResetTriggerByName(std::string name) { ResetTrigger(std::string_view(name)); }

  // A bit per inline parameter for bools and set triggers; a parameter's float and trigger
  // count side by side, so the kit's parameters share a few cache lines.
  uint32_t bools_ = 0, triggers_ = 0;
  struct InlineValue {
    float number = 0;
    int count = 0;
  };
  std::array<InlineValue, kInline> values_{};
  std::vector<ExtraValue> extra_;
  mutable Ref<Transform> boneCache_[static_cast<int>(HumanBone::Count)];
};
