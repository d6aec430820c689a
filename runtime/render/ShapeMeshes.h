#pragma once
// The unit meshes the mesh renderer's shapes stand for, built once on the CPU: a box, a sphere
// and a cylinder of size 1 centred on the origin, a capsule of height 1 and diameter 1, and a
// quad of size 1 in the x-y plane facing -z. Triangles wind clockwise seen from outside.

#include <cstdint>
#include <vector>

#include "platform/render/MeshRenderer.h"

struct ShapeVertex {
  float position[3];
  float normal[3];
};

struct ShapeMesh {
  std::vector<ShapeVertex> vertices;
  std::vector<uint16_t> indices;
};

/// The unit mesh of a shape.
ShapeMesh BuildShapeMesh(MeshShape shape);
