/*
 * Keeps a picture as four bytes a pixel, filled with one colour, taken over from decoded data, or
 * read from a file that a scene field names. Files and raw bytes both pass through DecodeImage
 * before their pixels are moved in. Scene fields report a failure to their source, while SetPixels
 * and LoadImage return false and keep the old picture.
 */
#include "platform/ui/Texture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Log.h"
#include "platform/World.h"
#include "platform/net/ImageDecode.h"
#include "platform/ui/Sprite.h"

namespace {
// The added half rounds to the nearest byte instead of down: 0.5 gives 127.5 + 0.5 = 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(Mathf::Clamp01(v) * 255.0f + 0.5f); }

/// Reads and decodes a picture file named by a scene field; fails the load otherwise.
DecodedImage ReadPictureFile(FieldSource& src) {
  const std::string file = src.ReadString();
  std::filesystem::path path(file);
  // Relative names start at the world's assets folder; without a current world they stay relative
  // to the working directory.
  if (path.is_relative() && World::HasCurrent()) path = std::filesystem::path(World::Current().AssetsFolder()) / path;
  std::ifstream in(path, std::ios::binary);
  if (!in) src.Fail("cannot open the picture file '" + file + "'");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DecodedImage image;
  std::string why;
  if (!DecodeImage(bytes.data(), bytes.size(), image, &why)) src.Fail("the picture file '" + file + "': " + why);
  return image;
}

TexturePixels ToPixels(DecodedImage&& image) { return {image.width, image.height, std::move(image.rgba)}; }
}  // namespace

void FieldCodec<TexturePixels>::Read(FieldSource& src, TexturePixels& out) { out = ToPixels(ReadPictureFile(src)); }

void FieldCodec<OwnedTexture>::Read(FieldSource& src, OwnedTexture& out) {
  auto texture = Texture::Create();
  texture->pixels_ = ToPixels(ReadPictureFile(src));
  out.texture = std::move(texture);
}

// Sizes below 1 are raised to 1, so a texture made here has at least one pixel.
Texture::Texture(int width, int height, Color fill) {
  pixels_.width = std::max(width, 1);
  pixels_.height = std::max(height, 1);
  const uint8_t px[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
  pixels_.rgba.resize(static_cast<size_t>(pixels_.width) * static_cast<size_t>(pixels_.height) * 4);
  for (size_t i = 0; i < pixels_.rgba.size(); ++i) pixels_.rgba[i] = px[i % 4];
}

std::shared_ptr<Texture> Texture::Create(int width, int height) { return std::make_shared<Texture>(width, height); }

Color Texture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixels_.width || y >= pixels_.height) return Color::Clear();
  // y runs against the stored rows: in a picture 4 high, y 0 reads stored row 3.
  const size_t row = static_cast<size_t>(pixels_.height - 1 - y);
  const size_t at = (row * static_cast<size_t>(pixels_.width) + static_cast<size_t>(x)) * 4;
  const auto& p = pixels_.rgba;
  return {p[at] / 255.0f, p[at + 1] / 255.0f, p[at + 2] / 255.0f, p[at + 3] / 255.0f};
}

bool Texture::SetPixels(DecodedImage&& image) {
  // GetPixel indexes by width and height alone, so the byte count must match them exactly.
  // Widening before the multiplication keeps large sizes from overflowing int.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    return false;
  pixels_ = ToPixels(std::move(image));
  return true;
}

bool Texture::LoadImage(const uint8_t* data, size_t size) {
  DecodedImage image;
  std::string why;
  // The decoder is not called without data, which leaves the reason empty and makes the log say
  // "no bytes".
  if (!data || size == 0 || !DecodeImage(data, size, image, &why)) {
    Log::Warning("A picture could not be loaded into texture '{}': {}", name, why.empty() ? "no bytes" : why);
    return false;
  }
  pixels_ = ToPixels(std::move(image));
  return true;
}
