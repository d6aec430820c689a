// Model files that are broken or built to hurt: each is refused with a reason (and, through the
// cache, one warning naming the file and the fault, the object drawn as a placeholder); none
// crashes, hangs or allocates what a header claims.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "runtime/LogCapture.h"
#include "runtime/render/GltfModel.h"
#include "runtime/render/ModelCache.h"

namespace {

// Feeds the glTF loader damaged bytes and checks that it returns false with a reason instead of a
// model. The damage is a file cut short, random or randomly altered bytes, or an edit to the
// parsed content of a sound .glb. For such edits Glb splits the file, the case changes its JSON or
// binary data, and Glb packs it again with matching lengths, so the edit alone is at fault. The
// last test goes through ModelCache instead, where a bad file shows as a placeholder and a
// captured log line.
const std::filesystem::path kAssets = std::filesystem::path(GAME_SOURCE_DIR) / "assets";

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A .glb split into its JSON and its binary chunk, and put back together.
struct Glb {
  nlohmann::json json;
  std::vector<uint8_t> bin;

  // Needs a whole file with a JSON chunk followed by a binary chunk, as no length is checked here.
  // The JSON length sits at byte 12 and its text at 20; the binary length follows the text, and
  // its data starts 8 bytes later, after the length and the chunk type.
  static Glb From(const std::vector<uint8_t>& bytes) {
    uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    Glb g;
    g.json = nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + 20 + jsonLength);
    uint32_t binLength = 0;
    std::memcpy(&binLength, bytes.data() + 20 + jsonLength, 4);
    const auto* b = bytes.data() + 28 + jsonLength;
    g.bin.assign(b, b + binLength);
    return g;
  }

  // Both chunks are padded to a multiple of 4 before any length is written, so the lengths include
  // the padding. With 101 bytes of JSON and 6 of binary data, the chunks become 104 and 8 and the
  // total is 12 + 8 + 104 + 8 + 8 = 140.
  std::vector<uint8_t> Bytes() const {
    std::string text = json.dump();
    while (text.size() % 4) text += ' ';
    std::vector<uint8_t> bin4 = bin;
    while (bin4.size() % 4) bin4.push_back(0);
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) { out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); };
    // In little-endian order these bytes spell "glTF"; the chunk types below spell "JSON" and
    // "BIN" with a zero byte.
    u32(0x46546C67);
    u32(2);
    u32(static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin4.size()));
    u32(static_cast<uint32_t>(text.size()));
    u32(0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    u32(static_cast<uint32_t>(bin4.size()));
    u32(0x004E4942);
    out.insert(out.end(), bin4.begin(), bin4.end());
    return out;
  }
};

// The model is dropped; only the verdict and the reason reach the caller.
bool Refused(const std::vector<uint8_t>& bytes, std::string& error) {
  ModelData m;
  return !LoadGltfModelFromMemory(bytes, (kAssets / "models").string(), m, error);
}

// The control for the edited files below: the same rifle, split and repacked without an edit, must
// load, or their refusals would prove nothing.
TEST(GltfHostileTest, TheShippedBaseFileLoads) {
  ModelData m;
  std::string error;
  ASSERT_TRUE(LoadGltfModelFromMemory(Glb::From(ReadFile(kAssets / "models/rifle.glb")).Bytes(), (kAssets / "models").string(), m, error)) << error;
  EXPECT_FALSE(m.vertices.empty());
}

TEST(GltfHostileTest, TruncatedFilesAreRefused) {
  const std::vector<uint8_t> whole = ReadFile(kAssets / "models/human_swat.glb");
  // Keeps every cut below shorter than the file. It also stops a missing file here, whose size of
  // 0 would make the last cut wrap round.
  ASSERT_GT(whole.size(), 1000u);
  // The small cuts fall on the format's borders: nothing at all, the magic alone, one byte short
  // of the header, the header alone, and a JSON chunk header without its text.
  for (size_t cut : {size_t{0}, size_t{4}, size_t{11}, size_t{12}, size_t{20}, size_t{300}, whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    std::string error;
    EXPECT_TRUE(Refused(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(GltfHostileTest, RandomBytesAreRefusedWithoutHarm) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::vector<uint8_t> whole = ReadFile(kAssets / "models/pistol.glb");
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> bytes;
    if (i % 3 == 0) {
      // At least 12 bytes, so the 8 header bytes copied in below always fit.
      bytes.resize(12 + random() % 4000);
      for (auto& b : bytes) b = static_cast<uint8_t>(random());
      if (i % 2 == 0) std::memcpy(bytes.data(), "glTF\2\0\0\0", 8);  // a believable header, noise after
    } else {
      // The real file with a few bytes changed here and there.
      bytes = whole;
      // Multiples of 3 went to the other branch, so i % 6 is 1, 2, 4 or 5 here and 2 to 6 writes
      // are made; two may hit the same byte.
      for (int k = 0; k < 1 + i % 6; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    }
    ModelData m;
    std::string error;
    if (LoadGltfModelFromMemory(bytes, "", m, error)) {
      // A change the loader cannot see (a vertex nudged) loads; what it gives must stay in range.
      for (uint32_t index : m.indices) ASSERT_LT(index, m.vertices.size());
      // This also requires a loaded model with vertices to have at least one joint.
      for (const ModelVertex& v : m.vertices) ASSERT_LT(v.joints[0], m.joints.size());
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

struct HostileCase {
  const char* name;
  std::function<void(Glb&)> harm;
  const char* reason;  // a part of the reason given
};

// Follows the first primitive's indices to their accessor and on to its buffer view, so the file
// must have an indexed first primitive.
int IndexView(const Glb& g) { return g.json["accessors"][g.json["meshes"][0]["primitives"][0]["indices"].get<int>()]["bufferView"]; }

TEST(GltfHostileTest, HostileFilesAreRefusedWithTheirReason) {
  // Each case breaks one thing and leaves the rest valid. A count of 4 indices, for example, is
  // one triangle and a leftover index.
  const std::vector<HostileCase> cases = {
      {"a huge accessor count", [](Glb& g) { g.json["accessors"][0]["count"] = 2000000000; }, "accessor"},
      {"an accessor past its view", [](Glb& g) { g.json["accessors"][0]["byteOffset"] = 1000000; }, "past the end"},
      {"a view past its buffer", [](Glb& g) { g.json["bufferViews"][0]["byteOffset"] = 4000000; }, "buffer"},
      {"a 1 GB declared buffer", [](Glb& g) { g.json["buffers"][0]["byteLength"] = 1u << 30; }, "byteLength"},
      {"an accessor naming a missing view", [](Glb& g) { g.json["accessors"][0]["bufferView"] = 999; }, "999"},
      {"an index past the vertices",
       [](Glb& g) {
         // glTF lets a view leave out byteOffset, which then means 0. Two 0xff bytes there turn a
         // 16-bit first index into 65535.
         const auto& view = g.json["bufferViews"][IndexView(g)];
         const size_t at = view.value("byteOffset", 0u);
         g.bin[at] = 0xff;
         g.bin[at + 1] = 0xff;
       },
       "past its"},
      {"indices that are not whole triangles", [](Glb& g) { g.json["accessors"][g.json["meshes"][0]["primitives"][0]["indices"].get<int>()]["count"] = 4; }, "whole triangles"},
      {"a node that is its own child", [](Glb& g) { g.json["nodes"][0]["children"] = {0}; }, "own child"},
      {"a cycle of two nodes",
       [](Glb& g) {
         // The child numbers suit a file with one node: A becomes node 1 and names 2, B becomes
         // node 2 and names 1.
         g.json["nodes"].push_back({{"name", "A"}, {"children", {2}}});
         g.json["nodes"].push_back({{"name", "B"}, {"children", {1}}});
       },
       "cycle"},
      {"a child that does not exist", [](Glb& g) { g.json["nodes"][0]["children"] = {42}; }, "does not exist"},
      {"ten thousand nodes",
       [](Glb& g) {
         // These nodes have no children and no parent, so only their number can be refused.
         for (int i = 0; i < 10000; ++i) g.json["nodes"].push_back({{"name", "n"}});
       },
       "nodes"},
      {"a skin joint that does not exist",
       [](Glb& g) {
         // Node 0 is given the skin so that the bad joint belongs to a skin in use.
         g.json["skins"] = {{{"joints", {77}}}};
         g.json["nodes"][0]["skin"] = 0;
       },
       "does not exist"},
      {"a material that does not exist", [](Glb& g) { g.json["meshes"][0]["primitives"][0]["material"] = 40; }, "material"},
      {"lines instead of triangles", [](Glb& g) { g.json["meshes"][0]["primitives"][0]["mode"] = 1; }, "triangles"},
      {"a picture outside the model's folder",
       [](Glb& g) {
         g.json["images"][0]["uri"] = "../../../../etc/passwd";
       },
       "passwd"},
      {"a picture named by a shell expression",
       [](Glb& g) {
         // If the name ever reached a shell, it would create the file that is looked for after the
         // loop.
         g.json["images"][0]["uri"] = "$(touch /tmp/gltf_hostile_ran).png";
       },
       "png"},
      {"an animation targeting a missing node",
       [](Glb& g) {
         // Sampler 0 exists, so the target node is the only bad reference; the next case turns
         // this round, with a valid node and no samplers.
         g.json["animations"] = {{{"name", "x"}, {"samplers", {{{"input", 0}, {"output", 0}}}}, {"channels", {{{"sampler", 0}, {"target", {{"node", 9}, {"path", "rotation"}}}}}}}};
       },
       "node 9"},
      {"an animation naming a missing sampler",
       [](Glb& g) {
         g.json["animations"] = {{{"name", "x"}, {"samplers", nlohmann::json::array()}, {"channels", {{{"sampler", 3}, {"target", {{"node", 0}, {"path", "rotation"}}}}}}}};
       },
       "sampler"},
      {"no scene nodes", [](Glb& g) { g.json["scenes"][0]["nodes"] = nlohmann::json::array(); }, "no nodes"},
  };
  const Glb base = Glb::From(ReadFile(kAssets / "models/rifle.glb"));
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that edits do not add up.
    Glb g = base;
    c.harm(g);
    std::string error;
    EXPECT_TRUE(Refused(g.Bytes(), error));
    // A file refused for some other cause fails here, which shows that the edit reached the check
    // it was made for.
    EXPECT_NE(error.find(c.reason), std::string::npos) << "the reason given: " << error;
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/gltf_hostile_ran")) << "a picture's name ran as a command";
}

// Through the cache, as the renderer meets them: one warning naming the file and its fault, the
// placeholder drawn instead, and the next request answered without reading the file again.
TEST(GltfHostileTest, ABrokenOrMissingFileIsNamedOnceAndDrawsThePlaceholder) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("gltf_cache_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "models");
  {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // cache reads it. It starts with the right magic and goes wrong after that.
    std::ofstream(folder / "models/broken.glb", std::ios::binary) << "glTF not really";
  }
  LogCapture log;
  ModelCache cache;
  cache.SetAssetsFolder(folder.string());
  struct Case {
    const char* file;
    const char* fault;
  };
  for (const Case& c : {Case{"models/broken.glb", "drawn as a placeholder"}, Case{"models/missing.glb", "missing or unreadable"},
                        Case{"../outside.glb", "not a file inside the assets folder"}}) {
    SCOPED_TRACE(c.file);
    // The log keeps the warnings of earlier cases, so only the increase counts.
    const size_t before = log.Count(LogLevel::Warning);
    CachedModel& m = cache.Get(c.file);
    EXPECT_TRUE(m.placeholder);
    EXPECT_FALSE(m.data.vertices.empty()) << "the placeholder draws something";
    cache.Get(c.file);
    // Checked after the second request: one more warning means the first request gave it and the
    // second stayed silent.
    ASSERT_EQ(log.Count(LogLevel::Warning), before + 1);
    const std::string line = log.Messages(LogLevel::Warning).back();
    EXPECT_NE(line.find(c.file), std::string::npos) << line;
    EXPECT_NE(line.find(c.fault), std::string::npos) << line;
  }
  // One failure for each file, although six requests were made.
  EXPECT_EQ(cache.Failures(), 3);
  std::filesystem::remove_all(folder);
}

}  // namespace
