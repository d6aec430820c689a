#pragma once
// A sprite: a rectangle of a texture with a pivot, as UI images show it. Named assets of scene
// files, either of a picture of their own or of part of a Texture asset:
//   {"name": "pistolIcon", "file": "ui/pistol.png"}
//   {"name": "star", "texture": "atlas", "rect": {"x": 0, "y": 0, "width": 32, "height": 32},
//    "pivot": {"x": 0.5, "y": 0.5}}
// A Texture named here must come from an earlier scene file: the loader reads asset kinds in
// name order, so Sprite entries are read before the Texture entries of the same file.

#include <memory>

#include "platform/Asset.h"
#include "platform/Fields.h"
#include "platform/Math.h"
#include "platform/ui/Texture.h"

/// A rectangle in texture pixels, from the bottom-left corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
  static void Describe(TypeBuilder<Rect>& b) {
    b.Field("x", &Rect::x).Field("y", &Rect::y).Field("width", &Rect::width).Field("height", &Rect::height);
  }
};

/// The pivot as a fraction of the rectangle: (0, 0) bottom left, (0.5, 0.5) the centre.
struct SpritePivot {
  float x = 0.5f, y = 0.5f;
  static void Describe(TypeBuilder<SpritePivot>& b) { b.Field("x", &SpritePivot::x).Field("y", &SpritePivot::y); }
};

/// A texture a sprite owns (its own picture file, or one handed over at run time).
struct OwnedTexture {
  std::shared_ptr<Texture> texture;
};

/// Scene files give an owned texture as a picture file name, decoded at load.
template <>
struct FieldCodec<OwnedTexture> {
  static void Read(FieldSource& src, OwnedTexture& out);
};

class Sprite : public Asset {
 public:
  static constexpr const char* AssetKind = "Sprite";

  Sprite() = default;
  /// A sprite of `rect` of `texture`; the sprite keeps the texture alive.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect, Vec2 pivot);

  /// The texture shown, or nullptr.
  const Texture* GetTexture() const { return texture_ ? texture_ : owned_.texture.get(); }
  /// The rectangle shown; a rectangle of zero size (the default) stands for the whole texture.
  Rect GetRect() const;
  Vec2 GetPivot() const { return {pivot_.x, pivot_.y}; }

  static void Describe(TypeBuilder<Sprite>& b) {
    b.Field("texture", &Sprite::texture_)
        .Field("file", &Sprite::owned_)
        .Field("rect", &Sprite::rect_)
        .Field("pivot", &Sprite::pivot_);
  }

 private:
  /// A world-owned Texture asset; wins over an owned texture when both are given.
  Texture* texture_ = nullptr;
  OwnedTexture owned_;
  Rect rect_;
  SpritePivot pivot_;
};
