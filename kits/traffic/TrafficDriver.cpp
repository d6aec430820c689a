#include <cmath>

#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/traffic/Vehicle.h"

namespace {
/// Signed angle in radians from a to b about +y (positive turns toward +x).
float YawBetween(Vec3 a, Vec3 b) { return std::atan2(Vec3::Cross(a, b).y, Vec3::Dot(a, b)); }

/// A driver farther than this from its lane has been pushed off it and looks for a lane again.
constexpr float kLostDistance = 8.0f;
/// How far ahead it looks for a bend to slow down for.
constexpr float kBendLookAhead = 15.0f;
/// Metres the obstacle ray reaches beyond the braking distance.
constexpr float kRaySlack = 0.5f;
}  // namespace

void TrafficDriver::Start() {
  drive_ = gameObject().GetComponent<VehicleDriveControl>();
  turn_ = static_cast<long long>(Time::FrameCount());
  if (!drive_) Log::Warning("TrafficDriver on '{}' has no VehicleDriveControl", gameObject().name);
  FindNetwork();
}

bool TrafficDriver::FindNetwork() {
  if (network) return true;
  RoadNetwork* first = RoadNetwork::First();
  if (!first) return false;
  network = first;
  lost_ = true;
  return true;
}

void TrafficDriver::SetLane(const LanePoint& place) {
  if (!FindNetwork() || !place.Valid()) return;
  place_ = place;
  nextLane_ = network->NextLane(place.lane);
  lost_ = false;
}

void TrafficDriver::Track(Vec3 position) {
  const RoadNetwork& net = *network;
  if (lost_ || !place_.Valid()) {
    lost_ = false;
    place_ = {};
    Vec3 f = transform().Forward();
    if (net.NearestLanePoint(position, place_, Vec3(f.x, 0, f.z))) nextLane_ = net.NextLane(place_.lane);
    return;
  }
  int lane = place_.lane, segment = place_.segment;
  for (int guard = 0; guard < 64; ++guard) {
    const Lane& l = net.lanes[static_cast<size_t>(lane)];
    Vec3 a = l.points[static_cast<size_t>(segment)];
    Vec3 b = l.points[static_cast<size_t>(segment) + 1];
    float len = Vec3::Distance(a, b);
    float along = len > 0 ? Vec3::Dot(position - a, (b - a) / len) : 0;
    if (along <= len) {
      place_ = net.At(lane, segment, std::max(0.0f, along));
      break;
    }
    if (segment + 2 < static_cast<int>(l.points.size())) {
      ++segment;
    } else if (nextLane_ >= 0) {
      lane = nextLane_;
      segment = 0;
      nextLane_ = net.NextLane(lane);
    } else {
      place_ = net.At(lane, segment, len);  // dead end
      break;
    }
  }
  if (Vec3::Distance(position, place_.position) > kLostDistance) lost_ = true;
}

float TrafficDriver::ObstacleGap(Vec3 origin, Vec3 heading, float range) const {
  const Transform& root = transform();  // the body it drives (a vehicle may sit under a group)
  float travelled = 0;
  for (int i = 0; i < 4 && travelled < range; ++i) {
    RaycastHit hit;
    if (!Physics::Raycast(origin, heading, hit, range - travelled)) break;
    // Skip the vehicle's own parts (a ray starting inside a box does not hit it, others it may).
    if (hit.transform && hit.transform->IsChildOf(root)) {
      travelled += hit.distance + 0.05f;
      origin = hit.point + heading * 0.05f;
      continue;
    }
    return travelled + hit.distance;
  }
  return std::numeric_limits<float>::infinity();
}

void TrafficDriver::Update() {
  VehicleDriveControl* drive = drive_.Get();
  if (!drive || drive->playerControlled) return;
  if (!FindNetwork()) {
    drive->SetTargetSpeed(0, 0);
    return;
  }
  const Vec3 position = transform().GetPosition();
  Track(position);
  if (!place_.Valid()) {
    drive->SetTargetSpeed(0, 0);
    return;
  }
  const RoadNetwork& net = *network;
  Vec3 fwd = transform().Forward();
  Vec3 heading = Vec3(fwd.x, 0, fwd.z).Normalized();
  if (heading == Vec3::Zero()) heading = place_.direction;

  // Pure pursuit toward a point ahead on the lane.
  LanePoint aim = net.Advance(place_, lookAhead, nextLane_);
  Vec3 to = aim.position - position;
  to.y = 0;
  float reach = std::max(to.Magnitude(), 1.0f);
  float alpha = YawBetween(heading, to);
  float curvature = 2.0f * std::sin(alpha) / reach;
  float steerAngle = std::atan(curvature * drive->wheelBase) * Mathf::Rad2Deg;
  float steer = drive->maxSteerAngle > 0 ? steerAngle / drive->maxSteerAngle : 0;

  float speed = std::min(forwardSpeed, net.lanes[static_cast<size_t>(place_.lane)].speedLimit);
  // Bends: the sharper of the turn being steered and the one coming up.
  LanePoint bend = net.Advance(place_, kBendLookAhead, nextLane_);
  float bendCurvature = std::fabs(YawBetween(place_.direction, bend.direction)) / kBendLookAhead;
  float worst = std::max(std::fabs(curvature), bendCurvature);
  if (worst > 1e-4f) speed = std::min(speed, std::sqrt(cornerGrip / worst));
  // A dead end ahead, or an obstacle: stop short of it with gentle braking.
  const float comfortable = drive->brakeDeceleration * 0.5f;
  if (nextLane_ < 0) {
    float room = net.RemainingOnLane(place_) - 1.0f;
    speed = std::min(speed, std::sqrt(2.0f * comfortable * std::max(0.0f, room)));
  }
  // Only an obstacle nearer than the braking distance from this speed can lower it: the ray
  // looks no farther (with some slack), and not at all when already stopping. While the way
  // was clear at the last look it looks every other frame (drivers take turns by parity).
  const bool due = !wayClear_ || ((static_cast<long long>(Time::FrameCount()) + turn_) & 1) == 0;
  if (speed > 0 && due) {
    float range = sensorRange;
    if (comfortable > 0) range = std::min(range, followDistance + speed * speed / (2.0f * comfortable) + kRaySlack);
    float gap = ObstacleGap(position + Vec3::Up() * sensorHeight, heading, range);
    wayClear_ = gap >= sensorRange;
    if (!wayClear_) speed = std::min(speed, std::sqrt(2.0f * comfortable * std::max(0.0f, gap - followDistance)));
  }
  drive->SetTargetSpeed(std::max(0.0f, speed), steer);
}
