/*
 * Stores what game code sets on an animator and finds the bones of its rig. Parameter names are
 * turned once into indices in a table shared by the whole program. The setters then choose by
 * index: below kInline a value lives in bit masks and a fixed array, above it in a list searched
 * from the front. Bones are found by object name under the animator and cached.
 */
#include "platform/character/Animator.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace {

// Depth first: a child is tested before its own descendants and its later siblings, so with
// duplicate names the first in that order wins. The starting transform itself is not tested.
Transform* FindDescendant(Transform& t, std::string_view name) {
  for (Transform* child : t.Children()) {
    if (child->gameObject().name == name) return child;
    if (Transform* found = FindDescendant(*child, name)) return found;
  }
  return nullptr;
}

/// Every parameter name the program has used, the kit's own first (at their fixed indices).
struct ParameterNames {
  std::mutex mutex;
  std::deque<std::string> names;  // a deque: the names do not move as it grows
  std::map<std::string, int, std::less<>> index;

  ParameterNames() {
    for (std::string_view n : kKnownAnimatorParameters) Add(n);
  }
  // Does not look for an existing entry, so AnimatorParameter searches first and adds under the
  // same lock; otherwise two threads could give one name two indices.
  int Add(std::string_view name) {
    const int i = static_cast<int>(names.size());
    names.emplace_back(name);
    index.emplace(names.back(), i);
    return i;
  }
};

ParameterNames& Names() {
  static ParameterNames names;
  return names;
}

}  // namespace

AnimatorParameter::AnimatorParameter(std::string_view name) {
  ParameterNames& n = Names();
  const std::lock_guard lock(n.mutex);
  auto it = n.index.find(name);
  index_ = it != n.index.end() ? it->second : n.Add(name);
}

std::string_view AnimatorParameter::Name() const {
  ParameterNames& n = Names();
  const std::lock_guard lock(n.mutex);
  return n.names.at(static_cast<size_t>(index_));
}

// Reading a parameter that was never set yields a shared default and adds no entry.
const Animator::ExtraValue& Animator::Extra(int index) const {
  static const ExtraValue unset;
  for (const ExtraValue& e : extra_)
    if (e.index == index) return e;
  return unset;
}

Animator::ExtraValue& Animator::ExtraFor(int index) {
  for (ExtraValue& e : extra_)
    if (e.index == index) return e;
  ExtraValue& e = extra_.emplace_back();
  e.index = index;
  return e;
}

void Animator::SetBool(AnimatorParameter p, bool value) {
  const int i = p.Index();
  if (i >= kInline) {
    ExtraFor(i).value = value;
  } else if (value) {
    bools_ |= 1u << i;
  } else {
    bools_ &= ~(1u << i);
  }
}

void Animator::SetFloat(AnimatorParameter p, float value) {
  const int i = p.Index();
  if (i >= kInline)
    ExtraFor(i).number = value;
  else
    values_[static_cast<size_t>(i)].number = value;
}

// The count goes up with every call and ResetTrigger leaves it alone; only the set flag is cleared
// there.
void Animator::SetTrigger(AnimatorParameter p) {
  const int i = p.Index();
  if (i >= kInline) {
    ExtraValue& e = ExtraFor(i);
    e.set = true;
    ++e.count;
    return;
  }
  triggers_ |= 1u << i;
  ++values_[static_cast<size_t>(i)].count;
}

void Animator::ResetTrigger(AnimatorParameter p) {
  const int i = p.Index();
  if (i < kInline) {
    triggers_ &= ~(1u << i);
    return;
  }
  for (ExtraValue& e : extra_)
    if (e.index == i) e.set = false;
}

Transform* Animator::GetBoneTransform(HumanBone bone) const {
  const int i = static_cast<int>(bone);
  if (i < 0 || i >= static_cast<int>(HumanBone::Count)) return nullptr;
  // A cached bone that was destroyed or moved out of the rig is looked up again.
  if (Transform* cached = boneCache_[i].Get(); cached && cached->IsChildOf(transform())) return cached;
  std::string_view name = EnumNames(bone)[static_cast<size_t>(i)];
  // A binding replaces the bone's default name; if several name the same bone, the last one
  // counts.
  for (const BoneBinding& b : bones)
    if (b.bone == bone) name = b.object;
  Transform* found = FindDescendant(transform(), name);
  boneCache_[i] = found;
  return found;
}
