/*
 * Turns the autopilot's intentions into key presses and mouse movement. WalkTo, DriveTo, Engage,
 * GetInACar and Roam mainly set state: a destination, a path, a target and whether to fire. Act
 * reads that state, follows the path and works the pilot's hands, passing to ActDriving while the
 * player drives. Both ways of travel share Plan, which reuses a path for a while, and a stuck
 * counter that ends in dropping the goal. WalkTo and DriveTo clear the target and the fire flag,
 * so whatever is to differ from their settings must be set after calling them.
 */
#include "app/autopilot/Body.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/autopilot/Goal.h"
#include "app/autopilot/Perception.h"
#include "combat/TornadoSkill.h"
#include "kits/input/InputSystem.h"
#include "missions/MissionCar.h"
#include "platform/character/CharacterKitController.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/physics/Camera.h"
#include "platform/character/Ragdoll.h"
#include "platform/traffic/Vehicle.h"
#include "platform/traffic/VehicleEntry.h"

namespace {

// The signed turn in degrees from the body's front to the point, positive to the right. A point
// within a centimetre of the player has no usable direction and counts as straight ahead.
float YawError(PlayerCharacter& pc, Vec3 point) {
  const Vec3 to = Flat(point - pc.GetPosition());
  if (to.SqrMagnitude() < 1e-4f) return 0;
  return Mathf::WrapAngle(YawOf(to) - YawOf(pc.transform().Forward()));
}

// The crosshair's ray runs along the heading from the camera, which sits beside the player:
// the aim turns that ray onto the point, not the body's front.
float AimYawError(PlayerCharacter& pc, Vec3 point) {
  const Camera* cam = Camera::Main();
  if (!cam) return YawError(pc, point);
  const Transform& t = cam->transform();
  const Vec3 to = Flat(point - t.GetPosition());
  if (to.SqrMagnitude() < 1e-4f) return 0;
  return Mathf::WrapAngle(YawOf(to) - YawOf(t.Forward()));
}

// The floor of 0.01 protects TurnToward, which divides by this value. With a turn rate of 2 and a
// scale of 0.1, one pixel turns the player by 0.2 degrees.
float DegreesPerPixel(PlayerCharacter& pc) {
  const InputSystem* input = InputSystem::Current();
  const float scale = input ? const_cast<InputSystem*>(input)->Settings().pointerAxisScale : 0.1f;
  return std::max(0.01f, pc.turnRate * scale);
}

}  // namespace

void Body::Reset(double now) {
  walking = false;
  path.clear();
  waypoint = 0;
  // A time this far back makes the next Plan treat any path as outdated. The waits for the tornado
  // and the rope are not touched here and so outlast a reset.
  plannedAt = -100;
  aimAt = {};
  fire = false;
  car = {};
  collecting = {};
  lookAlong = Vec3::Zero();
  inRange = false;
  unstick = 0;
  sidestepUntil = 0;
  reverseUntil = 0;
  progressAt = now;
}

void Body::WalkTo(Pilot& p, Vec3 point) {
  aimAt = {};
  lookAlong = Vec3::Zero();
  fire = false;
  walking = true;
  travel = Travel::OnFoot;
  destination = point;
  // Running is the default; GetInACar changes it after the call for the last steps to the door.
  running = true;
  Plan(p);
}

void Body::DriveTo(Pilot& p, Vec3 point) {
  aimAt = {};
  lookAlong = Vec3::Zero();
  fire = false;
  walking = true;
  travel = Travel::ByCar;
  destination = point;
  Plan(p);
}

void Body::Plan(Pilot& p) {
  PlayerCharacter* pc = Player();
  if (!pc) return;
  const Vec3 from = travel == Travel::ByCar && Entry() && Entry()->Vehicle()
                        ? Entry()->Vehicle()->transform().GetPosition()
                        : pc->GetPosition();
  const bool moved = FlatDistance(destination, plannedFor) > 4;
  // The comparison is with the destination last planned for, not the last one given, so small
  // shifts add up: a target moving 1 m per call brings a new path on the fifth call. Otherwise a
  // path serves for 6 seconds.
  if (!moved && p.now - plannedAt < 6 && !path.empty()) return;
  path = p.grid.FindPath(from, destination, travel);
  waypoint = 0;
  plannedFor = destination;
  plannedAt = p.now;
  if (path.empty()) path.push_back(destination);  // no way known: try straight on
}

void Body::Engage(Pilot& p, GameObject& target) {
  PlayerCharacter* pc = Player();
  if (!pc) return;
  aimAt = &target;
  const Enemy* e = target.GetComponent<Enemy>();
  const bool vehicle = e && !IsCharacter(*e);
  const bool prop = !e;
  const WeaponStats& weapon = WeaponNow(*pc);
  // A weapon with a reach under 5 is treated as a hand weapon: it closes to 1 m, and with a
  // minimum of 0 the backing off below cannot happen.
  if (weapon.range < 5) {
    standMin = 0, standMax = 1.0f;
  } else if (vehicle) {
    standMin = 12, standMax = std::min(23.0f, weapon.range - 1);
  } else if (prop) {
    standMin = 7, standMax = std::min(20.0f, weapon.range - 1);
  } else {
    standMin = 4, standMax = std::min(18.0f, weapon.range - 1);
  }
  const Vec3 here = pc->GetPosition(), there = target.transform().GetPosition();
  const float d = FlatDistance(here, there);
  const bool sight = LineOfSight(*pc, target);
  // Half the minimum is tolerated before backing off. Against a vehicle with a weapon of range 20,
  // the player stands and fires between 6 and 19 m; nearer than 6, it heads for a spot 14 m from
  // the target.
  inRange = d <= standMax && d >= standMin * 0.5f && sight;
  if (inRange) {
    walking = false;
    fire = true;
  } else {
    // Even outside the preferred band it may shoot on the way, as long as the target is in sight
    // and within the weapon's range.
    fire = sight && d <= weapon.range;
    walking = true;
    travel = Travel::OnFoot;
    running = d > standMax + 10;
    if (d < standMin * 0.5f) {
      // Too close for a blast or a low aim: back off along the line.
      destination = there + (here - there).Normalized() * (standMin + 2);
    } else {
      destination = there;
    }
    // Plan is called directly because WalkTo would clear the target and the fire flag just set.
    Plan(p);
  }
  MaybeTornado(p, *pc, target, d, e != nullptr && IsCharacter(*e));
}

void Body::MaybeTornado(Pilot& p, PlayerCharacter& pc, GameObject& target, float d, bool character) {
  if (!character || d > 25 || p.now < tornadoReadyAt) return;
  std::vector<TornadoSkill*> skills;
  p.world.FindAll(skills);
  if (skills.empty() || skills.front()->disabled) return;
  int hostile = 0;
  std::vector<Enemy*> enemies;
  p.world.FindAll(enemies);
  for (Enemy* e : enemies)
    if (Alive(*e) && IsCharacter(*e) && FlatDistance(e->transform().GetPosition(), pc.GetPosition()) < 25) ++hostile;
  // The count includes the target itself when it is alive and near, so one more enemy within 25 m
  // is enough. A lone one leaves a 5 percent chance per call.
  if (hostile < 2 && !p.rng.Chance(0.05)) return;
  // The waits start only when the press went through; a crosshair off the target leaves the skill
  // free for the next call.
  if (CrosshairOn(target) && p.Press("Tornado")) {
    tornadoReadyAt = p.now + 8;
    ropeReadyAt = p.now + 3;
    p.Doing("summoned a tornado");
  }
}

void Body::GetInACar(Pilot& p, PlayerCharacter& pc, Vec3 goalPoint) {
  const Vec3 here = pc.GetPosition();
  // A car chosen earlier is kept while it can be entered and is not avoided, so the player does
  // not swap between two cars at similar distances.
  VehicleFittings* v = car ? car->GetComponent<VehicleFittings>() : nullptr;
  if (!v || !v->CanEnter() || p.Avoided(&v->gameObject())) {
    v = Nearest<VehicleFittings>(p, here, 220, [&](const VehicleFittings& f) {
      if (!f.CanEnter()) return false;
      const GameObject& root = f.gameObject();
      const Enemy* e = root.GetComponent<Enemy>();
      const VehicleDriveControl* d = root.GetComponent<VehicleDriveControl>();
      // Not a story mission's car: those are there to be blown up.
      return (!e || !e->isDead) && d && std::abs(d->currentSpeed) < 1.0f && !d->playerControlled &&
             !root.GetComponent<MissionCar>();
    });
    car = v ? &v->gameObject() : nullptr;
    if (!v) {
      // No car near: at least go toward the goal.
      return WalkTo(p, goalPoint);
    }
  }
  const Transform& body = v->transform();
  // Beside the door, facing along the car, so the key that gets in does not shoot it.
  const Vec3 side = body.TransformPoint({-1.6f, 0, 0});
  VehicleEntryControl* entry = Entry();
  if (entry && entry->NearbyVehicle() == v) {
    walking = false;
    aimAt = {};
    lookAlong = body.Forward();
    // The key is tapped only when the player faces along the car to within 12 degrees, and at most
    // once in 0.4 seconds, giving the first tap time to work.
    if (std::abs(YawError(pc, here + lookAlong * 10)) < 12 && p.now - p.progress.stepAt > 0.4) {
      p.hands.Tap(VehicleKeys::EnterExit);
      p.progress.stepAt = p.now;
      p.Doing("getting into a car");
    }
    return;
  }
  lookAlong = Vec3::Zero();
  if (FlatDistance(here, side) < 1.0f) {
    // At the door but not in its trigger: a step toward the car.
    WalkTo(p, body.TransformPoint({-1.1f, 0, 0}));
    // Must follow WalkTo, which switches running on.
    running = false;
    return;
  }
  WalkTo(p, side);
  running = FlatDistance(here, side) > 6;
}

void Body::Roam(Pilot& p, Vec3 here) {
  // The current walk goes on until 3 m from its end. Act clears `walking` on arrival, which also
  // leads to a new random point, 60 to 140 m away.
  if (walking && FlatDistance(here, destination) > 3) return;
  const float angle = static_cast<float>(p.rng.Between(0, 2 * Mathf::Pi));
  const float r = static_cast<float>(p.rng.Between(60, 140));
  WalkTo(p, here + Vec3{std::sin(angle) * r, 0, std::cos(angle) * r});
}

// ---- each frame ------------------------------------------------------------------------

void Body::TurnToward(Pilot& p, PlayerCharacter& pc, Vec3 point, float share, bool aim) {
  // With a share of 0.5 each call closes half the error. At 0.2 degrees per pixel, an error of 20
  // degrees gives 50 pixels; one of 180 would give 450 but is held to 200, which is 40 degrees.
  const float err = aim ? AimYawError(pc, point) : YawError(pc, point);
  const float perPixel = DegreesPerPixel(pc);
  const float maxStep = 40.0f / perPixel;
  p.hands.turnPixels += std::clamp(err * share / perPixel, -maxStep, maxStep);
}

void Body::Act(Pilot& p) {
  PlayerCharacter* pc = Player();
  // A player in a vehicle may be inactive as a character and must still get through to the driving
  // below.
  if (!pc || (!pc->IsActiveAndEnabled() && !pc->IsInVehicle())) return;
  if (Driving()) return ActDriving(p);
  if (pc->gameObject().GetComponent<Ragdoll>() && pc->gameObject().GetComponent<Ragdoll>()->IsActive()) return;
  const Vec3 here = pc->GetPosition();
  GameObject* target = aimAt.Get();
  const bool fighting = target && fire;

  Vec3 look = here;
  bool move = false;
  bool aim = false;
  if (walking && !path.empty()) {
    while (waypoint + 1 < path.size() && FlatDistance(here, path[waypoint]) < 2.0f) ++waypoint;
    const Vec3 next = path[waypoint];
    const bool last = waypoint + 1 >= path.size();
    if (last && FlatDistance(here, next) < 0.8f) {
      walking = false;
    } else {
      look = next;
      move = true;
    }
  }
  // The target takes the view from the path when the player stands still, is in range or is nearer
  // than 30 m; farther off it looks where it walks.
  if (fighting && (!move || (inRange || FlatDistance(here, target->transform().GetPosition()) < 30))) {
    look = AimPoint(*target);
    aim = true;
  }
  if (lookAlong.SqrMagnitude() > 0) {
    look = here + lookAlong * 10;
    aim = false;
  }
  if (FlatDistance(look, here) > 0.3f) TurnToward(p, *pc, look, 0.5f, aim);

  if (move) {
    // While a sidestep lasts, its key replaces the walking keys, which would push straight back
    // into the obstacle.
    if (p.now < sidestepUntil) {
      p.hands.Hold(sidestepKey);
    } else {
      // Keys by where the waypoint lies from the heading, so the player can face a target
      // while walking past it.
      const Vec3 to = Flat(path[waypoint] - here).Normalized();
      const Vec3 fwd = Flat(pc->transform().Forward()).Normalized();
      const Vec3 right = Flat(pc->transform().Right()).Normalized();
      // Each key covers about 68 degrees to both sides of its direction, so neighbours overlap: a
      // waypoint 45 degrees to the right gives 0.71 for both values and holds W and D. Sprinting
      // needs 0.94, within about 20 degrees of straight ahead.
      const float f = Vec3::Dot(to, fwd), r = Vec3::Dot(to, right);
      if (f > 0.38f) p.hands.Hold(KeyCode::W);
      if (f < -0.38f) p.hands.Hold(KeyCode::S);
      if (r > 0.38f) p.hands.Hold(KeyCode::D);
      if (r < -0.38f) p.hands.Hold(KeyCode::A);
      if (running && f > 0.94f) p.hands.Hold(KeyCode::LeftShift);
    }
    WatchProgress(p, *pc);
    if (!fighting) MaybeRope(p, *pc);
  } else {
    // Standing still on purpose is not being stuck, so the measurement starts afresh.
    progressFrom = here;
    progressAt = p.now;
  }
  if (fighting && CrosshairOn(*target)) {
    if (CharacterKitController* controller = CharacterKitController::Instance()) p.hands.Hold(controller->fireKey);
  }
}

void Body::WatchProgress(Pilot& p, PlayerCharacter& pc) {
  const Vec3 here = pc.GetPosition();
  if (FlatDistance(here, progressFrom) > 1.5f) {
    progressFrom = here;
    progressAt = p.now;
    unstick = 0;
    return;
  }
  if (p.now - progressAt < 1.6) return;
  // Stuck against something: a step aside and a jump, then a new plan, then give up.
  ++unstick;
  // Restarting the clock spaces the attempts 1.6 seconds apart: the third, after about 5 seconds,
  // forces a new path by making the old one outdated, and the seventh, after about 11, gives up
  // the goal and avoids its target for a while.
  progressAt = p.now;
  sidestepKey = p.rng.Chance(0.5) ? KeyCode::A : KeyCode::D;
  sidestepUntil = p.now + 0.5;
  p.hands.Tap(KeyCode::Space);
  if (unstick == 3) plannedAt = -100, Plan(p);
  if (unstick >= 7) {
    if (GameObject* t = aimAt.Get()) p.AvoidFor(t, 90);
    if (p.goal) p.DropGoal("stuck");
  }
}

void Body::MaybeRope(Pilot& p, PlayerCharacter& pc) {
  if (p.now < ropeReadyAt || path.empty() || travel != Travel::OnFoot) return;
  const Vec3 here = pc.GetPosition();
  const Vec3 next = path[waypoint];
  const float ahead = FlatDistance(here, next);
  // The rope goes where the crosshair points, so the next waypoint must be far off and almost
  // straight ahead.
  if (ahead < 28 || std::abs(YawError(pc, next)) > 6) return;
  RaycastHit hit;
  if (!CrosshairHit(hit, 60) || hit.rigidbody) return;  // only onto the fixed ground
  const float reach = FlatDistance(here, hit.point);
  // With the waypoint 40 m away, a landing 25 m ahead passes, while one at 45 would overshoot and
  // one at 8 is not worth it. The height limit rules out hits well up a wall.
  if (reach < 12 || reach > ahead || hit.point.y > here.y + 0.5f || !p.grid.Free(hit.point, Travel::OnFoot)) return;
  p.hands.Tap(KeyCode::T);
  ropeReadyAt = p.now + p.rng.Between(2.5, 5.0);
  ++p.ropes;
  if (p.trace >= 2) std::fprintf(stderr, "[%8.2f s]   rope %.0f m ahead\n", p.world.GameTime(), reach);
}

void Body::ActDriving(Pilot& p) {
  VehicleEntryControl* entry = Entry();
  VehicleFittings* v = entry ? entry->Vehicle() : nullptr;
  if (!v) return;
  const Transform& body = v->transform();
  VehicleDriveControl* drive = body.gameObject().GetComponent<VehicleDriveControl>();
  // Without a way to follow, the handbrake keeps the car from rolling on.
  if (!drive || !walking || path.empty()) {
    p.hands.Hold(VehicleKeys::Handbrake);
    return;
  }
  const Vec3 here = body.GetPosition();
  // Follow the path by a point some metres ahead of the car on it.
  while (waypoint + 1 < path.size() && FlatDistance(here, path[waypoint]) < 6.0f) ++waypoint;
  const Vec3 next = path[waypoint];
  const float toGoal = FlatDistance(here, destination);
  const Vec3 to = Flat(next - here);
  const float err = Mathf::WrapAngle(YawOf(to) - YawOf(body.Forward()));
  const float speed = drive->currentSpeed;
  if (p.now < reverseUntil) {
    p.hands.Hold(VehicleKeys::Reverse);
    // Steering is mirrored in reverse: backing up with the wheels to the left swings the nose to
    // the right, toward a point on that side.
    p.hands.Hold(err > 0 ? VehicleKeys::SteerLeft : VehicleKeys::SteerRight);
    return;
  }
  // On a fairly straight stretch it holds the throttle below 11 and the reverse key above 13.5,
  // and coasts between, so the two keys do not alternate. A point 100 degrees or more off gets no
  // throttle at all.
  float target = std::abs(err) > 35 ? 4.0f : 11.0f;
  if (toGoal < 25) target = std::min(target, 5.0f);
  if (speed < target && std::abs(err) < 100) p.hands.Hold(VehicleKeys::Throttle);
  if (speed > target + 2.5f) p.hands.Hold(VehicleKeys::Reverse);
  if (err > 4) p.hands.Hold(VehicleKeys::SteerRight);
  if (err < -4) p.hands.Hold(VehicleKeys::SteerLeft);
  // Stuck against something: back up a little and try again.
  if (FlatDistance(here, progressFrom) > 2) {
    progressFrom = here;
    progressAt = p.now;
  } else if (p.now - progressAt > 2.5) {
    reverseUntil = p.now + 1.5;
    // Set ahead of now so that the time spent reversing is not counted; without headway the next
    // attempt comes 4 seconds later.
    progressAt = p.now + 1.5;
    if (++unstick >= 5 && p.goal) p.DropGoal("car stuck");
  }
}

// Writes the current state to stderr without changing it; health shows as -1 when the player has
// no health component.
void Body::Trace(Pilot& p) const {
  PlayerCharacter* pc = Player();
  if (!pc) return;
  const Vec3 at = pc->GetPosition();
  const PlayerHealth* h = pc->gameObject().GetComponent<PlayerHealth>();
  GameObject* t = aimAt.Get();
  std::fprintf(stderr,
               "[%8.2f s]   at (%.1f, %.1f, %.1f) hp %d %s goal %s walking %d path %zu/%zu to (%.0f, %.0f) "
               "aim %s%s%s weapon %s\n",
               p.world.GameTime(), at.x, at.y, at.z, h ? h->currentHealth : -1, Driving() ? "driving" : "on foot",
               std::string(p.GoalName()).c_str(), walking ? 1 : 0, waypoint, path.size(), destination.x,
               destination.z, t ? t->name.c_str() : "-", fire ? " fire" : "", inRange ? " in range" : "",
               std::string(WeaponNow(*pc).name).c_str());
}
