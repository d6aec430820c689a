#include "platform/character/Animator.h"

#include <string>

namespace {
Transform* FindDescendant(Transform& t, std::string_view name) {
  for (Transform* child : t.Children()) {
    if (child->gameObject().name == name) return child;
    if (Transform* found = FindDescendant(*child, name)) return found;
  }
  return nullptr;
}
}  // namespace

void Animator::SetBool(std::string_view name, bool value) { bools_.insert_or_assign(std::string(name), value); }

bool Animator::GetBool(std::string_view name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

void Animator::SetFloat(std::string_view name, float value) { floats_.insert_or_assign(std::string(name), value); }

float Animator::GetFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

void Animator::SetTrigger(std::string_view name) {
  auto it = triggers_.find(name);
  if (it == triggers_.end()) it = triggers_.emplace(std::string(name), TriggerState{}).first;
  it->second.set = true;
  ++it->second.count;
}

void Animator::ResetTrigger(std::string_view name) {
  if (auto it = triggers_.find(name); it != triggers_.end()) it->second.set = false;
}

bool Animator::GetTrigger(std::string_view name) const {
  auto it = triggers_.find(name);
  return it != triggers_.end() && it->second.set;
}

int Animator::TriggerCount(std::string_view name) const {
  auto it = triggers_.find(name);
  return it == triggers_.end() ? 0 : it->second.count;
}

Transform* Animator::GetBoneTransform(HumanBone bone) const {
  const int i = static_cast<int>(bone);
  if (i < 0 || i >= static_cast<int>(HumanBone::Count)) return nullptr;
  // A cached bone that was destroyed or moved out of the rig is looked up again.
  if (Transform* cached = boneCache_[i].Get(); cached && cached->IsChildOf(transform())) return cached;
  std::string_view name = EnumNames(bone)[static_cast<size_t>(i)];
  for (const BoneBinding& b : bones)
    if (b.bone == bone) name = b.object;
  Transform* found = FindDescendant(transform(), name);
  boneCache_[i] = found;
  return found;
}
