// The navigation components' methods: each forwards to the current navigation system.

#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshSource.h"
#include "runtime/navigation/NavigationSystem.h"

#include <limits>

void NavMeshSource::OnEnable() {
  // With no system yet this does nothing; the system's constructor later finds and adds the
  // sources that are already enabled.
  if (auto* nav = NavigationSystem::Current()) nav->AddSource(*this);
}

void NavMeshSource::OnDisable() {
  if (auto* nav = NavigationSystem::Current()) nav->RemoveSource(*this);
}

void NavMeshSource::MarkChanged() {
  // An unregistered source (slot -1) needs no rebuild now: AddSource marks the mesh dirty when it
  // is enabled, and the build reads its values then.
  if (auto* nav = NavigationSystem::Current(); nav && slot_ >= 0) nav->MarkDirty();
}

void NavMeshAgent::OnEnable() {
  if (auto* nav = NavigationSystem::Current()) nav->AddAgent(*this);
}

void NavMeshAgent::OnDisable() {
  if (auto* nav = NavigationSystem::Current()) nav->RemoveAgent(*this);
}

namespace {
// The system an agent is registered with (slot >= 0), or nullptr.
NavigationSystem* Nav(int slot) { return slot >= 0 ? NavigationSystem::Current() : nullptr; }
}  // namespace

bool NavMeshAgent::SetDestination(Vec3 target) {
  auto* nav = Nav(slot_);
  return nav && nav->SetDestination(*this, target);
}

// After a successful request this is the target snapped onto the mesh, which may differ from the
// point passed to SetDestination.
Vec3 NavMeshAgent::GetDestination() const { return hasDestination_ ? destination_ : NextPosition(); }

void NavMeshAgent::ResetPath() {
  if (auto* nav = Nav(slot_)) nav->ResetPath(*this);
  // Cleared here as well, so the destination goes even when the agent isn't registered and no
  // system is called.
  hasDestination_ = false;
}

bool NavMeshAgent::PathPending() const {
  auto* nav = Nav(slot_);
  return nav && nav->PathPending(*this);
}

bool NavMeshAgent::PathFailed() const {
  auto* nav = Nav(slot_);
  return nav && nav->PathFailed(*this);
}

float NavMeshAgent::RemainingDistance() const {
  if (!hasDestination_) return 0.0f;
  auto* nav = Nav(slot_);
  // Infinity rather than 0, so that a caller testing for a small distance doesn't take an
  // unregistered agent for one that has arrived.
  return nav ? nav->RemainingDistance(*this) : std::numeric_limits<float>::infinity();
}

Vec3 NavMeshAgent::DesiredVelocity() const {
  auto* nav = Nav(slot_);
  return nav ? nav->DesiredVelocity(*this) : Vec3{};
}

Vec3 NavMeshAgent::Velocity() const {
  auto* nav = Nav(slot_);
  return nav ? nav->Velocity(*this) : Vec3{};
}

Vec3 NavMeshAgent::NextPosition() const {
  auto* nav = Nav(slot_);
  return nav ? nav->NextPosition(*this) : transform().GetPosition();
}

bool NavMeshAgent::Warp(Vec3 position) {
  auto* nav = Nav(slot_);
  return nav && nav->Warp(*this, position);
}
