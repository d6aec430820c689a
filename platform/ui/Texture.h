#pragma once
// A picture in memory: RGBA pixels, four bytes per pixel, rows top to bottom. Textures are
// named assets of scene files ({"name": "atlas", "file": "ui/atlas.png"}, the file relative to
// the assets folder and decoded when the scene file loads; without a file, 1 x 1 white) or are
// made at run time to receive a downloaded picture.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Asset.h"
#include "platform/Fields.h"
#include "platform/Math.h"

struct OwnedTexture;
struct DecodedImage;

/// A texture's size and pixels.
struct TexturePixels {
  int width = 1;
  int height = 1;
  std::vector<uint8_t> rgba = {255, 255, 255, 255};
};

/// Scene files give a texture's pixels as a picture file name; a missing or undecodable file
/// fails the load, naming the field.
template <>
struct FieldCodec<TexturePixels> {
  static void Read(FieldSource& src, TexturePixels& out);
};

class Texture : public Asset {
 public:
  static constexpr const char* AssetKind = "Texture";

  /// 1 x 1, opaque white.
  Texture() = default;
  /// width x height (each at least 1) filled with one colour.
  Texture(int width, int height, Color fill = Color::White());
  /// A texture owned by whoever holds it (sprites made at run time keep theirs alive).
  static std::shared_ptr<Texture> Create(int width = 1, int height = 1);

  int Width() const { return pixels_.width; }
  int Height() const { return pixels_.height; }
  /// width x height x 4 bytes, rows top to bottom.
  const std::vector<uint8_t>& Pixels() const { return pixels_.rgba; }
  /// The pixel at (x, y) counted from the bottom-left corner; clear outside the texture.
  Color GetPixel(int x, int y) const;

  /// Decodes a PNG or JPEG picture into the texture, which takes the picture's size. On
  /// failure returns false, logs a warning and keeps the previous size and pixels.
  bool LoadImage(const uint8_t* data, size_t size);
  bool LoadImage(const std::vector<uint8_t>& bytes) { return LoadImage(bytes.data(), bytes.size()); }
  /// Takes pixels decoded elsewhere (a download's thread); the texture takes their size. An
  /// empty picture leaves the texture as it was and returns false.
  bool SetPixels(DecodedImage&& image);

  static void Describe(TypeBuilder<Texture>& b) { b.Field("file", &Texture::pixels_); }

 private:
  friend struct FieldCodec<OwnedTexture>;
  TexturePixels pixels_;
};
