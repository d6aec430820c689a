// Writes a small starting corpus for a fuzz target into a folder:
//   FuzzSeeds JsonMappingFuzz <dir>  |  FuzzSeeds ImageDecodeFuzz <dir>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Write(const std::string& dir, const std::string& name, const void* data, size_t size) {
  std::ofstream(dir + "/seed-" + name, std::ios::binary)
      .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

Bytes Png(int w, int h, uint32_t format, int components) {
  Bytes px(static_cast<size_t>(w) * h * components);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr)) std::abort();
  out.resize(size);
  return out;
}

Bytes Jpeg(int w, int h, int components, bool progressive) {
  Bytes px(static_cast<size_t>(w) * h * components);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 13);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = px.data() + static_cast<size_t>(c.next_scanline) * w * components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s JsonMappingFuzz|ImageDecodeFuzz <dir>\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1], dir = argv[2];
  if (target == "JsonMappingFuzz") {
    const char* docs[] = {
        R"({"IsEnabled":"true","Id":"com.example.other","TotalInterstitialPerc":"40","a":"x","":""})",
        R"({"a":1,"b":[true,false,null],"c":{"d":-1.5e3},"Id":"\u00e9\n\"","a":"again"})",
        R"( [ {"a":"1"} ] )",
        R"({"a":[[[[[[[[[]]]]]]]]]})",
        R"({"IsEnabled":"true"}{"Id":"2"})",
    };
    int i = 0;
    for (const char* d : docs) Write(dir, "doc" + std::to_string(i++), d, std::strlen(d));
  } else if (target == "ImageDecodeFuzz") {
    const std::pair<const char*, Bytes> pictures[] = {
        {"rgba.png", Png(4, 3, PNG_FORMAT_RGBA, 4)}, {"grey.png", Png(5, 2, PNG_FORMAT_GRAY, 1)},
        {"rgb.png", Png(3, 3, PNG_FORMAT_RGB, 3)},   {"base.jpg", Jpeg(8, 8, 3, false)},
        {"prog.jpg", Jpeg(17, 9, 3, true)},          {"grey.jpg", Jpeg(8, 16, 1, false)},
    };
    for (const auto& [name, bytes] : pictures) Write(dir, name, bytes.data(), bytes.size());
  } else {
    std::fprintf(stderr, "unknown target %s\n", target.c_str());
    return 2;
  }
  return 0;
}
