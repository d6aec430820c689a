#include "runtime/render/ShapeMeshes.h"

#include <cmath>

namespace {

void Add(ShapeMesh& m, Vec3 p, Vec3 n) {
  m.vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}});
}

/// Two triangles a-b-c, a-c-d, wound clockwise seen from the side `n` points to.
void Quad(ShapeMesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
  const auto base = static_cast<uint16_t>(m.vertices.size());
  Add(m, a, n); Add(m, b, n); Add(m, c, n); Add(m, d, n);
  // In a left-handed space, a-b-c counter-clockwise about n (right-hand rule) looks clockwise
  // from outside once the handedness flip of the projection is applied.
  for (uint16_t i : {0, 1, 2, 0, 2, 3}) m.indices.push_back(static_cast<uint16_t>(base + i));
}

void Box(ShapeMesh& m) {
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a)
    for (float s : {1.0f, -1.0f}) {
      const Vec3 n = axes[a] * s;
      const Vec3 u = axes[(a + 1) % 3] * s, v = axes[(a + 2) % 3];
      const Vec3 c = n * 0.5f;
      Quad(m, c - u * 0.5f - v * 0.5f, c + u * 0.5f - v * 0.5f, c + u * 0.5f + v * 0.5f, c - u * 0.5f + v * 0.5f, n);
    }
}

/// A surface of revolution about y: ring r at height y for each (y, r, ny) profile point.
void Revolve(ShapeMesh& m, const std::vector<Vec3>& profile, int segments) {
  const auto base = static_cast<uint16_t>(m.vertices.size());
  for (const Vec3& p : profile)
    for (int s = 0; s <= segments; ++s) {
      const float a = 2 * Mathf::Pi * static_cast<float>(s) / static_cast<float>(segments);
      const float ca = std::cos(a), sa = std::sin(a);
      const float nr = std::sqrt(std::max(0.0f, 1 - p.z * p.z));
      Add(m, {p.y * ca, p.x, p.y * sa}, {nr * ca, p.z, nr * sa});
    }
  const int row = segments + 1;
  for (size_t r = 0; r + 1 < profile.size(); ++r)
    for (int s = 0; s < segments; ++s) {
      const auto i0 = static_cast<uint16_t>(base + r * row + s), i1 = static_cast<uint16_t>(i0 + 1);
      const auto j0 = static_cast<uint16_t>(i0 + row), j1 = static_cast<uint16_t>(j0 + 1);
      for (uint16_t i : {i0, j0, j1, i0, j1, i1}) m.indices.push_back(i);
    }
}

/// Profile points (height, radius, normal's y) of a half-sphere cap from the equator at `y0`.
void Cap(std::vector<Vec3>& profile, float y0, float radius, float dir, int rings) {
  for (int i = 0; i <= rings; ++i) {
    const float a = 0.5f * Mathf::Pi * static_cast<float>(i) / static_cast<float>(rings);
    profile.push_back({y0 + dir * radius * std::sin(a), radius * std::cos(a), dir * std::sin(a)});
  }
}

}  // namespace

ShapeMesh BuildShapeMesh(MeshShape shape) {
  ShapeMesh m;
  const int seg = 16;
  switch (shape) {
    case MeshShape::Box:
      Box(m);
      break;
    case MeshShape::Quad:
      Quad(m, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, -1});
      break;
    case MeshShape::Sphere: {
      std::vector<Vec3> profile;
      for (int i = 0; i <= 10; ++i) {
        const float a = -0.5f * Mathf::Pi + Mathf::Pi * static_cast<float>(i) / 10.0f;
        profile.push_back({0.5f * std::sin(a), 0.5f * std::cos(a), std::sin(a)});
      }
      Revolve(m, profile, seg);
      break;
    }
    case MeshShape::Capsule: {
      std::vector<Vec3> lower, profile;
      Cap(lower, -0.25f, 0.25f, -1, 5);
      profile.assign(lower.rbegin(), lower.rend());
      Cap(profile, 0.25f, 0.25f, 1, 5);
      // Widen to a diameter of 1 across: the object's size then scales it.
      for (Vec3& p : profile) p.y *= 2;
      Revolve(m, profile, seg);
      break;
    }
    case MeshShape::Cylinder: {
      Revolve(m, {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}, seg);
      Revolve(m, {{0.5f, 0.5f, 1}, {0.5f, 0.0f, 1}}, seg);
      Revolve(m, {{-0.5f, 0.0f, -1}, {-0.5f, 0.5f, -1}}, seg);
      break;
    }
  }
  return m;
}
