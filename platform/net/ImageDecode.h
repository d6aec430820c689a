#pragma once
// Decoding of downloaded pictures (PNG and JPEG) into RGBA pixels, with a size limit checked
// from the header before any pixel is decoded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Decoded pixels, four bytes (RGBA) per pixel, rows top to bottom.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

/// Largest width or height accepted.
inline constexpr int kMaxImageDimension = 4096;

/// Decodes PNG or JPEG bytes. False (with a reason in error) for undecodable bytes, a picture
/// larger than kMaxImageDimension on either side, or (when maxPixels > 0) one of more than
/// maxPixels pixels; the size is read from the header before any pixel is decoded.
bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& out, std::string* error = nullptr,
                 int64_t maxPixels = 0);
