#pragma once
// The autopilot's body: the plan a look sets (walk or drive to a point, fight a target, get
// into a car) and, every frame, the keys and turns that carry it out, getting unstuck on the
// way and shooting the rope along long straight stretches.

#include <cstddef>
#include <vector>

#include "app/autopilot/PilotGrid.h"
#include "platform/Engine.h"
#include "platform/input/Input.h"

class Pilot;
class PlayerCharacter;

struct Body {
  Vec3 destination;
  bool walking = false;
  bool running = true;
  Travel travel = Travel::OnFoot;
  std::vector<Vec3> path;
  size_t waypoint = 0;
  Vec3 plannedFor;
  double plannedAt = -100;
  Ref<GameObject> aimAt;
  bool fire = false;
  float standMin = 0, standMax = 0;
  bool inRange = false;
  Ref<GameObject> car;  // the vehicle to get into
  Ref<GameObject> collecting;  // the item being walked to
  double ropeReadyAt = 0;
  double tornadoReadyAt = 0;
  /// A direction to face instead of the way (at a car's door).
  Vec3 lookAlong;
  // Getting unstuck.
  Vec3 progressFrom;
  double progressAt = 0;
  int unstick = 0;
  double sidestepUntil = 0;
  int sidestepKey = KeyCode::A;
  double reverseUntil = 0;

  /// Forgets the plan: stands still, aims at nothing.
  void Reset(double now);
  /// Plans a walk (running) to a point.
  void WalkTo(Pilot& p, Vec3 point);
  /// Plans a drive to a point in the car it is in.
  void DriveTo(Pilot& p, Vec3 point);
  /// Finds a way to the destination unless the current one is recent and still for it.
  void Plan(Pilot& p);
  /// Plans a fight with a character, a vehicle or a prop: get into range and line, then fire.
  void Engage(Pilot& p, GameObject& target);
  /// Walks to a car that can be driven and gets in at its door.
  void GetInACar(Pilot& p, PlayerCharacter& pc, Vec3 goalPoint);
  /// Wanders to a drawn point when there is nothing to do here.
  void Roam(Pilot& p, Vec3 here);
  /// Every frame in the game: turns the plan into held keys and turns.
  void Act(Pilot& p);
  /// The body's state in one line, for tracing.
  void Trace(Pilot& p) const;

 private:
  void ActDriving(Pilot& p);
  void WatchProgress(Pilot& p, PlayerCharacter& pc);
  void MaybeRope(Pilot& p, PlayerCharacter& pc);
  void MaybeTornado(Pilot& p, PlayerCharacter& pc, GameObject& target, float d, bool character);
  /// Turns the heading toward the point; `aim`: the crosshair's ray onto it instead.
  void TurnToward(Pilot& p, PlayerCharacter& pc, Vec3 point, float share, bool aim = false);
};
