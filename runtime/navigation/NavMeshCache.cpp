/*
 * Keeps built navigation meshes under the hash of their input, in a short most-recent-first list
 * and, when a folder is set, as one binary file per hash. Find tries the list first, then the
 * file, and puts a mesh read from disk into the list; Store fills both. ReadFile and WriteFile do
 * just the file work and hand problems back as text, which Find and Store log. Hash64 makes both
 * the key, from words its caller feeds in, and the checksum that ReadFile recomputes over the
 * parsed tiles, so changing how it mixes makes existing files miss.
 */
#include "runtime/navigation/NavMeshCache.h"

#include <DetourNavMesh.h>
#include <fmt/format.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/Log.h"

namespace {
constexpr uint64_t kMul1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;
uint64_t Rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
}  // namespace

void Hash64::Add64(uint64_t v) { h_ = Rotl(h_ ^ (v * kMul2), 31) * kMul1; }
// Bit 32 is set on top of the word, so Add32(5) and Add64(5) feed different values into the hash.
void Hash64::Add32(uint32_t word) { Add64(static_cast<uint64_t>(word) | (uint64_t{1} << 32)); }
void Hash64::AddFloat(float value) {
  if (value == 0) value = 0;  // -0 and +0 are the same input
  uint32_t w;
  std::memcpy(&w, &value, sizeof w);
  Add32(w);
}
void Hash64::AddBytes(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    Add64(v);
  }
  // The length seeds the last word, so an extra trailing zero byte still changes what is mixed in:
  // 11 bytes give one full word, then 11 << 24 | the last three bytes.
  uint64_t tail = size;
  for (; i < size; ++i) tail = (tail << 8) | p[i];
  Add64(tail);
}
uint64_t Hash64::Value() const {
  uint64_t h = h_;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// --- Files: a header, then each tile as x, y, size and its Detour data (native byte order).

namespace {
constexpr uint32_t kMagic = 0x4E415643;  // "NAVC"
constexpr uint32_t kFormat = 1;

// Written to disk byte for byte, 64 bytes without padding, so a change to the fields or their
// order needs a new kFormat.
struct FileHeader {
  uint32_t magic, format, detourVersion, refSize;
  uint64_t hash, checksum;
  float origin[3], tileWidth, tileHeight;
  int32_t maxTiles, maxPolys;
  uint32_t tileCount;
};

struct TileRecord {
  int32_t x, y;
  uint32_t size;
};

uint64_t Checksum(const BuiltNavMesh& m) {
  Hash64 h;
  for (const auto& t : m.tiles) {
    h.Add32(static_cast<uint32_t>(t.x));
    h.Add32(static_cast<uint32_t>(t.y));
    h.AddBytes(t.data.data(), t.data.size());
  }
  return h.Value();
}
}  // namespace

void NavMeshCache::SetMemoryCapacity(size_t entries) {
  capacity_ = entries;
  while (memory_.size() > capacity_) memory_.pop_back();
}

std::string NavMeshCache::PathFor(uint64_t hash) const {
  return (std::filesystem::path(folder_) / fmt::format("navmesh-{:016x}.bin", hash)).string();
}

void NavMeshCache::Remember(const std::shared_ptr<const BuiltNavMesh>& mesh) {
  if (capacity_ == 0) return;
  memory_.push_front(mesh);
  while (memory_.size() > capacity_) memory_.pop_back();
}

std::shared_ptr<const BuiltNavMesh> NavMeshCache::FindInMemory(uint64_t hash) {
  for (auto it = memory_.begin(); it != memory_.end(); ++it) {
    if ((*it)->hash != hash) continue;
    // Moves the node to the front without copying the pointer, which keeps the least recently used
    // entry at the back, where eviction takes it.
    memory_.splice(memory_.begin(), memory_, it);
    return memory_.front();
  }
  return nullptr;
}

std::shared_ptr<const BuiltNavMesh> NavMeshCache::Find(uint64_t hash, Source& from) {
  from = Source::None;
  if (auto mesh = FindInMemory(hash)) {
    from = Source::Memory;
    return mesh;
  }
  if (folder_.empty()) return nullptr;
  std::string problem;
  auto mesh = ReadFile(hash, problem);
  // A file that doesn't open leaves problem empty, so an ordinary miss logs nothing.
  if (!problem.empty()) Log::Warning("{}", problem);
  if (!mesh) return nullptr;
  Remember(mesh);
  from = Source::Disk;
  return mesh;
}

void NavMeshCache::Store(const std::shared_ptr<const BuiltNavMesh>& mesh) {
  Remember(mesh);
  if (folder_.empty()) return;
  if (std::string problem = WriteFile(*mesh); !problem.empty()) Log::Warning("{}", problem);
}

std::shared_ptr<const BuiltNavMesh> NavMeshCache::ReadFile(uint64_t hash, std::string& problem) const {
  problem.clear();
  const std::string path = PathFor(hash);
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto reject = [&](const char* why) -> std::shared_ptr<const BuiltNavMesh> {
    problem = fmt::format("navigation cache file {} ignored: {}", path, why);
    return nullptr;
  };
  FileHeader h;
  if (bytes.size() < sizeof h) return reject("too short");
  std::memcpy(&h, bytes.data(), sizeof h);
  // Tile data is in Detour's own binary layout, and polygon references can be 32 or 64 bits wide,
  // so both must match this build.
  if (h.magic != kMagic || h.format != kFormat || h.detourVersion != static_cast<uint32_t>(DT_NAVMESH_VERSION) ||
      h.refSize != sizeof(dtPolyRef))
    return reject("written by another version");
  if (h.hash != hash) return reject("for other geometry");
  auto mesh = std::make_shared<BuiltNavMesh>();
  mesh->hash = h.hash;
  std::memcpy(mesh->origin, h.origin, sizeof h.origin);
  mesh->tileWidth = h.tileWidth;
  mesh->tileHeight = h.tileHeight;
  mesh->maxTiles = h.maxTiles;
  mesh->maxPolys = h.maxPolys;
  size_t at = sizeof h;
  for (uint32_t i = 0; i < h.tileCount; ++i) {
    TileRecord r;
    // The offset never passes the end, so the subtraction can't wrap, and comparing with the bytes
    // left avoids an overflowing sum. In a 100-byte file the first record ends at 64 + 12 = 76, so
    // a size of 30 exceeds the 24 left and is rejected.
    if (bytes.size() - at < sizeof r) return reject("truncated");
    std::memcpy(&r, bytes.data() + at, sizeof r);
    at += sizeof r;
    if (bytes.size() - at < r.size) return reject("truncated");
    NavMeshTileData t;
    t.x = r.x;
    t.y = r.y;
    t.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + r.size));
    at += r.size;
    mesh->tiles.push_back(std::move(t));
  }
  // Bytes left over after the last tile count as damage too.
  if (at != bytes.size() || Checksum(*mesh) != h.checksum) return reject("damaged");
  return mesh;
}

std::string NavMeshCache::WriteFile(const BuiltNavMesh& mesh) const {
  std::error_code ec;
  // An error here is left to the stream below: without a folder it fails to open, and that is
  // reported.
  std::filesystem::create_directories(folder_, ec);
  const std::string path = PathFor(mesh.hash);
  // A temporary no other writer uses (balance workers share the folder), renamed over the
  // file at the end: readers see the old file or the whole new one.
  static std::atomic<unsigned> serial{0};
  const std::string temp = fmt::format("{}.{}-{}.tmp", path, getpid(), serial.fetch_add(1));
  FileHeader h{};
  h.magic = kMagic;
  h.format = kFormat;
  h.detourVersion = DT_NAVMESH_VERSION;
  h.refSize = sizeof(dtPolyRef);
  h.hash = mesh.hash;
  h.checksum = Checksum(mesh);
  std::memcpy(h.origin, mesh.origin, sizeof h.origin);
  h.tileWidth = mesh.tileWidth;
  h.tileHeight = mesh.tileHeight;
  h.maxTiles = mesh.maxTiles;
  h.maxPolys = mesh.maxPolys;
  h.tileCount = static_cast<uint32_t>(mesh.tiles.size());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    for (const auto& t : mesh.tiles) {
      TileRecord r{t.x, t.y, static_cast<uint32_t>(t.data.size())};
      out.write(reinterpret_cast<const char*>(&r), sizeof r);
      out.write(reinterpret_cast<const char*>(t.data.data()), static_cast<std::streamsize>(t.data.size()));
    }
    out.flush();
    // Stream errors stick, so one test after the flush covers the open and each write.
    if (!out) {
      std::filesystem::remove(temp, ec);
      return fmt::format("navigation cache file {} could not be written", temp);
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    // The message is built first because remove overwrites ec.
    std::string problem = fmt::format("navigation cache file {} could not be written: {}", path, ec.message());
    std::filesystem::remove(temp, ec);
    return problem;
  }
  return {};
}
