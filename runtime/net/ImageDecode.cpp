// PNG through libpng's simplified API, JPEG through libjpeg(-turbo) with an error manager
// that jumps back here instead of letting the library exit().

#include "platform/net/ImageDecode.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
// clang-format on

#include <cstring>

namespace {

// Coefficient buffers of a progressive picture at the largest size need about 100 MB.
constexpr long kJpegMemoryLimit = 256L << 20;
// Real progressive pictures have about ten scans; crafted ones can make each a full pass.
constexpr int kJpegMaxScans = 100;

bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// The pixel bound of the current decode (0: none); one decode per thread at a time.
thread_local int64_t t_maxPixels = 0;

bool SizeAllowed(unsigned long width, unsigned long height, std::string* error) {
  if (width == 0 || height == 0 || width > static_cast<unsigned long>(kMaxImageDimension) ||
      height > static_cast<unsigned long>(kMaxImageDimension))
    return Fail(error, "picture is " + std::to_string(width) + " x " + std::to_string(height) + ", over the limit of " +
                           std::to_string(kMaxImageDimension) + " on a side");
  // Both sides are at most kMaxImageDimension here: the product fits.
  if (t_maxPixels > 0 && static_cast<int64_t>(width) * static_cast<int64_t>(height) > t_maxPixels)
    return Fail(error, "picture is " + std::to_string(width) + " x " + std::to_string(height) + ", over the limit of " +
                           std::to_string(t_maxPixels) + " pixels");
  return true;
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

bool DecodePng(const uint8_t* data, size_t size, DecodedImage& out, std::string* error) {
  // IHDR must follow the signature: refuse the size before libpng reads any further.
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0 &&
      !SizeAllowed(BigEndian32(data + 16), BigEndian32(data + 20), error))
    return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size))
    return Fail(error, std::string("not a readable PNG: ") + image.message);
  if (!SizeAllowed(image.width, image.height, error)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  const std::string message = image.message;
  png_image_free(&image);
  if (!ok) return Fail(error, "damaged PNG: " + message);
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba = std::move(pixels);
  return true;
}

struct JpegErrors {
  jpeg_error_mgr mgr;  // first: libjpeg sees a jpeg_error_mgr*
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegErrors*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings that mean the pixels are damaged (a cut-off file is completed with grey by the
// library) are errors here; the others (odd markers, metadata) are ignored. Nothing is printed.
void OnJpegMessage(j_common_ptr c, int level) {
  if (level >= 0) return;
  switch (c->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
      OnJpegError(c);
    default:
      break;
  }
}

void OnJpegProgress(j_common_ptr c) {
  if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kJpegMaxScans) {
    auto* e = reinterpret_cast<JpegErrors*>(c->err);
    std::snprintf(e->message, sizeof e->message, "more than %d scans", kJpegMaxScans);
    std::longjmp(e->jump, 1);
  }
}

// Only trivially destructible locals live here: a longjmp skips no destructor. `pixels`
// belongs to the caller. Returns 0 on success, 1 on a library error (message in errors),
// 2 when the size is refused (error written).
int DecodeJpegInto(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint8_t>& pixels,
                   JpegErrors& errors, std::string* error) {
  jpeg_decompress_struct cinfo;
  jpeg_progress_mgr progress;
  std::memset(&progress, 0, sizeof progress);
  progress.progress_monitor = &OnJpegProgress;
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = &OnJpegError;
  errors.mgr.emit_message = &OnJpegMessage;
  errors.message[0] = '\0';
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 1;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!SizeAllowed(cinfo.image_width, cinfo.image_height, error)) {
    jpeg_destroy_decompress(&cinfo);
    return 2;
  }
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * 4;
  pixels.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

bool DecodeJpeg(const uint8_t* data, size_t size, DecodedImage& out, std::string* error) {
  JpegErrors errors;
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  switch (DecodeJpegInto(data, size, &width, &height, pixels, errors, error)) {
    case 0:
      out.width = width;
      out.height = height;
      out.rgba = std::move(pixels);
      return true;
    case 1:
      return Fail(error, std::string("undecodable JPEG: ") + errors.message);
    default:
      return false;
  }
}

}  // namespace

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& out, std::string* error, int64_t maxPixels) {
  if (!data || size == 0) return Fail(error, "no picture data");
  t_maxPixels = maxPixels;
  if (size >= 8 && png_sig_cmp(data, 0, 8) == 0) return DecodePng(data, size, out, error);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJpeg(data, size, out, error);
  return Fail(error, "not a PNG or JPEG picture");
}
