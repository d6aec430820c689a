#pragma once
// Shared by the sound tests: the shipped game scene's clips, a mixer rendered into a buffer,
// and measures of what came out (level per channel, the largest step between samples).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/audio/AudioMixer.h"

namespace audio_test {

inline const std::filesystem::path kAssets =
    std::filesystem::path(GAME_SOURCE_DIR) / "assets";

/// The names of the game scene's clips, as its file lists them.
inline std::vector<std::string> ShippedClipNames() {
  std::ifstream in(kAssets / "scenes" / "Game.json");
  const nlohmann::json scene = nlohmann::json::parse(in);
  std::vector<std::string> names;
  for (const auto& clip : scene["assets"]["AudioClip"]) names.push_back(clip["name"].get<std::string>());
  return names;
}

/// Interleaved stereo frames.
struct Buffer {
  std::vector<float> samples;
  size_t Frames() const { return samples.size() / 2; }
  /// Root mean square of one channel (0 left, 1 right) over frames [from, to).
  double Rms(int channel, size_t from = 0, size_t to = SIZE_MAX) const {
    to = std::min(to, Frames());
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(samples[2 * i + channel]) * samples[2 * i + channel];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
  }
  double Rms() const { return std::sqrt((Rms(0) * Rms(0) + Rms(1) * Rms(1)) / 2); }
  /// The largest change from one sample to the next on either channel.
  float MaxStep() const {
    float m = 0;
    for (size_t i = 2; i < samples.size(); ++i) m = std::max(m, std::abs(samples[i] - samples[i - 2]));
    return m;
  }
  void Append(const Buffer& b) { samples.insert(samples.end(), b.samples.begin(), b.samples.end()); }
};

/// Renders `frames` frames in device-sized blocks.
inline Buffer Render(AudioMixer& mixer, size_t frames, int block = 512) {
  Buffer b;
  b.samples.resize(frames * 2);
  for (size_t done = 0; done < frames; done += static_cast<size_t>(block))
    mixer.Render(b.samples.data() + 2 * done, static_cast<int>(std::min<size_t>(block, frames - done)));
  return b;
}

/// Writes a 16-bit stereo WAV file (for listening and for sox).
inline void WriteWav(const std::filesystem::path& path, const Buffer& b, int rate) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(b.samples.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * 4));
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  for (float s : b.samples) u16(static_cast<uint16_t>(static_cast<int16_t>(std::clamp(s, -1.0f, 1.0f) * 32767)));
}

}  // namespace audio_test
