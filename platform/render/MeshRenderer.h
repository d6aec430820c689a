#pragma once
// Draws a simple mesh (a box, a sphere, a capsule or a cylinder scaled by the object) with a
// list of materials, one per sub-mesh. Plain state: a renderer draws it, tests read it.

#include <vector>

#include "platform/Engine.h"
#include "platform/render/Material.h"

enum class MeshShape { Box, Sphere, Capsule, Cylinder, Quad };
inline std::vector<std::string_view> EnumNames(MeshShape) { return {"Box", "Sphere", "Capsule", "Cylinder", "Quad"}; }

class MeshRenderer : public Component {
  COMPONENT(MeshRenderer)
 public:
  MeshShape shape = MeshShape::Box;
  /// Size of the shape in the object's space.
  Vec3 size = Vec3::One();
  /// One material per sub-mesh; the first is "the" material.
  std::vector<Material*> materials;

  static void Describe(TypeBuilder<MeshRenderer>& b) {
    b.Field("shape", &MeshRenderer::shape).Field("size", &MeshRenderer::size).Field("materials", &MeshRenderer::materials);
  }

  /// The first material (nullptr when there is none).
  Material* GetMaterial() const { return materials.empty() ? nullptr : materials.front(); }
  /// Sets the first material (adds a slot when there is none).
  void SetMaterial(Material* m) {
    if (materials.empty())
      materials.push_back(m);
    else
      materials.front() = m;
  }
  /// Replaces the whole material list.
  void SetMaterials(std::vector<Material*> list) { materials = std::move(list); }
};
