// Writes a small starting corpus for a fuzz target into a folder:
//   FuzzSeeds JsonMappingFuzz <dir>  |  FuzzSeeds ImageDecodeFuzz <dir>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/PictureEncoding.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Write(const std::string& dir, const std::string& name, const void* data, size_t size) {
  // The temporary stream closes at the end of the statement, which flushes the seed; the folder
  // must exist already, as ofstream creates only files.
  std::ofstream(dir + "/seed-" + name, std::ios::binary)
      .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Pixel bytes in a fixed pattern; `step` varies it per format.
Bytes Pattern(int w, int h, int components, int step) {
  Bytes px(static_cast<size_t>(w) * h * components);
  // The cast keeps the low eight bits: with step 37, byte 7 is 259 and is stored as 3.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * step);
  return px;
}

// components must match format (4 for RGBA, 1 for grey), because it alone sets the size of the
// pixel buffer.
Bytes Png(int w, int h, uint32_t format, int components) {
  return picture_encoding::EncodePng(w, h, format, Pattern(w, h, components, 37));
}

// 75: libjpeg's own default, which the seeds have always used.
Bytes Jpeg(int w, int h, int components, bool progressive) {
  return picture_encoding::EncodeJpeg(w, h, components, Pattern(w, h, components, 13), progressive, 75);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s JsonMappingFuzz|ImageDecodeFuzz <dir>\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1], dir = argv[2];
  if (target == "JsonMappingFuzz") {
    // In order: a flat object of strings; escapes, nesting and a repeated key; an array as root;
    // nesting past the harness's depth limit of 8; two roots in a row.
    const char* docs[] = {
        R"({"IsEnabled":"true","Id":"com.example.other","TotalInterstitialPerc":"40","a":"x","":""})",
        R"({"a":1,"b":[true,false,null],"c":{"d":-1.5e3},"Id":"\u00e9\n\"","a":"again"})",
        R"( [ {"a":"1"} ] )",
        R"({"a":[[[[[[[[[]]]]]]]]]})",
        R"({"IsEnabled":"true"}{"Id":"2"})",
    };
    int i = 0;
    // strlen leaves out the closing NUL, which the harness expects to make a text unmappable.
    for (const char* d : docs) Write(dir, "doc" + std::to_string(i++), d, std::strlen(d));
  } else if (target == "ImageDecodeFuzz") {
    // Both encoders and both colour layouts appear; 17x9 is one pixel over a multiple of 8 each
    // way, so its JPEG has partly filled edge blocks.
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
