/*
 * Registers the rendering component types and the Material asset type with a world.
 */
#include "platform/render/Render.h"

void RegisterRenderTypes(World& world) {
  world.RegisterComponent<MeshRenderer>();
  world.RegisterComponent<ModelRenderer>();
  world.RegisterComponent<LineRenderer>();
  world.RegisterComponent<ParticleSystem>();
  world.RegisterAssetType<Material>();
}
