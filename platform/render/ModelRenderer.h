#pragma once
// Draws a model file (glTF 2.0, under the assets folder) at the object, posed by the clips a
// pose source picks. Plain state: headless runs never load the file, a renderer does.

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/render/Material.h"

/// Recolours one of the model's material slots (by the slot's name in the file): a material, or
/// one of several colours picked per object (outfits, skin tones, paint).
struct ModelSlot {
  std::string slot;
  Material* material = nullptr;
  std::vector<Color> colors;
  static void Describe(TypeBuilder<ModelSlot>& b) {
    b.Field("slot", &ModelSlot::slot).Field("material", &ModelSlot::material).Field("colors", &ModelSlot::colors);
  }
};

class ModelRenderer : public Component {
  COMPONENT(ModelRenderer)
 public:
  /// The model file, relative to the assets folder ("models/human_police.glb").
  std::string model;
  /// Other bodies the object may wear instead; one of `model` and these is picked per object.
  std::vector<std::string> variants;
  /// The simpler model drawn beyond `lodDistance` metres (times the graphics level's bias).
  std::string lodModel;
  float lodDistance = 45;
  std::vector<ModelSlot> slots;
  /// Body shapes (scales of x, y, z) picked per object; none: the file's own shape.
  std::vector<Vec3> shapes;
  /// Seconds a change of clip takes to blend in.
  float blendSeconds = 0.2f;
  /// Paints every slot (a burnt-out wreck); none: the slots' own colours.
  Material* materialOverride = nullptr;

  static void Describe(TypeBuilder<ModelRenderer>& b) {
    b.Field("model", &ModelRenderer::model)
        .Field("variants", &ModelRenderer::variants)
        .Field("lodModel", &ModelRenderer::lodModel)
        .Field("lodDistance", &ModelRenderer::lodDistance)
        .Field("slots", &ModelRenderer::slots)
        .Field("shapes", &ModelRenderer::shapes)
        .Field("blendSeconds", &ModelRenderer::blendSeconds)
        .Field("materialOverride", &ModelRenderer::materialOverride);
  }
};
