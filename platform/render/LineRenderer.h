/*
 * Keeps a line's look and points as plain data; callers size the list with SetPositionCount before
 * filling it through SetPosition, which never grows it.
 */
#pragma once
// Draws a polyline through its points (in world space or the object's space).

#include <vector>

#include "platform/Engine.h"
#include "platform/render/Material.h"

class LineRenderer : public Component {
  COMPONENT(LineRenderer)
 public:
  bool useWorldSpace = true;
  float width = 0.05f;
  Material* material = nullptr;
  std::vector<Vec3> positions = std::vector<Vec3>(2);

  static void Describe(TypeBuilder<LineRenderer>& b) {
    b.Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("width", &LineRenderer::width)
        .Field("material", &LineRenderer::material)
        .Field("positions", &LineRenderer::positions);
  }

  int PositionCount() const { return static_cast<int>(positions.size()); }
  // Clamping comes before the cast, which would turn -1 into a huge size. Going from 2 to 4 keeps
  // points 0 and 1 and appends two default ones.
  void SetPositionCount(int n) { positions.resize(static_cast<size_t>(std::max(0, n))); }
  /// Sets point i; out-of-range indices are ignored.
  void SetPosition(int i, Vec3 p) {
    if (i >= 0 && static_cast<size_t>(i) < positions.size()) positions[static_cast<size_t>(i)] = p;
  }
  // An out-of-range index gives a default Vec3, indistinguishable from a stored point of that
  // value.
  Vec3 GetPosition(int i) const {
    return i >= 0 && static_cast<size_t>(i) < positions.size() ? positions[static_cast<size_t>(i)] : Vec3{};
  }
};
