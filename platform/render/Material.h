#pragma once
// A named surface look (a colour and an optional texture) that renderers draw with.

#include <string>

#include "platform/Engine.h"

class Material : public Asset {
 public:
  static constexpr const char* AssetKind = "Material";
  Color color = Color::White();
  /// File of the surface picture, relative to the assets folder (empty: plain colour).
  std::string texture;
  /// How much of the colour shows unlit (0 to 1): glowing things read from afar, through fog,
  /// and are never dropped as small props.
  float emission = 0;
  static void Describe(TypeBuilder<Material>& b) {
    b.Field("color", &Material::color).Field("texture", &Material::texture).Field("emission", &Material::emission);
  }
};
