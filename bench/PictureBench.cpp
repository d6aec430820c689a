// House-ad pictures: what the main thread pays for one (taking decoded pixels), what the HTTP
// worker pays (decoding), and what refusing an oversized one from its header costs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "monetisation/GetJSON.h"
#include "platform/net/ImageDecode.h"
#include "platform/ui/Texture.h"
#include "tests/kits/UiTestPng.h"

namespace {

std::vector<uint8_t> Png(int width, int height) {
  return ui_test::EncodePng(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 200));
}

// The main thread's share: the pixels move into the texture.
void BM_MainThreadTakesALargestHouseAdPicture(benchmark::State& state) {
  const std::vector<uint8_t> png = Png(1024, 1024);
  DecodedImage decoded;
  DecodeImage(png.data(), png.size(), decoded);
  auto texture = Texture::Create(1, 1);
  for (auto _ : state) {
    state.PauseTiming();
    DecodedImage copy = decoded;
    state.ResumeTiming();
    benchmark::DoNotOptimize(texture->SetPixels(std::move(copy)));
  }
}
BENCHMARK(BM_MainThreadTakesALargestHouseAdPicture)->Unit(benchmark::kMicrosecond);

// The worker's share for the largest picture allowed.
void BM_WorkerDecodesALargestHouseAdPicture(benchmark::State& state) {
  const std::vector<uint8_t> png = Png(1024, 1024);
  for (auto _ : state) {
    DecodedImage decoded;
    benchmark::DoNotOptimize(DecodeImage(png.data(), png.size(), decoded, nullptr, GetJSON::kHouseAdMaxPixels));
  }
}
BENCHMARK(BM_WorkerDecodesALargestHouseAdPicture)->Unit(benchmark::kMillisecond);

// A 4096 x 4096 picture is refused from its header, before any pixel is decoded.
void BM_RefusesA4096PictureFromItsHeader(benchmark::State& state) {
  const std::vector<uint8_t> png = Png(4096, 4096);
  for (auto _ : state) {
    DecodedImage decoded;
    benchmark::DoNotOptimize(DecodeImage(png.data(), png.size(), decoded, nullptr, GetJSON::kHouseAdMaxPixels));
  }
}
BENCHMARK(BM_RefusesA4096PictureFromItsHeader)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
