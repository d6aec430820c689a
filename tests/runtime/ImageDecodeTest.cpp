// Decoding PNG and JPEG pictures that the tests encode themselves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/net/ImageDecode.h"
#include "tests/runtime/FuzzFindings.h"
#include "tests/support/PictureEncoding.h"

namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;
using picture_encoding::EncodeJpeg;
using picture_encoding::EncodePng;

// Channels are ints so that patterns can be computed without casts and differences can go negative
// in comparisons; Fill narrows them to bytes.
struct Rgba {
  int r, g, b, a;
};

// The same seed gives the same bytes on every run, as the standard fixes the output of mt19937.
// Each draw contributes its low byte.
Bytes Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// Pixels filled by a function of the position.
template <class F>
Bytes Fill(int width, int height, int components, F f) {
  // Rows follow each other from the top without padding. A one-component picture takes just r, so
  // grey patterns put their level there and the other channels are dropped.
  Bytes b;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Rgba p = f(x, y);
      const int v[4] = {p.r, p.g, p.b, p.a};
      for (int i = 0; i < components; ++i) b.push_back(static_cast<uint8_t>(v[i]));
    }
  return b;
}

// Expects x and y inside the picture, and four bytes per pixel without row padding. In a picture 3
// wide, pixel (1, 1) starts at byte (1 * 3 + 1) * 4 = 16.
Rgba At(const DecodedImage& img, int x, int y) {
  const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

struct Probe {
  int x, y;
  Rgba expected;
};

// One picture that must decode, with the size and sample pixels it must give. The tolerance covers
// r, g and b; alpha is compared exactly.
struct DecodeCase {
  const char* name;
  Bytes bytes;
  int width, height;
  std::vector<Probe> probes;
  int tolerance;  // per channel (JPEG is lossy)
};

// gtest finds this by argument type and shows the name in its messages instead of a dump of the
// object's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// Colour must survive transparency: green stays 255 at alpha 128 and blue stays 255 at alpha 0, so
// a decoder that premultiplied would fail here.
DecodeCase PngRgba() {
  const Bytes px = {255, 0,   0,   255, 0, 255, 0, 128, 0,  0,  255, 0,  // red, half-transparent green, clear blue
                    255, 255, 255, 255, 0, 0,   0, 255, 10, 20, 30,  255};
  return {"PngRgba",
          EncodePng(3, 2, PNG_FORMAT_RGBA, px),
          3,
          2,
          {{0, 0, {255, 0, 0, 255}},
           {1, 0, {0, 255, 0, 128}},
           {2, 0, {0, 0, 255, 0}},
           {0, 1, {255, 255, 255, 255}},
           {1, 1, {0, 0, 0, 255}},
           {2, 1, {10, 20, 30, 255}}},
          0};
}

// One grey byte must spread to equal r, g and b with an opaque alpha, so 85 becomes 85, 85, 85,
// 255.
DecodeCase PngGrey() {
  return {
      "PngGrey",
      EncodePng(2, 2, PNG_FORMAT_GRAY, {0, 85, 170, 255}),
      2,
      2,
      {{0, 0, {0, 0, 0, 255}}, {1, 0, {85, 85, 85, 255}}, {0, 1, {170, 170, 170, 255}}, {1, 1, {255, 255, 255, 255}}},
      0};
}

DecodeCase PngAtTheLimit() {
  // Red repeats after 256 pixels, so green changes every 16 to tell the repeats apart. At x = 4095
  // they are 4095 % 256 = 255 and 4095 / 16 = 255.
  auto f = [](int x, int) { return Rgba{x % 256, x / 16, 7, 255}; };
  return {"PngAtTheLimit",
          EncodePng(kMaxImageDimension, 1, PNG_FORMAT_RGBA, Fill(kMaxImageDimension, 1, 4, f)),
          kMaxImageDimension,
          1,
          {{0, 0, {0, 0, 7, 255}}, {4095, 0, {255, 255, 7, 255}}},
          0};
}

// The edge at y = 8 lies on a border of JPEG's 8 x 8 blocks. Probes stay some rows away from it,
// at 2 and 13, where compression blurs the colours less.
Rgba RedOverBlue(int, int y) { return y < 8 ? Rgba{220, 30, 30, 255} : Rgba{30, 30, 220, 255}; }

// Both encodings share the same probes. Red above blue also exposes swapped channels or a picture
// that comes out bottom-up.
DecodeCase JpegColour(bool progressive) {
  return {progressive ? "JpegProgressive" : "JpegBaseline",
          EncodeJpeg(16, 16, 3, Fill(16, 16, 3, RedOverBlue), progressive),
          16,
          16,
          {{8, 2, {220, 30, 30, 255}}, {8, 13, {30, 30, 220, 255}}},
          12};
}

// The split runs left to right here, so a mirrored row would show. The zero alpha is not encoded;
// the expected 255 has to come from the decoder.
DecodeCase JpegGrey() {
  auto f = [](int x, int) { return x < 8 ? Rgba{30, 0, 0, 0} : Rgba{220, 0, 0, 0}; };
  return {"JpegGrey",
          EncodeJpeg(16, 16, 1, Fill(16, 16, 1, f)),
          16,
          16,
          {{2, 8, {30, 30, 30, 255}}, {13, 8, {220, 220, 220, 255}}},
          12};
}

// All rows from 8 down are blue, so the probe at row 4000 checks that decoding got near the end of
// a picture of the greatest height.
DecodeCase JpegAtTheLimit() {
  return {"JpegAtTheLimit",
          EncodeJpeg(8, kMaxImageDimension, 3, Fill(8, kMaxImageDimension, 3, RedOverBlue)),
          8,
          kMaxImageDimension,
          {{4, 2, {220, 30, 30, 255}}, {4, 4000, {30, 30, 220, 255}}},
          12};
}

class ImageDecodeGood : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ImageDecodeGood, PixelsComeOutRgbaTopDown) {
  const DecodeCase& c = GetParam();
  DecodedImage img;
  std::string error;
  // These checks are ASSERTs because the loop below indexes the pixels: with a wrong size or a
  // short buffer, At would read out of bounds.
  ASSERT_TRUE(DecodeImage(c.bytes.data(), c.bytes.size(), img, &error)) << error;
  ASSERT_EQ(img.width, c.width);
  ASSERT_EQ(img.height, c.height);
  ASSERT_EQ(img.rgba.size(), static_cast<size_t>(c.width) * c.height * 4);
  for (const Probe& p : c.probes) {
    const Rgba got = At(img, p.x, p.y);
    // Adds the whole pixel to any failure in this pass of the loop, as each EXPECT below reports a
    // single channel.
    SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y << " = " << got.r << " " << got.g << " " << got.b
                                    << " " << got.a);
    EXPECT_NEAR(got.r, p.expected.r, c.tolerance);
    EXPECT_NEAR(got.g, p.expected.g, c.tolerance);
    EXPECT_NEAR(got.b, p.expected.b, c.tolerance);
    EXPECT_EQ(got.a, p.expected.a);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageDecodeGood,
                         ::testing::Values(PngRgba(), PngGrey(), PngAtTheLimit(), JpegColour(false), JpegColour(true),
                                           JpegGrey(), JpegAtTheLimit()),
                         [](const auto& info) { return std::string(info.param.name); });

// One input that must be refused; reason need only be a part of the error text.
struct RefuseCase {
  const char* name;
  Bytes bytes;
  std::string reason;
};

void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.name; }

// Noise hardly compresses, so the 16384 pixel bytes fill most of the file and its middle lies in
// pixel data. The fixed seed makes repeated calls agree on the size.
Bytes NoisyPng() { return EncodePng(64, 64, PNG_FORMAT_RGBA, Noise(64 * 64 * 4, 7)); }
Bytes SmoothJpeg() {
  return EncodeJpeg(64, 64, 3, Fill(64, 64, 3, [](int x, int y) { return Rgba{x * 4, y * 4, 99, 0}; }));
}

// Expects n to be at most the size; a larger n would append zeros instead.
Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

Bytes Prefixed(Bytes prefix, const Bytes& rest) {
  prefix.insert(prefix.end(), rest.begin(), rest.end());
  return prefix;
}

// Only the signature and the IHDR chunk: every header field, no pixel data.
Bytes PngHeaderOnly(int width, int height) {
  // The signature takes 8 bytes and IHDR 25: length 4, type 4, fields 13 and checksum 4, which
  // makes 33.
  return Cut(EncodePng(width, height, PNG_FORMAT_GRAY, Bytes(width * height, 0)), 33);
}

// Everything up to the end of the start-of-scan header: the size is known, no pixel data.
Bytes JpegHeaderOnly(int width, int height) {
  Bytes b = EncodeJpeg(width, height, 1, Bytes(static_cast<size_t>(width) * height, 128));
  // The scan starts after the two-byte start marker. The big-endian length after FF DA counts its
  // own two bytes: for one component it is 8, so the cut falls at i + 10.
  for (size_t i = 2; i + 3 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) return Cut(b, i + 2 + (static_cast<size_t>(b[i + 2]) << 8 | b[i + 3]));
  std::abort();
}

// XOR with a nonzero mask is sure to change the byte, whatever it held. Expects at to be inside b.
Bytes Flipped(Bytes b, size_t at) {
  b[at] ^= 0x5A;
  return b;
}

class ImageDecodeRefused : public ::testing::TestWithParam<RefuseCase> {};

// A refusal must give its reason and leave no pixels behind.
TEST_P(ImageDecodeRefused, WithAReason) {
  const RefuseCase& c = GetParam();
  DecodedImage img;
  std::string error;
  EXPECT_FALSE(DecodeImage(c.bytes.data(), c.bytes.size(), img, &error));
  EXPECT_THAT(error, HasSubstr(c.reason));
  EXPECT_TRUE(img.rgba.empty());
}

// The leading 0 keeps RandomBytes from matching either signature by chance. The header-only
// pictures hold no pixels, so getting the size message shows that the limit is checked before
// pixel data is needed. JpegWithoutEndMarker loses just the final two bytes and must still be
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageDecodeRefused,
    ::testing::Values(
        RefuseCase{"Empty", {}, "no picture data"},
        RefuseCase{"RandomBytes", Prefixed({0}, Noise(1000, 1)), "not a PNG or JPEG"},
        RefuseCase{"PngSignatureThenNoise", Prefixed({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Noise(500, 2)),
                   "not a readable PNG"},
        RefuseCase{"JpegStartThenNoise", Prefixed({0xFF, 0xD8, 0xFF}, Noise(500, 3)), "undecodable JPEG"},
        RefuseCase{"TruncatedPng", Cut(NoisyPng(), NoisyPng().size() / 2), "damaged PNG"},
        RefuseCase{"CorruptPngData", Flipped(NoisyPng(), NoisyPng().size() / 2), "damaged PNG"},
        RefuseCase{"TruncatedJpeg", Cut(SmoothJpeg(), SmoothJpeg().size() / 2), "undecodable JPEG"},
        RefuseCase{"JpegWithoutEndMarker", Cut(SmoothJpeg(), SmoothJpeg().size() - 2), "undecodable JPEG"},
        RefuseCase{"PngTooWideHeaderOnly", PngHeaderOnly(4097, 1), "4097 x 1, over the limit of 4096"},
        RefuseCase{"PngTooTall", EncodePng(1, 4097, PNG_FORMAT_GRAY, Bytes(4097, 0)), "1 x 4097, over the limit"},
        RefuseCase{"JpegTooWideHeaderOnly", JpegHeaderOnly(4097, 1), "4097 x 1, over the limit of 4096"},
        RefuseCase{"JpegTooTall", EncodeJpeg(1, 4097, 1, Bytes(4097, 0)), "1 x 4097, over the limit"}),
    [](const auto& info) { return std::string(info.param.name); });

// The length is nonzero, so a check for an empty input alone would not catch this.
TEST(ImageDecode, NullDataIsRefused) {
  DecodedImage img;
  std::string error;
  EXPECT_FALSE(DecodeImage(nullptr, 10, img, &error));
  EXPECT_FALSE(error.empty());
}

// Inputs the fuzzer found troublesome, kept under fixtures/net/, must decode or fail cleanly.
class ImageDecodeFuzzFindings : public ::testing::TestWithParam<std::filesystem::path> {};
// If no fixture matches, the suite has no cases, which gtest would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ImageDecodeFuzzFindings);

TEST_P(ImageDecodeFuzzFindings, DecodesOrFailsCleanly) {
  std::ifstream in(GetParam(), std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DecodedImage img;
  std::string error;
  // Either outcome passes. A decoded picture must have both sides within 1 to the limit and a
  // buffer that matches them; a refusal must explain itself.
  if (DecodeImage(bytes.data(), bytes.size(), img, &error)) {
    EXPECT_GE(img.width, 1);
    EXPECT_LE(img.width, kMaxImageDimension);
    EXPECT_GE(img.height, 1);
    EXPECT_LE(img.height, kMaxImageDimension);
    EXPECT_EQ(img.rgba.size(), static_cast<size_t>(img.width) * img.height * 4);
  } else {
    EXPECT_FALSE(error.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ImageDecodeFuzzFindings,
                         ::testing::ValuesIn(fuzz_findings::Find("ImageDecodeFuzz-")), fuzz_findings::CaseName);

}  // namespace
