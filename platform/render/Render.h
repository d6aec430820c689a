#pragma once
// The rendering state components and assets scene files name.

#include "platform/render/LineRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelRenderer.h"
#include "platform/render/ParticleSystem.h"

/// Registers MeshRenderer, ModelRenderer, LineRenderer, ParticleSystem and the Material asset kind.
void RegisterRenderTypes(World& world);
