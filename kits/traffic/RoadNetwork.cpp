#include "platform/traffic/RoadNetwork.h"

#include <algorithm>

namespace {
bool Drivable(const Lane& lane) { return lane.points.size() >= 2; }
}  // namespace

void RoadNetwork::Rebuild() {
  segments_.clear();
  total_ = 0;
  const int count = static_cast<int>(lanes.size());
  for (int i = 0; i < count; ++i) {
    Lane& lane = lanes[static_cast<size_t>(i)];
    if (!Drivable(lane)) {
      // Kept in place so that the other lanes' indices stay valid.
      if (!lane.points.empty() || !lane.next.empty())
        Log::Warning("RoadNetwork '{}': lane {} has fewer than two points and is ignored", gameObject().name, i);
      lane.points.clear();
      lane.next.clear();
      continue;
    }
    auto bad = std::remove_if(lane.next.begin(), lane.next.end(), [&](int n) {
      return n < 0 || n >= count || !Drivable(lanes[static_cast<size_t>(n)]);
    });
    if (bad != lane.next.end()) {
      Log::Warning("RoadNetwork '{}': lane {} links to lanes that do not exist; the links are dropped",
                   gameObject().name, i);
      lane.next.erase(bad, lane.next.end());
    }
    for (size_t s = 0; s + 1 < lane.points.size(); ++s) {
      float len = Vec3::Distance(lane.points[s], lane.points[s + 1]);
      if (len <= 0) continue;
      segments_.push_back({i, static_cast<int>(s), total_, len});
      total_ += len;
    }
  }
}

LanePoint RoadNetwork::At(int lane, int segment, float along) const {
  const Lane& l = lanes.at(static_cast<size_t>(lane));
  Vec3 a = l.points.at(static_cast<size_t>(segment));
  Vec3 b = l.points.at(static_cast<size_t>(segment) + 1);
  LanePoint p;
  p.lane = lane;
  p.segment = segment;
  p.along = along;
  p.direction = (b - a).Normalized();
  if (p.direction == Vec3::Zero()) p.direction = Vec3::Forward();
  p.position = a + p.direction * along;
  return p;
}

bool RoadNetwork::NearestLanePoint(Vec3 p, LanePoint& out, Vec3 heading) const {
  float best = std::numeric_limits<float>::infinity();
  bool bestAgrees = false;
  for (const Segment& s : segments_) {
    const Lane& l = lanes[static_cast<size_t>(s.lane)];
    Vec3 a = l.points[static_cast<size_t>(s.index)];
    Vec3 dir = (l.points[static_cast<size_t>(s.index) + 1] - a) / s.length;
    bool agrees = Vec3::Dot(dir, heading) >= 0;
    if (bestAgrees && !agrees) continue;
    float along = Mathf::Clamp(Vec3::Dot(p - a, dir), 0, s.length);
    float d = Vec3::Distance(p, a + dir * along);
    if (d < best || (agrees && !bestAgrees)) {
      best = d;
      bestAgrees = agrees;
      out = At(s.lane, s.index, along);
      out.distance = d;
    }
  }
  return best < std::numeric_limits<float>::infinity();
}

int RoadNetwork::NextLane(int lane) const {
  if (lane < 0 || lane >= static_cast<int>(lanes.size())) return -1;
  const std::vector<int>& next = lanes[static_cast<size_t>(lane)].next;
  if (next.empty()) return -1;
  return next[static_cast<size_t>(Random::Range(0, static_cast<int>(next.size())))];
}

LanePoint RoadNetwork::Advance(const LanePoint& from, float metres, int nextLane, bool* crossed) const {
  if (crossed) *crossed = false;
  LanePoint cur = from;
  float left = std::max(0.0f, metres);
  while (true) {
    const Lane& l = lanes.at(static_cast<size_t>(cur.lane));
    float segLen = Vec3::Distance(l.points[static_cast<size_t>(cur.segment)], l.points[static_cast<size_t>(cur.segment) + 1]);
    float room = std::max(0.0f, segLen - cur.along);
    if (left <= room) return At(cur.lane, cur.segment, cur.along + left);
    left -= room;
    if (cur.segment + 2 < static_cast<int>(l.points.size())) {
      cur = At(cur.lane, cur.segment + 1, 0);
    } else if (nextLane >= 0) {
      cur = At(nextLane, 0, 0);
      nextLane = -1;  // one crossing: the lane after that is not chosen yet
      if (crossed) *crossed = true;
    } else {
      return At(cur.lane, cur.segment, segLen);
    }
  }
}

float RoadNetwork::RemainingOnLane(const LanePoint& from) const {
  const Lane& l = lanes.at(static_cast<size_t>(from.lane));
  float sum = -from.along;
  for (size_t s = static_cast<size_t>(from.segment); s + 1 < l.points.size(); ++s)
    sum += Vec3::Distance(l.points[s], l.points[s + 1]);
  return std::max(0.0f, sum);
}

LanePoint RoadNetwork::AtDistance(float metres) const {
  if (segments_.empty()) return {};
  auto it = std::upper_bound(segments_.begin(), segments_.end(), metres,
                             [](float m, const Segment& s) { return m < s.start; });
  const Segment& s = it == segments_.begin() ? *it : *(it - 1);
  return At(s.lane, s.index, Mathf::Clamp(metres - s.start, 0, s.length));
}
