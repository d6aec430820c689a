// DecodeImage on arbitrary bytes: it either refuses with a reason or returns a picture within
// the size limit whose pixel buffer matches its size.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/net/ImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodedImage image;
  std::string error;
  if (DecodeImage(data, size, image, &error)) {
    if (image.width < 1 || image.width > kMaxImageDimension || image.height < 1 || image.height > kMaxImageDimension ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
