#pragma once
// The road network of the city, as the city content describes it: lanes as polylines in world
// space, each driven from its first point to its last, with a speed limit, and linked at
// intersections to the lanes that may follow it. Pedestrians appear at the sidewalk points.
//
// Scene file:
//   {"type": "RoadNetwork",
//    "lanes": [{"points": [[0, 0, 0], [0, 0, 100]], "speedLimit": 12, "next": [1, 2]}, ...],
//    "sidewalkPoints": [[6, 0, 10], ...]}
//
// A lane with fewer than two points, or a `next` index that names no lane, is dropped with a
// warning when the network wakes. Call Rebuild after editing lanes at run time.
//
// Nearest-point queries look only at the cells of a ground grid near the query point, so
// their cost depends on the distance to the nearest lane, not on the size of the network.

#include <limits>
#include <vector>

#include "platform/Engine.h"

struct Lane {
  /// World positions in driving order.
  std::vector<Vec3> points;
  /// Metres per second.
  float speedLimit = 13.9f;
  /// Lanes that continue from this lane's last point.
  std::vector<int> next;

  static void Describe(TypeBuilder<Lane>& b) {
    b.Field("points", &Lane::points).Field("speedLimit", &Lane::speedLimit).Field("next", &Lane::next);
  }
};

/// A place on a lane.
struct LanePoint {
  /// Lane index, -1 for none.
  int lane = -1;
  /// Index of the first point of the segment the place lies on.
  int segment = 0;
  /// Metres from that first point along the segment.
  float along = 0;
  Vec3 position;
  /// Unit driving direction of the segment.
  Vec3 direction = Vec3::Forward();
  /// Distance from the query point (nearest-point queries only).
  float distance = std::numeric_limits<float>::infinity();

  bool Valid() const { return lane >= 0; }
};

class RoadNetwork : public Component {
  COMPONENT(RoadNetwork)
 public:
  std::vector<Lane> lanes;
  std::vector<Vec3> sidewalkPoints;

  static void Describe(TypeBuilder<RoadNetwork>& b) {
    b.Field("lanes", &RoadNetwork::lanes).Field("sidewalkPoints", &RoadNetwork::sidewalkPoints);
  }

  void Awake() override;
  /// Checks the lanes and recomputes the segment table and the grid.
  void Rebuild();

  /// The earliest-woken network of the current world that is still live and on an active
  /// object, or nullptr: the network drivers and spawners fall back to, found without walking
  /// the scene.
  static RoadNetwork* First();

  /// The nearest point of any lane to p; false when there are no lanes. With a heading, lanes
  /// that run against it (a negative dot product) are left out unless no other lane is left.
  bool NearestLanePoint(Vec3 p, LanePoint& out, Vec3 heading = Vec3::Zero()) const;
  /// A lane that continues from the end of `lane`, drawn with Random among its links; -1 at a
  /// dead end.
  int NextLane(int lane) const;
  /// The place `metres` further along from `from`; past the lane's end it continues on
  /// `nextLane` (when not -1) and stops at the end of that lane. Sets `crossed` when it did.
  LanePoint Advance(const LanePoint& from, float metres, int nextLane, bool* crossed = nullptr) const;
  /// Metres from `from` to the end of its lane.
  float RemainingOnLane(const LanePoint& from) const;
  /// The place on lane `lane` at segment `segment` and `along` metres into it.
  LanePoint At(int lane, int segment, float along) const;

  /// Total length of every lane in metres.
  float TotalLength() const { return total_; }
  /// The place at `metres` along all lanes laid end to end (uniform sampling by length).
  LanePoint AtDistance(float metres) const;

 private:
  struct Segment {
    int lane;
    int index;
    float start;  // metres into the whole network
    float length;
    Vec3 from;
    Vec3 dir;  // unit
  };
  /// Distance from p to segment s, and the metres along it of the nearest point.
  float SegmentDistance(const Segment& s, Vec3 p, float& along) const;
  void BuildGrid();
  /// The cell column (or row) of coordinate v, clamped to the grid's n cells.
  int CellOf(float v, float lo, int n) const;

  std::vector<Segment> segments_;
  float total_ = 0;
  // Ground grid (x, z): cell c lists segments cellSegments_[cellStart_[c] .. cellStart_[c + 1]).
  float cellSize_ = 1;
  float minX_ = 0, minZ_ = 0;
  int cols_ = 0, rows_ = 0;
  std::vector<int> cellStart_;
  std::vector<int> cellSegments_;

  static inline std::vector<Ref<RoadNetwork>> woken_;
};
