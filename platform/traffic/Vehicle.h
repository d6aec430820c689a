#pragma once
// A traffic vehicle: a dynamic Rigidbody with a box collider on the vehicle's own object, its
// body (tag "Vehicle"; the root of its template, which a scene may nest under a group such as
// a mission's objects), a VehicleDriveControl that moves it, a TrafficDriver that follows the lanes
// while nobody else drives, and VehicleFittings with the entry trigger the player gets in by.
//
// Drive model (arcade, stable at 60 Hz): every frame the drive control reads the body's
// forward speed, moves it toward what the driver asks for (throttle or a target speed) and
// sets the body's velocity along its heading (sideways slip removed, vertical velocity kept)
// and a yaw rate from the steering (roll and pitch rates cleared). It drives only while at
// least one of its wheels touches the ground; in the air the body flies freely. The body's
// collider sits on the tagged body, so what the vehicle runs into sees a "Vehicle" collider
// and the body's real velocity. Wheel objects carry no physics collider (they are turned every
// frame); a WheelCollider's ray starts inside the body's box, which it does not hit.
//
// A template:
//   {"name": "Car", "tag": "Vehicle", "components": [
//      {"type": "Rigidbody", "mass": 1200},
//      {"type": "BoxCollider", "size": [1.8, 1.4, 4.2], "center": [0, 0.7, 0]},
//      {"type": "VehicleDriveControl", "wheels": [{"wheelCollider": "Car/BL"}, ...],
//       "backLeft": "Car/BL", "backRight": "Car/BR", "frontLeft": "Car/FL", "frontRight": "Car/FR"},
//      {"type": "TrafficDriver"},
//      {"type": "VehicleFittings", "entryTrigger": "Car/Door"}],
//    "children": [
//      {"name": "BL", "position": [-0.8, 0.35, -1.4], "components": [{"type": "WheelCollider"}]}, ...,
//      {"name": "Door", "position": [-1.2, 0.8, 0],
//       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [1.2, 1.6, 2]}]}]}

#include <vector>

#include "platform/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/traffic/RoadNetwork.h"

/// The keys a player at the wheel drives with (either of each pair).
namespace VehicleKeys {
inline constexpr int Throttle = KeyCode::W;
inline constexpr int ThrottleAlt = KeyCode::UpArrow;
/// Brakes while rolling forward, reverses once stopped.
inline constexpr int Reverse = KeyCode::S;
inline constexpr int ReverseAlt = KeyCode::DownArrow;
inline constexpr int SteerLeft = KeyCode::A;
inline constexpr int SteerLeftAlt = KeyCode::LeftArrow;
inline constexpr int SteerRight = KeyCode::D;
inline constexpr int SteerRightAlt = KeyCode::RightArrow;
inline constexpr int Handbrake = KeyCode::Space;
/// Gets in at a vehicle's entry trigger, and out again.
inline constexpr int EnterExit = KeyCode::F;
}  // namespace VehicleKeys

/// A wheel's ground contact: a ray down from its object's position, `radius` plus
/// `suspensionTravel` long. Disabled, it never touches the ground.
class WheelCollider : public Component {
  COMPONENT(WheelCollider)
 public:
  float radius = 0.35f;
  float suspensionTravel = 0.2f;

  static void Describe(TypeBuilder<WheelCollider>& b) {
    b.Field("radius", &WheelCollider::radius).Field("suspensionTravel", &WheelCollider::suspensionTravel);
  }

  /// True while enabled, active and something solid lies within reach below.
  bool IsGrounded() const;
};

/// One entry of a vehicle's wheel list.
struct VehicleWheel {
  Ref<WheelCollider> wheelCollider;
  static void Describe(TypeBuilder<VehicleWheel>& b) { b.Field("wheelCollider", &VehicleWheel::wheelCollider); }
};

class VehicleDriveControl : public Component {
  COMPONENT(VehicleDriveControl)
 public:
  std::vector<VehicleWheel> wheels;
  /// The wheels' visible objects; turned with the speed (and the front ones with the steering).
  Ref<Transform> backLeft;
  Ref<Transform> backRight;
  Ref<Transform> frontLeft;
  Ref<Transform> frontRight;
  /// Forward speed in metres per second (negative when reversing), measured every frame.
  float currentSpeed = 0;
  /// Top speeds forward and in reverse, metres per second.
  float maxSpeed = 30.0f;
  float maxReverseSpeed = 6.0f;
  /// Metres per second squared: engine, brakes and rolling to a stop without throttle.
  float acceleration = 7.0f;
  float brakeDeceleration = 14.0f;
  float coastDeceleration = 2.0f;
  /// Steering lock in degrees and the distance between the axles in metres.
  float maxSteerAngle = 35.0f;
  float wheelBase = 2.6f;
  /// True while the player is at the wheel: the keys of VehicleKeys drive it.
  bool playerControlled = false;

  static void Describe(TypeBuilder<VehicleDriveControl>& b) {
    b.Field("wheels", &VehicleDriveControl::wheels)
        .Field("backLeft", &VehicleDriveControl::backLeft)
        .Field("backRight", &VehicleDriveControl::backRight)
        .Field("frontLeft", &VehicleDriveControl::frontLeft)
        .Field("frontRight", &VehicleDriveControl::frontRight)
        .Field("maxSpeed", &VehicleDriveControl::maxSpeed)
        .Field("maxReverseSpeed", &VehicleDriveControl::maxReverseSpeed)
        .Field("acceleration", &VehicleDriveControl::acceleration)
        .Field("brakeDeceleration", &VehicleDriveControl::brakeDeceleration)
        .Field("coastDeceleration", &VehicleDriveControl::coastDeceleration)
        .Field("maxSteerAngle", &VehicleDriveControl::maxSteerAngle)
        .Field("wheelBase", &VehicleDriveControl::wheelBase)
        .Method<&VehicleDriveControl::DisableWheelColliders>("DisableWheelColliders");
  }

  void Awake() override;
  void Update() override;

  /// Pedals and wheel: throttle and steer from -1 to 1 (negative throttle brakes, then
  /// reverses), handbrake holds the car. Kept until changed; the player's keys replace them
  /// every frame while playerControlled.
  void SetInput(float throttle, float steer, bool handbrake);
  /// Drives at a target speed (metres per second, 0 or more) with the steer from -1 to 1:
  /// what an AI driver uses. Kept until changed or replaced by SetInput.
  void SetTargetSpeed(float speed, float steer);
  /// Switches off every WheelCollider of the vehicle, referenced from the wheel list or not
  /// (the list may have been cleared first), on active and inactive objects alike.
  void DisableWheelColliders();

  /// True while at least one listed wheel touches the ground.
  bool IsGrounded() const;
  Rigidbody* Body() const { return body_.Get(); }

 private:
  float NextSpeed(float speed, float dt) const;
  void ReadKeys();
  void TurnWheels(float dt);

  Ref<Rigidbody> body_;
  float commanded_ = 0;  // the speed set on the body last frame
  bool targetMode_ = false;
  float throttle_ = 0, steer_ = 0, targetSpeed_ = 0;
  bool handbrake_ = false;
  float wheelSpin_ = 0;  // degrees
  Quat base_[4];        // the wheels' own local rotations, taken on first use
  bool baseSet_[4] = {false, false, false, false};
};

/// The AI driver: follows the lanes of the scene's RoadNetwork at `forwardSpeed` (never faster
/// than the lane allows), steers toward a point ahead on its lane, slows for corners and dead
/// ends, and keeps its distance to whatever stands ahead on a ray along its heading (cast every
/// frame while something is within its braking distance, every other frame while the way is
/// clear). Each frame it looks only at its own lane and the lane it will take next; a driver
/// farther than 8 m from its lane (pushed off the road) looks for the nearest lane again.
/// `forwardSpeed` belongs to whoever sets it: the driver never changes it, so a driver set to
/// 0 stays stopped until someone sets another speed.
class TrafficDriver : public Component {
  COMPONENT(TrafficDriver)
 public:
  /// The speed it aims for, metres per second.
  float forwardSpeed = 10.0f;
  /// The network it drives on; empty: the first RoadNetwork in the scene.
  Ref<RoadNetwork> network;
  /// Metres ahead of its place on the lane that it steers toward.
  float lookAhead = 7.0f;
  /// Gap in metres it keeps to an obstacle ahead, and how far it looks for one.
  float followDistance = 6.0f;
  float sensorRange = 25.0f;
  /// Height of the ray above the vehicle's origin.
  float sensorHeight = 0.8f;
  /// Lateral acceleration allowed in corners, metres per second squared.
  float cornerGrip = 4.0f;

  static void Describe(TypeBuilder<TrafficDriver>& b) {
    b.Field("forwardSpeed", &TrafficDriver::forwardSpeed)
        .Field("network", &TrafficDriver::network)
        .Field("lookAhead", &TrafficDriver::lookAhead)
        .Field("followDistance", &TrafficDriver::followDistance)
        .Field("sensorRange", &TrafficDriver::sensorRange)
        .Field("sensorHeight", &TrafficDriver::sensorHeight)
        .Field("cornerGrip", &TrafficDriver::cornerGrip);
  }

  void Start() override;
  void Update() override;

  /// Puts the driver on a lane place (the spawner does when it creates the vehicle).
  void SetLane(const LanePoint& place);
  /// The place on its lane it last measured itself at (Valid() false before).
  const LanePoint& Place() const { return place_; }

 private:
  bool FindNetwork();
  void Track(Vec3 position);
  float ObstacleGap(Vec3 origin, Vec3 heading, float range) const;

  Ref<VehicleDriveControl> drive_;
  LanePoint place_;
  int nextLane_ = -1;
  bool lost_ = true;
  bool wayClear_ = false;  // nothing within the obstacle ray's reach at its last cast
  // Parity of the frame it started on: its turn for the obstacle ray when the way was clear.
  long long turn_ = 0;
};

/// What the player gets in by. Explosions switch the entry trigger's object off and disable
/// this component: the vehicle can no longer be entered.
class VehicleFittings : public Component {
  COMPONENT(VehicleFittings)
 public:
  /// The object with the trigger volume the player stands in to get in.
  Ref<GameObject> entryTrigger;
  /// Where the player sits while driving; empty: the vehicle's body.
  Ref<Transform> seat;
  /// Where the player stands after getting out; empty: 2.5 m to the vehicle's left.
  Ref<Transform> exitPoint;

  static void Describe(TypeBuilder<VehicleFittings>& b) {
    b.Field("entryTrigger", &VehicleFittings::entryTrigger)
        .Field("seat", &VehicleFittings::seat)
        .Field("exitPoint", &VehicleFittings::exitPoint);
  }

  /// True while the vehicle can be entered: enabled, with its entry trigger active.
  bool CanEnter() const;
  /// Whether `trigger` is this vehicle's entry trigger.
  bool IsEntryTrigger(const GameObject& trigger) const { return entryTrigger.Get() == &trigger; }
  Vec3 SeatPosition() const;
  Vec3 ExitPosition() const;
};
