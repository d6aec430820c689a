#pragma once
// Marks an object's geometry as input of the navigation mesh. It is its own shape, separate
// from any physics collider on the same object (a building may collide with a detailed mesh
// and block navigation with a plain box).
//
// Walkable: surfaces facing up (no steeper than the build's slope limit) become mesh of the
// source's area. A box is solid: its upward faces are walkable and nothing inside it is. A
// mesh is a surface: its triangles count whichever way they wind. Where walkable surfaces of
// two areas lie within a step height of each other, the higher area number wins.
// Obstacle: nothing under the shape's footprint is walkable, from one step below its lowest
// point up to its top (buildings); a surface above the top stays walkable.
//
// The navigation system notices sources being enabled, disabled or destroyed. Moving a
// source or editing its shape at run time is not noticed: call MarkChanged afterwards.

#include <string_view>
#include <vector>

#include "platform/Engine.h"

enum class NavMeshSourceKind { Walkable, Obstacle };
inline std::vector<std::string_view> EnumNames(NavMeshSourceKind) { return {"Walkable", "Obstacle"}; }

enum class NavMeshSourceShape { Box, Mesh };
inline std::vector<std::string_view> EnumNames(NavMeshSourceShape) { return {"Box", "Mesh"}; }

class NavMeshSource : public Component {
  COMPONENT(NavMeshSource)
 public:
  NavMeshSourceKind kind = NavMeshSourceKind::Walkable;
  /// Area number of a walkable source, 1 to NavMesh::MaxArea (see NavMesh.h).
  int area = 1;
  NavMeshSourceShape shape = NavMeshSourceShape::Box;
  /// Box: size in metres and centre, both in the object's space (as a box collider).
  Vec3 size = Vec3::One();
  Vec3 center;
  /// Mesh: vertices in the object's space and three vertex indices per triangle.
  std::vector<Vec3> vertices;
  std::vector<int> triangles;

  static void Describe(TypeBuilder<NavMeshSource>& b) {
    b.Field("kind", &NavMeshSource::kind)
        .Field("area", &NavMeshSource::area)
        .Field("shape", &NavMeshSource::shape)
        .Field("size", &NavMeshSource::size)
        .Field("center", &NavMeshSource::center)
        .Field("vertices", &NavMeshSource::vertices)
        .Field("triangles", &NavMeshSource::triangles)
        .Method<&NavMeshSource::MarkChanged>("MarkChanged");
  }

  /// Tells the navigation system that this source moved or its shape changed.
  void MarkChanged();

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavigationSystem;
  int slot_ = -1;  // index in the system's source list while registered
};
