#pragma once
// Column-major 4x4 matrices and view frusta for the renderer. The game's space is left-handed
// (x right, y up, z forward), as the camera's viewport rays are; projections map it to GL's clip
// space so that the pixel a viewport ray leaves through shows what that ray hits.

#include <cmath>

#include "platform/Math.h"

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& At(int row, int col) { return m[col * 4 + row]; }
  float At(int row, int col) const { return m[col * 4 + row]; }

  friend Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += a.At(row, k) * b.At(k, c);
        r.At(row, c) = s;
      }
    return r;
  }

  /// Transforms a point (w = 1) and returns the clip-space x, y, z and w.
  void TransformPoint(Vec3 p, float out[4]) const {
    for (int row = 0; row < 4; ++row) out[row] = At(row, 0) * p.x + At(row, 1) * p.y + At(row, 2) * p.z + At(row, 3);
  }

  /// Translation, rotation and scale, in that order of application reversed (scale first).
  static Mat4 TRS(Vec3 t, Quat q, Vec3 s) {
    const Vec3 x = q * Vec3{1, 0, 0}, y = q * Vec3{0, 1, 0}, z = q * Vec3{0, 0, 1};
    Mat4 r;
    r.At(0, 0) = x.x * s.x; r.At(1, 0) = x.y * s.x; r.At(2, 0) = x.z * s.x;
    r.At(0, 1) = y.x * s.y; r.At(1, 1) = y.y * s.y; r.At(2, 1) = y.z * s.y;
    r.At(0, 2) = z.x * s.z; r.At(1, 2) = z.y * s.z; r.At(2, 2) = z.z * s.z;
    r.At(0, 3) = t.x; r.At(1, 3) = t.y; r.At(2, 3) = t.z;
    return r;
  }

  /// The view matrix of a camera at `eye` turned by `q` (world to camera space, no scale).
  static Mat4 View(Vec3 eye, Quat q) {
    const Quat inv = q.Inverse();
    const Vec3 x = inv * Vec3{1, 0, 0}, y = inv * Vec3{0, 1, 0}, z = inv * Vec3{0, 0, 1};
    Mat4 r;
    r.At(0, 0) = x.x; r.At(1, 0) = x.y; r.At(2, 0) = x.z;
    r.At(0, 1) = y.x; r.At(1, 1) = y.y; r.At(2, 1) = y.z;
    r.At(0, 2) = z.x; r.At(1, 2) = z.y; r.At(2, 2) = z.z;
    const Vec3 t = inv * (eye * -1.0f);
    r.At(0, 3) = t.x; r.At(1, 3) = t.y; r.At(2, 3) = t.z;
    return r;
  }

  /// Perspective with +z forward: camera-space (x, y, z) lands at ndc (x / (z h a), y / (z h)).
  static Mat4 Perspective(float fovYDeg, float aspect, float nearZ, float farZ) {
    const float h = std::tan(fovYDeg * 0.5f * Mathf::Deg2Rad);
    Mat4 r;
    r.At(0, 0) = 1.0f / (h * aspect);
    r.At(1, 1) = 1.0f / h;
    r.At(2, 2) = (farZ + nearZ) / (farZ - nearZ);
    r.At(2, 3) = -2.0f * farZ * nearZ / (farZ - nearZ);
    r.At(3, 2) = 1;
    r.At(3, 3) = 0;
    return r;
  }

  /// Orthographic with +z forward over half-height `size` (negative sizes mirror both axes).
  static Mat4 Orthographic(float size, float aspect, float nearZ, float farZ) {
    Mat4 r;
    r.At(0, 0) = 1.0f / (size * aspect);
    r.At(1, 1) = 1.0f / size;
    r.At(2, 2) = 2.0f / (farZ - nearZ);
    r.At(2, 3) = -(farZ + nearZ) / (farZ - nearZ);
    return r;
  }
};

/// The six planes of a view-projection matrix; a sphere is outside when it lies wholly behind one.
struct Frustum {
  float planes[6][4];

  static Frustum From(const Mat4& vp) {
    Frustum f;
    for (int i = 0; i < 3; ++i)
      for (int s = 0; s < 2; ++s) {
        float* p = f.planes[i * 2 + s];
        const float sign = s == 0 ? 1.0f : -1.0f;
        for (int c = 0; c < 4; ++c) p[c] = vp.At(3, c) + sign * vp.At(i, c);
        const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (len > 0)
          for (int c = 0; c < 4; ++c) p[c] /= len;
      }
    return f;
  }

  bool Intersects(Vec3 c, float radius) const {
    for (const auto& p : planes)
      if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
    return true;
  }
};
