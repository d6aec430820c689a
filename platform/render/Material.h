#pragma once
// A named surface look (a colour and an optional texture) that renderers draw with.

#include <string>

#include "platform/Engine.h"

/// A pattern the renderer paints over a material's colour, from the shape's own size in metres
/// (so a wall twice as wide gets twice the windows): a plain colour, a building's walls and
/// roof, asphalt with lane markings along its long side, a zebra crossing, paving slabs, grass,
/// the city's street plan (on the map), a map arrow pointing along the shape's up axis, a round
/// map icon, a glowing beacon that fades with height, and a shiny pickup.
enum class MaterialSurface { Plain, Facade, Road, Crossing, Paving, Grass, CityPlan, MapArrow, MapIcon, Beacon, Shine };
inline std::vector<std::string_view> EnumNames(MaterialSurface) {
  return {"Plain", "Facade", "Road", "Crossing", "Paving", "Grass", "CityPlan", "MapArrow", "MapIcon", "Beacon", "Shine"};
}

class Material : public Asset {
 public:
  static constexpr const char* AssetKind = "Material";
  Color color = Color::White();
  /// File of the surface picture, relative to the assets folder (empty: plain colour).
  std::string texture;
  /// How much of the colour shows unlit (0 to 1): glowing things read from afar, through fog,
  /// and are never dropped as small props.
  float emission = 0;
  MaterialSurface surface = MaterialSurface::Plain;
  static void Describe(TypeBuilder<Material>& b) {
    b.Field("color", &Material::color)
        .Field("texture", &Material::texture)
        .Field("emission", &Material::emission)
        .Field("surface", &Material::surface);
  }
};
