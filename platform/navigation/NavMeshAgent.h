#pragma once
// A character that finds its way over the navigation mesh and steers around other agents.
// The navigation system moves every agent once a frame, after gameplay Update (late update).
//
// SetDestination only submits a request: PathPending() stays true until a later crowd update
// has answered it, usually the next one. While enabled and on an active object the agent
// keeps itself on the mesh; disabled, it does nothing and leaves its object where it is, and
// enabled again it starts from the mesh point nearest its object (with no destination).
// Moving the object from outside while updatePosition is on puts the agent there (keeping
// its destination).

#include "platform/Engine.h"
#include "platform/navigation/NavMesh.h"

class NavMeshAgent : public Component {
  COMPONENT(NavMeshAgent)
 public:
  /// Top speed in metres per second.
  float speed = 3.5f;
  /// Turn rate in degrees per second (used when updateRotation is on).
  float angularSpeed = 120.0f;
  /// Maximum change of velocity in metres per second squared; it also sets the braking.
  float acceleration = 8.0f;
  /// Once this close (along its path) to the destination the agent brakes at its acceleration,
  /// coming to rest within this distance; 0: it arrives on the destination.
  float stoppingDistance = 0.0f;
  /// Radius and height used to steer around other agents.
  float radius = 0.5f;
  float height = 2.0f;
  /// On: the agent moves its object. Off: it only simulates (see NextPosition).
  bool updatePosition = true;
  /// On: the agent turns its object to face where it goes. Off: another component does.
  bool updateRotation = true;
  /// The areas the agent may walk on (see NavMesh.h for the numbering).
  int areaMask = NavMesh::AllAreas;

  static void Describe(TypeBuilder<NavMeshAgent>& b) {
    b.Field("speed", &NavMeshAgent::speed)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .Field("acceleration", &NavMeshAgent::acceleration)
        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .Field("radius", &NavMeshAgent::radius)
        .Field("height", &NavMeshAgent::height)
        .Field("updatePosition", &NavMeshAgent::updatePosition)
        .Field("updateRotation", &NavMeshAgent::updateRotation)
        .Field("areaMask", &NavMeshAgent::areaMask)
        .Method<&NavMeshAgent::ResetPath>("ResetPath");
  }

  /// Requests a path to the mesh point nearest target. False when the agent is not on the
  /// mesh or no mesh point is near target; the answer comes later (see PathPending). Asked
  /// again for (almost) the target of the request in hand, it keeps that request, so that a
  /// follower asking every frame keeps its planned path.
  bool SetDestination(Vec3 target);
  /// The mesh point the agent is heading for; its own position when it has no destination.
  Vec3 GetDestination() const;
  /// Drops the destination; the agent brakes to a stop.
  void ResetPath();
  /// True while a path request has not been answered.
  bool PathPending() const;
  /// True once the request failed (no path to the destination at all).
  bool PathFailed() const;
  /// Distance along the path to the destination: 0 with no destination, infinite while the
  /// path is pending or when it failed.
  float RemainingDistance() const;
  /// True while the agent holds still on purpose (it keeps its path).
  bool IsStopped() const { return stopped_; }
  void SetStopped(bool stopped) { stopped_ = stopped; }
  /// The velocity the path asks for this frame (before steering around others).
  Vec3 DesiredVelocity() const;
  /// The velocity the agent moved with in the last update.
  Vec3 Velocity() const;
  float GetSpeed() const { return speed; }
  void SetSpeed(float metresPerSecond) { speed = metresPerSecond; }
  /// The simulated position (equals the object's position while updatePosition is on).
  Vec3 NextPosition() const;
  /// Moves the agent to the mesh point nearest position and drops its destination.
  /// False when no mesh point is near (the agent then stays where it was).
  bool Warp(Vec3 position);
  /// True while the agent stands on the mesh.
  bool IsOnNavMesh() const { return crowdIndex_ >= 0; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavigationSystem;
  int slot_ = -1;        // index in the system's agent list while registered
  int crowdIndex_ = -1;  // index in the crowd while on the mesh
  bool hasDestination_ = false;
  bool stopped_ = false;
  Vec3 destination_;
  Vec3 asked_;         // the target of the request in hand, as asked (destination_ is on the mesh)
  int askedMask_ = 0;  // the area mask it was asked with
  Vec3 lastPosition_;  // object position after the agent last moved it
};
