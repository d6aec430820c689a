#pragma once
// The character's animation parameters (bool, float and trigger by name) and its humanoid
// bones. There is no state machine: parameters are what the rest of the game reads, and tests
// read them too. A trigger stays set until ResetTrigger; every SetTrigger is counted.
//
// Bones are child transforms found by name below the animator's object (depth first): the
// member's own name ("RightHand"...) unless `bones` binds the bone to another object name.

#include <map>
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

class Animator : public Component {
  COMPONENT(Animator)
 public:
  std::vector<BoneBinding> bones;

  static void Describe(TypeBuilder<Animator>& b) {
    b.Field("bones", &Animator::bones)
        .Method<&Animator::SetTriggerByName>("SetTrigger")
        .Method<&Animator::ResetTriggerByName>("ResetTrigger");
  }

  void SetBool(std::string_view name, bool value);
  /// False for a parameter never set.
  bool GetBool(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  /// 0 for a parameter never set.
  float GetFloat(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  /// True while the trigger is set (not reset since its last SetTrigger).
  bool GetTrigger(std::string_view name) const;
  /// How many times the trigger has been set.
  int TriggerCount(std::string_view name) const;
  bool WasTriggered(std::string_view name) const { return TriggerCount(name) > 0; }

  /// The bone's transform, or nullptr when no object stands for it.
  Transform* GetBoneTransform(HumanBone bone) const;

 private:
  struct TriggerState {
    bool set = false;
    int count = 0;
  };
  void SetTriggerByName(std::string name) { SetTrigger(name); }
  void ResetTriggerByName(std::string name) { ResetTrigger(name); }

  std::map<std::string, bool, std::less<>> bools_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, TriggerState, std::less<>> triggers_;
  mutable Ref<Transform> boneCache_[static_cast<int>(HumanBone::Count)];
};
