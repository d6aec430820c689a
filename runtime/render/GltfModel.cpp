/*
 * Turns a glTF file, text or binary, into flat arrays ready for skinned drawing: joints, material
 * slots, vertices, indices, resampled clips and one picture. The loaders hand the bytes to
 * tinygltf, whose file and picture requests come back through the callbacks here. Builder then
 * walks the parsed model in a fixed order and fetches accessor data through Reader, which checks
 * ranges before it touches a buffer. The first failure puts a message into the shared error string
 * and stops the chain, and the caller gets an empty model.
 */
#include "runtime/render/GltfModel.h"

#include <fmt/format.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/net/ImageDecode.h"

namespace tg = tinygltf;

// Linear search; with duplicate names the lowest index wins, and -1 means there is no such joint.
int ModelData::Joint(std::string_view name) const {
  for (size_t i = 0; i < joints.size(); ++i)
    if (joints[i].name == name) return static_cast<int>(i);
  return -1;
}

// Works as Joint does: first match, or -1.
int ModelData::Clip(std::string_view name) const {
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].name == name) return static_cast<int>(i);
  return -1;
}

namespace {

// 2 x 2^20 = 2,097,152, summed over the channels of all clips in one model.
constexpr size_t kMaxClipSamples = 2u << 20;  // every track's samples together

// ---- the files a model may name: only below its own folder, never expanded by a shell

struct FsScope {
  // Written without a trailing slash, because InsideFolder appends its own. An empty folder admits
  // no file at all.
  std::string folder;
};

// A test on the text of the path, without touching the disk. With the folder "/m/tree",
// "/m/tree/bark.png" passes, while "/m/tree/../x.png" is refused for its "..".
bool InsideFolder(const std::string& path, const FsScope& scope) {
  if (scope.folder.empty()) return false;
  // The slash is part of the prefix; without it "/m/treehouse/a.png" would pass for the folder
  // "/m/tree".
  const std::string prefix = scope.folder + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  const std::filesystem::path rest(path.substr(prefix.size()));
  // A doubled slash leaves an absolute remainder: "/m/tree//etc" gives "/etc", which is refused.
  if (rest.empty() || rest.is_absolute()) return false;
  for (const auto& part : rest)
    if (part == "..") return false;
  return true;
}

// A file outside the folder is reported as absent, just like one that does not exist. The
// error_code overload keeps a filesystem error from throwing through tinygltf.
bool ScopedFileExists(const std::string& path, void* user) {
  std::error_code ec;
  return InsideFolder(path, *static_cast<FsScope*>(user)) && std::filesystem::is_regular_file(path, ec);
}

// Returns the path as written, so "~" or "$HOME" in a model stays plain text.
std::string NoExpansion(const std::string& path, void*) { return path; }

// Repeats the folder test instead of relying on ScopedFileExists having been asked first. Messages
// are appended, since tinygltf gathers several into one string.
bool ScopedReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  if (!InsideFolder(path, *static_cast<FsScope*>(user))) {
    if (err) *err += fmt::format("'{}' lies outside the model's folder\n", path);
    return false;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The size is tested before the read, so an oversized file is not pulled into memory first.
  if (ec || size > GltfLimits::kMaxFileBytes) {
    if (err) *err += fmt::format("'{}' cannot be read or is too large\n", path);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

bool NoWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "writing is not allowed\n";
  return false;
}

// Called by tinygltf for a picture's encoded bytes. Whatever is stored here is what Picture later
// tests and copies.
bool DecodePicture(tg::Image* image, const int, std::string* err, std::string*, int, int, const unsigned char* bytes, int size, void*) {
  DecodedImage decoded;
  std::string why;
  if (size <= 0 || !DecodeImage(bytes, static_cast<size_t>(size), decoded, &why,
                                static_cast<int64_t>(GltfLimits::kMaxImageSide) * GltfLimits::kMaxImageSide)) {
    if (err) *err += "picture: " + why + "\n";
    return false;
  }
  image->width = decoded.width;
  image->height = decoded.height;
  // Four components of 8 bits is the layout Picture insists on; a change here has to be made there
  // too.
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image = std::move(decoded.rgba);
  return true;
}

// ---- checked reads

struct Reader {
  // Held by reference, so the model and the error string must outlive the Reader.
  const tg::Model& m;
  std::string& error;

  // Returns false so that a check can report and leave in one statement.
  bool Fail(std::string message) {
    error = std::move(message);
    return false;
  }

  /// Reads an accessor as floats, `width` per element; every byte it names must lie in its buffer.
  bool Floats(int index, int width, size_t maxCount, const char* what, std::vector<float>& out, size_t* count) {
    // The negative test comes first, because the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) return Fail(fmt::format("{}: accessor {} does not exist", what, index));
    const tg::Accessor& a = m.accessors[static_cast<size_t>(index)];
    if (a.sparse.isSparse) return Fail(fmt::format("{}: accessor {} is sparse (not supported)", what, index));
    const int components = tg::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    // The caller's width must match exactly; a three-component colour is not padded to four, for
    // example.
    if (components != width) return Fail(fmt::format("{}: accessor {} has {} components, {} expected", what, index, components, width));
    const int elementSize = tg::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    if (elementSize <= 0 || a.componentType == TINYGLTF_COMPONENT_TYPE_DOUBLE)
      return Fail(fmt::format("{}: accessor {} has an unknown component type {}", what, index, a.componentType));
    // Bounds the element count before it enters the size sums and the allocation below.
    if (a.count > maxCount) return Fail(fmt::format("{}: accessor {} counts {} elements, more than {}", what, index, a.count, maxCount));
    if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= m.bufferViews.size())
      return Fail(fmt::format("{}: accessor {} names buffer view {}, which does not exist", what, index, a.bufferView));
    const tg::BufferView& v = m.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= m.buffers.size())
      return Fail(fmt::format("{}: buffer view {} names buffer {}, which does not exist", what, a.bufferView, v.buffer));
    const std::vector<unsigned char>& data = m.buffers[static_cast<size_t>(v.buffer)].data;
    const uint64_t packed = static_cast<uint64_t>(elementSize) * static_cast<uint64_t>(components);
    // A stride of 0 means the elements are tightly packed; otherwise it is the distance between
    // element starts, which lets several attributes share one view.
    const uint64_t stride = v.byteStride != 0 ? static_cast<uint64_t>(v.byteStride) : packed;
    if (stride < packed) return Fail(fmt::format("{}: buffer view {} has a stride of {}, under its {} bytes", what, a.bufferView, stride, packed));
    if (static_cast<uint64_t>(v.byteOffset) + static_cast<uint64_t>(v.byteLength) > data.size())
      return Fail(fmt::format("{}: buffer view {} runs past the end of its buffer", what, a.bufferView));
    // The last element needs its own bytes but not the gap after it. Ten elements of 12 bytes at a
    // stride of 16 need 16 * 9 + 12 = 156 bytes, not 160. A count of 0 is handled apart, since
    // count - 1 would wrap around.
    const uint64_t need = a.count == 0 ? 0 : static_cast<uint64_t>(a.byteOffset) + stride * (a.count - 1) + packed;
    if (need > static_cast<uint64_t>(v.byteLength)) return Fail(fmt::format("{}: accessor {} reads past the end of buffer view {}", what, index, a.bufferView));
    // Sized after the range checks, so a false count in the file cannot cause the allocation.
    out.resize(a.count * static_cast<size_t>(width));
    // The two offsets add up: the view's within the buffer and the accessor's within the view.
    const unsigned char* base = data.data() + v.byteOffset + a.byteOffset;
    for (size_t i = 0; i < a.count; ++i) {
      const unsigned char* e = base + stride * i;
      for (int c = 0; c < width; ++c) {
        const unsigned char* p = e + static_cast<size_t>(c) * static_cast<size_t>(elementSize);
        float f = 0;
        switch (a.componentType) {
          // Copied byte by byte, because an offset from the file need not be aligned for a float.
          // The 16-bit and 32-bit cases do the same.
          case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&f, p, 4); break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: f = *p; if (a.normalized) f /= 255.0f; break;
          // Signed bytes reach -128, and -128 / 127 is about -1.008, so the result is clamped to
          // -1. The signed 16-bit case follows the same rule.
          case TINYGLTF_COMPONENT_TYPE_BYTE: f = static_cast<float>(static_cast<int8_t>(*p)); if (a.normalized) f = std::max(f / 127.0f, -1.0f); break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: { uint16_t s; std::memcpy(&s, p, 2); f = s; if (a.normalized) f /= 65535.0f; break; }
          case TINYGLTF_COMPONENT_TYPE_SHORT: { int16_t s; std::memcpy(&s, p, 2); f = s; if (a.normalized) f = std::max(f / 32767.0f, -1.0f); break; }
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: { uint32_t s; std::memcpy(&s, p, 4); f = static_cast<float>(s); break; }
          default: return Fail(fmt::format("{}: accessor {} has an unknown component type", what, index));
        }
        // Stops NaN and infinity here, so the index, weight and key time comparisons made later
        // work on ordinary numbers.
        if (!std::isfinite(f)) return Fail(fmt::format("{}: accessor {} holds a value that is not a finite number", what, index));
        out[i * static_cast<size_t>(width) + static_cast<size_t>(c)] = f;
      }
    }
    if (count) *count = a.count;
    return true;
  }

  /// Reads indices exactly (floats would round the large ones).
  bool Indices(int index, size_t maxCount, std::vector<uint32_t>& out) {
    if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) return Fail(fmt::format("indices: accessor {} does not exist", index));
    const tg::Accessor& a = m.accessors[static_cast<size_t>(index)];
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
      // Indices of 8 and 16 bits fit a float exactly, so the common path can serve them.
      std::vector<float> f;
      if (!Floats(index, 1, maxCount, "indices", f, nullptr)) return false;
      out.resize(f.size());
      for (size_t i = 0; i < f.size(); ++i) out[i] = static_cast<uint32_t>(f[i]);
      return true;
    }
    // 32-bit indices: checked like Floats, read as integers.
    std::vector<float> probe;
    // Run for its checks; the values in probe are dropped. As floats they could be off: 16777217
    // would come back as 16777216.
    if (!Floats(index, 1, maxCount, "indices", probe, nullptr)) return false;
    // Floats has already refused a missing view or buffer and a range that runs over, so these
    // lookups rely on its success.
    const tg::BufferView& v = m.bufferViews[static_cast<size_t>(a.bufferView)];
    const unsigned char* base = m.buffers[static_cast<size_t>(v.buffer)].data.data() + v.byteOffset + a.byteOffset;
    // The fallback of 4 is the packed size of one 32-bit index and must agree with the stride
    // Floats checked.
    const size_t stride = v.byteStride != 0 ? static_cast<size_t>(v.byteStride) : 4;
    out.resize(a.count);
    for (size_t i = 0; i < a.count; ++i) std::memcpy(&out[i], base + stride * i, 4);
    return true;
  }
};

// ---- small affine maths on column-major 4x4 matrices

using M4 = std::array<float, 16>;

// Elements 0 to 3 are the first column; the translation sits in elements 12 to 14.
M4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Gives a * b, so b acts on a point first: Mul(parent, local) takes a point from the local space
// through the parent's.
M4 Mul(const M4& a, const M4& b) {
  M4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[static_cast<size_t>(k * 4 + row)] * b[static_cast<size_t>(c * 4 + k)];
      r[static_cast<size_t>(c * 4 + row)] = s;
    }
  return r;
}

// The columns are the rotated axes, each times its scale, followed by the translation. With no
// rotation, a scale of 2 and a translation of (5, 0, 0), the point (1, 0, 0) lands at (7, 0, 0).
M4 Trs(Vec3 t, Quat q, Vec3 s) {
  const Vec3 x = q * Vec3{1, 0, 0}, y = q * Vec3{0, 1, 0}, z = q * Vec3{0, 0, 1};
  return {x.x * s.x, x.y * s.x, x.z * s.x, 0, y.x * s.y, y.y * s.y, y.z * s.y, 0, z.x * s.z, z.y * s.z, z.z * s.z, 0, t.x, t.y, t.z, 1};
}

/// Inverse of an affine matrix (false when it is singular).
bool InverseAffine(const M4& m, M4& out) {
  // Reads the upper three rows and takes the bottom one as 0, 0, 0, 1. Here m and out must be
  // different objects, because out is overwritten before the translation of m is read.
  const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // The determinant shrinks with the cube of a uniform scale: 0.00001 gives about 1e-15, which
  // counts as singular.
  if (std::abs(det) < 1e-12f || !std::isfinite(det)) return false;
  const float k = 1.0f / det;
  out = Identity();
  // Cofactors over the determinant invert the 3x3 part.
  out[0] = (e * i - f * h) * k; out[4] = (c * h - b * i) * k; out[8] = (b * f - c * e) * k;
  out[1] = (f * g - d * i) * k; out[5] = (a * i - c * g) * k; out[9] = (c * d - a * f) * k;
  out[2] = (d * h - e * g) * k; out[6] = (b * g - a * h) * k; out[10] = (a * e - b * d) * k;
  // The new translation is the old one taken through the inverted 3x3 part and negated. A matrix
  // with scale 2 and an x translation of 6 gives 0.5 and -3.
  for (int r = 0; r < 3; ++r)
    out[static_cast<size_t>(12 + r)] = -(out[static_cast<size_t>(r)] * m[12] + out[static_cast<size_t>(4 + r)] * m[13] + out[static_cast<size_t>(8 + r)] * m[14]);
  return true;
}

// Treats p as a point, so the translation counts.
Vec3 Apply(const M4& m, Vec3 p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13], m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Treats p as a direction: the translation is left out and the result is not normalised.
Vec3 ApplyDir(const M4& m, Vec3 p) { return {m[0] * p.x + m[4] * p.y + m[8] * p.z, m[1] * p.x + m[5] * p.y + m[9] * p.z, m[2] * p.x + m[6] * p.y + m[10] * p.z}; }

// A length near zero has no usable direction and would blow up the division, so it becomes the
// identity rotation.
Quat Normalised(Quat q) {
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (n < 1e-8f || !std::isfinite(n)) return Quat::Identity();
  return Quat{q.x / n, q.y / n, q.z / n, q.w / n};
}

// Blends the four components in a straight line and brings the result back to unit length, which
// is cheaper than a true arc but does not turn at an even speed.
Quat Nlerp(Quat a, Quat b, float t) {
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation. Flipping b when the dot product is negative makes the blend
  // take the shorter way round.
  const float s = dot < 0 ? -1.0f : 1.0f;
  return Normalised(Quat{a.x + (b.x * s - a.x) * t, a.y + (b.y * s - a.y) * t, a.z + (b.z * s - a.z) * t, a.w + (b.w * s - a.w) * t});
}

/// A node's rest transform (a matrix is split into translation, rotation and scale).
bool NodeTransform(const tg::Node& n, ModelJoint& j, std::string& error, int index) {
  // An empty list counts as finite, so a node without some of these fields passes.
  auto finite = [](const std::vector<double>& v) { return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); }); };
  if (!finite(n.matrix) || !finite(n.translation) || !finite(n.rotation) || !finite(n.scale)) {
    error = fmt::format("node {} has a transform that is not finite", index);
    return false;
  }
  // A full matrix takes precedence; the separate fields are then not looked at.
  if (n.matrix.size() == 16) {
    const auto& m = n.matrix;
    j.translation = Vec3{static_cast<float>(m[12]), static_cast<float>(m[13]), static_cast<float>(m[14])};
    const Vec3 x{static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2])};
    const Vec3 y{static_cast<float>(m[4]), static_cast<float>(m[5]), static_cast<float>(m[6])};
    const Vec3 z{static_cast<float>(m[8]), static_cast<float>(m[9]), static_cast<float>(m[10])};
    // The length of each column is the scale along that axis.
    j.scale = Vec3{x.Magnitude(), y.Magnitude(), z.Magnitude()};
    // An axis scaled to nothing has no direction left, and the divisions below would fail on it.
    if (j.scale.x < 1e-8f || j.scale.y < 1e-8f || j.scale.z < 1e-8f) {
      j.rotation = Quat::Identity();
    } else {
      j.rotation = Quat::LookRotation(z * (1.0f / j.scale.z), y * (1.0f / j.scale.y));
    }
    return true;
  }
  // A field the node leaves out keeps the value ModelJoint starts with.
  if (n.translation.size() == 3)
    j.translation = Vec3{static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]), static_cast<float>(n.translation[2])};
  if (n.rotation.size() == 4)
    j.rotation = Normalised(Quat{static_cast<float>(n.rotation[0]), static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2]),
                                 static_cast<float>(n.rotation[3])});
  if (n.scale.size() == 3) j.scale = Vec3{static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]), static_cast<float>(n.scale[2])};
  return true;
}

// Fills a ModelData from a parsed model in one run. It holds references to the model, the output
// and the error string, and its own members carry results from one step to the next.
class Builder {
 public:
  // Reader gets the same error string, so a failed read has already set the message when false
  // comes back.
  Builder(const tg::Model& m, ModelData& out, std::string& error) : m_(m), out_(out), error_(error), read_{m, error} {}

  bool Build() {
    // The order matters. Joints maps nodes to joints for Meshes and Clips, Slots fills the list
    // that primitives index and picks the picture, and && stops at the first step that fails.
    return Joints() && Slots() && Meshes() && Clips() && Picture();
  }

 private:
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  /// Every node the scene reaches becomes a joint, parents before children; a node with two
  /// parents or a loop of children is refused.
  bool Joints() {
    const size_t n = m_.nodes.size();
    // A wide limit on the whole file, which may hold nodes outside the scene; the scene itself is
    // held to kMaxJoints further down.
    if (n > 4 * GltfLimits::kMaxJoints) return Fail(fmt::format("{} nodes, more than {}", n, 4 * GltfLimits::kMaxJoints));
    // Maps a node to its parent node, with -1 for none; these are node indices, not joint indices.
    std::vector<int> parent(n, -1);
    for (size_t i = 0; i < n; ++i)
      for (int c : m_.nodes[i].children) {
        if (c < 0 || static_cast<size_t>(c) >= n) return Fail(fmt::format("node {} has child {}, which does not exist", i, c));
        if (static_cast<size_t>(c) == i) return Fail(fmt::format("node {} is its own child", i));
        if (parent[static_cast<size_t>(c)] != -1) return Fail(fmt::format("node {} has two parents (a cycle or a shared child)", c));
        parent[static_cast<size_t>(c)] = static_cast<int>(i);
      }
    // A loop can pass the two-parents test: if 0 and 1 are each other's child, each has one
    // parent. A walk upward without a loop takes fewer than n steps, so going past n proves there
    // is one.
    for (size_t i = 0; i < n; ++i) {
      size_t steps = 0;
      for (int p = parent[i]; p != -1; p = parent[static_cast<size_t>(p)])
        if (++steps > n) return Fail(fmt::format("node {} lies on a cycle of children", i));
    }
    std::vector<int> roots;
    // A file that names no default scene gets its first one.
    const int sceneIndex = m_.defaultScene >= 0 ? m_.defaultScene : 0;
    if (!m_.scenes.empty()) {
      if (static_cast<size_t>(sceneIndex) >= m_.scenes.size()) return Fail(fmt::format("the default scene {} does not exist", sceneIndex));
      for (int r : m_.scenes[static_cast<size_t>(sceneIndex)].nodes) {
        if (r < 0 || static_cast<size_t>(r) >= n) return Fail(fmt::format("the scene names node {}, which does not exist", r));
        if (parent[static_cast<size_t>(r)] != -1) return Fail(fmt::format("the scene names node {}, which is another node's child", r));
        // A root listed twice is kept once, or it would become two joints.
        if (std::find(roots.begin(), roots.end(), r) == roots.end()) roots.push_back(r);
      }
    } else {
      // Without scenes, the nodes that have no parent serve as roots.
      for (size_t i = 0; i < n; ++i)
        if (parent[i] == -1) roots.push_back(static_cast<int>(i));
    }
    nodeJoint_.assign(n, -1);
    // Starts with the roots and grows while it is walked, breadth first. If 0 has the children 1
    // and 2, and 1 has the child 3, the order is 0, 1, 2, 3.
    std::vector<int> order(roots.begin(), roots.end());
    for (size_t k = 0; k < order.size(); ++k) {
      // Copied out, because the push_back below may move the list's storage.
      const int node = order[k];
      if (order.size() > GltfLimits::kMaxJoints) return Fail(fmt::format("more than {} nodes in the scene", GltfLimits::kMaxJoints));
      ModelJoint j;
      const tg::Node& nd = m_.nodes[static_cast<size_t>(node)];
      j.name = nd.name.empty() ? fmt::format("node{}", node) : nd.name;
      // The parent stands earlier in the order, so its joint index is already known.
      j.parent = parent[static_cast<size_t>(node)] == -1 ? -1 : nodeJoint_[static_cast<size_t>(parent[static_cast<size_t>(node)])];
      if (!NodeTransform(nd, j, error_, node)) return false;
      nodeJoint_[static_cast<size_t>(node)] = static_cast<int>(out_.joints.size());
      out_.joints.push_back(std::move(j));
      // Cannot add a node twice, as each has at most one parent and the roots have none.
      for (int c : nd.children) order.push_back(c);
    }
    if (out_.joints.empty()) return Fail("the scene has no nodes");
    // Rest transforms in model space. One forward pass is enough, because a parent's index is
    // below its child's.
    rest_.resize(out_.joints.size());
    for (size_t i = 0; i < out_.joints.size(); ++i) {
      const ModelJoint& j = out_.joints[i];
      const M4 local = Trs(j.translation, j.rotation, j.scale);
      rest_[i] = j.parent < 0 ? local : Mul(rest_[static_cast<size_t>(j.parent)], local);
    }
    // Inverse binds: from the first skin naming the joint, else the joint's own rest.
    bound_.assign(out_.joints.size(), false);
    for (size_t s = 0; s < m_.skins.size(); ++s) {
      const tg::Skin& skin = m_.skins[s];
      if (skin.joints.size() > GltfLimits::kMaxJoints) return Fail(fmt::format("skin {} has {} joints, more than {}", s, skin.joints.size(), GltfLimits::kMaxJoints));
      std::vector<float> ibm;
      size_t count = 0;
      if (skin.inverseBindMatrices >= 0) {
        if (!read_.Floats(skin.inverseBindMatrices, 16, GltfLimits::kMaxJoints, "inverse bind matrices", ibm, &count)) return false;
        // Spare matrices are tolerated, missing ones are not, since the copy below takes one for
        // each joint of the skin.
        if (count < skin.joints.size()) return Fail(fmt::format("skin {} has {} inverse bind matrices for {} joints", s, count, skin.joints.size()));
      }
      for (size_t k = 0; k < skin.joints.size(); ++k) {
        const int node = skin.joints[k];
        if (node < 0 || static_cast<size_t>(node) >= n) return Fail(fmt::format("skin {} names node {}, which does not exist", s, node));
        const int j = nodeJoint_[static_cast<size_t>(node)];
        // Refusing this here lets Primitive look up any skin joint without testing for -1.
        if (j < 0) return Fail(fmt::format("skin {} names node {}, which the scene does not reach", s, node));
        // A joint has one inverse bind, so when skins share it the first one decides.
        if (bound_[static_cast<size_t>(j)]) continue;
        bound_[static_cast<size_t>(j)] = true;
        // The matrices lie end to end, 16 floats each: joint 2 of the skin takes elements 32 to
        // 47.
        if (!ibm.empty()) std::copy(ibm.begin() + static_cast<std::ptrdiff_t>(16 * k), ibm.begin() + static_cast<std::ptrdiff_t>(16 * k + 16), out_.joints[static_cast<size_t>(j)].inverseBind);
        else if (M4 inv; InverseAffine(rest_[static_cast<size_t>(j)], inv)) std::copy(inv.begin(), inv.end(), out_.joints[static_cast<size_t>(j)].inverseBind);
      }
    }
    // Joints outside the skins, such as the nodes of rigid meshes, get the inverse of their rest,
    // so rest times bind gives the identity.
    for (size_t j = 0; j < out_.joints.size(); ++j) {
      if (bound_[j]) continue;
      M4 inv;
      if (!InverseAffine(rest_[j], inv)) return Fail(fmt::format("joint '{}' has a rest transform that cannot be inverted", out_.joints[j].name));
      std::copy(inv.begin(), inv.end(), out_.joints[j].inverseBind);
    }
    return true;
  }

  // Slots keep the order of the materials, so a primitive's material index is also its slot index.
  bool Slots() {
    if (m_.materials.size() > GltfLimits::kMaxSlots) return Fail(fmt::format("{} materials, more than {}", m_.materials.size(), GltfLimits::kMaxSlots));
    for (size_t i = 0; i < m_.materials.size(); ++i) {
      const tg::Material& mat = m_.materials[i];
      ModelSlotInfo s;
      s.name = mat.name.empty() ? fmt::format("material{}", i) : mat.name;
      const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
      if (f.size() == 4) s.color = Color{static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]), static_cast<float>(f[3])};
      float e = 0, c = 0;
      // The emissive colour is reduced to its strongest channel.
      for (size_t k = 0; k < mat.emissiveFactor.size() && k < 3; ++k) e = std::max(e, static_cast<float>(mat.emissiveFactor[k]));
      for (float v : {s.color.r, s.color.g, s.color.b}) c = std::max(c, v);
      // Emission is kept as a share of the base colour's strongest channel: 0.4 emissive over a
      // base of 0.8 gives 0.5. A black base gives 0 instead of a division by zero.
      s.emission = c > 0 ? std::clamp(e / c, 0.0f, 1.0f) : 0;
      // One NaN or infinity makes the whole sum non-finite, so a single test covers the five
      // values.
      if (!std::isfinite(s.color.r + s.color.g + s.color.b + s.color.a + s.emission)) return Fail(fmt::format("material {} has a colour that is not finite", i));
      const int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
      // The model carries one picture, taken from the first material that has a base colour
      // texture; textures of later materials are passed over.
      if (tex >= 0 && picture_ < 0) {
        if (static_cast<size_t>(tex) >= m_.textures.size()) return Fail(fmt::format("material {} names texture {}, which does not exist", i, tex));
        const int src = m_.textures[static_cast<size_t>(tex)].source;
        if (src < 0 || static_cast<size_t>(src) >= m_.images.size()) return Fail(fmt::format("texture {} names picture {}, which does not exist", tex, src));
        picture_ = src;
      }
      out_.slots.push_back(std::move(s));
    }
    return true;
  }

  // Made when a primitive without a material first needs it, then shared by the rest. If the slots
  // are already full, the last one is returned instead.
  int DefaultSlot() {
    if (defaultSlot_ < 0) {
      if (out_.slots.size() >= GltfLimits::kMaxSlots) return static_cast<int>(out_.slots.size()) - 1;
      defaultSlot_ = static_cast<int>(out_.slots.size());
      out_.slots.push_back({"default", Color{0.8f, 0.8f, 0.8f, 1}, 0});
    }
    return defaultSlot_;
  }

  bool Meshes() {
    // Goes by node, not by mesh, so a mesh used by two nodes is added twice, each time with its
    // own joint.
    for (size_t node = 0; node < m_.nodes.size(); ++node) {
      const tg::Node& nd = m_.nodes[node];
      const int joint = nodeJoint_[node];
      // Skips nodes that carry no mesh or that the scene does not reach.
      if (nd.mesh < 0 || joint < 0) continue;
      if (static_cast<size_t>(nd.mesh) >= m_.meshes.size()) return Fail(fmt::format("node {} names mesh {}, which does not exist", node, nd.mesh));
      const tg::Skin* skin = nullptr;
      if (nd.skin >= 0) {
        if (static_cast<size_t>(nd.skin) >= m_.skins.size()) return Fail(fmt::format("node {} names skin {}, which does not exist", node, nd.skin));
        skin = &m_.skins[static_cast<size_t>(nd.skin)];
      }
      const tg::Mesh& mesh = m_.meshes[static_cast<size_t>(nd.mesh)];
      for (size_t p = 0; p < mesh.primitives.size(); ++p)
        if (!Primitive(mesh.primitives[p], joint, skin, fmt::format("mesh {} primitive {}", nd.mesh, p))) return false;
    }
    if (out_.vertices.empty()) return Fail("the scene draws no triangles");
    // Starts inside out, so the first vertex sets both corners.
    out_.boundsMin = Vec3{1e30f, 1e30f, 1e30f};
    out_.boundsMax = Vec3{-1e30f, -1e30f, -1e30f};
    for (const ModelVertex& v : out_.vertices) {
      // Where the vertex sits at rest: its first joint's rest times its bind.
      const ModelJoint& j = out_.joints[v.joints[0]];
      M4 ibm;
      std::copy(std::begin(j.inverseBind), std::end(j.inverseBind), ibm.begin());
      // Later joints of a blended vertex are left out, which makes the box an estimate for skinned
      // meshes.
      const Vec3 p = Apply(Mul(rest_[v.joints[0]], ibm), Vec3{v.position[0], v.position[1], v.position[2]});
      out_.boundsMin = Vec3{std::min(out_.boundsMin.x, p.x), std::min(out_.boundsMin.y, p.y), std::min(out_.boundsMin.z, p.z)};
      out_.boundsMax = Vec3{std::max(out_.boundsMax.x, p.x), std::max(out_.boundsMax.y, p.y), std::max(out_.boundsMax.z, p.z)};
    }
    return true;
  }

  // Appends one primitive to the shared vertex and index lists. Its data is read and checked in
  // full before the vertices are built.
  bool Primitive(const tg::Primitive& prim, int joint, const tg::Skin* skin, const std::string& what) {
    // A mode of -1 is taken as triangles too.
    if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) return Fail(fmt::format("{}: only triangles are drawn (mode {})", what, prim.mode));
    auto attr = [&](const char* name) {
      auto it = prim.attributes.find(name);
      return it == prim.attributes.end() ? -1 : it->second;
    };
    // What is left of the vertex limit. It cannot wrap, because the POSITION read below refuses a
    // count above it.
    const size_t room = GltfLimits::kMaxVertices - out_.vertices.size();
    std::vector<float> pos, nrm, uv, jnt, wgt;
    size_t count = 0;
    if (attr("POSITION") < 0) return Fail(what + ": no POSITION");
    if (!read_.Floats(attr("POSITION"), 3, room, (what + " POSITION").c_str(), pos, &count)) return false;
    // The vertex count serves as the upper limit for the other attributes; the size comparison
    // below catches those that fall short.
    if (attr("NORMAL") >= 0 && !read_.Floats(attr("NORMAL"), 3, count, (what + " NORMAL").c_str(), nrm, nullptr)) return false;
    if (attr("TEXCOORD_0") >= 0 && !read_.Floats(attr("TEXCOORD_0"), 2, count, (what + " TEXCOORD_0").c_str(), uv, nullptr)) return false;
    // JOINTS_0 means nothing without a skin to look it up in, so the mesh is then treated as
    // rigid.
    if (skin != nullptr && attr("JOINTS_0") >= 0) {
      if (!read_.Floats(attr("JOINTS_0"), 4, count, (what + " JOINTS_0").c_str(), jnt, nullptr)) return false;
      if (attr("WEIGHTS_0") < 0 || !read_.Floats(attr("WEIGHTS_0"), 4, count, (what + " WEIGHTS_0").c_str(), wgt, nullptr))
        return Fail(error_.empty() ? what + ": JOINTS_0 without WEIGHTS_0" : error_);
    }
    if ((!nrm.empty() && nrm.size() != pos.size()) || (!uv.empty() && uv.size() / 2 != count) || (!jnt.empty() && (jnt.size() != count * 4 || wgt.size() != count * 4)))
      return Fail(what + ": its attributes count different numbers of vertices");
    std::vector<uint32_t> idx;
    if (prim.indices >= 0) {
      if (!read_.Indices(prim.indices, GltfLimits::kMaxIndices - out_.indices.size(), idx)) return false;
    } else {
      // Without indices the vertices are drawn in stored order, three to a triangle.
      idx.resize(count);
      for (size_t i = 0; i < count; ++i) idx[i] = static_cast<uint32_t>(i);
    }
    if (idx.size() % 3 != 0) return Fail(fmt::format("{}: {} indices do not make whole triangles", what, idx.size()));
    // Checked against this primitive's own count, before the offset into the shared list is added.
    for (size_t i = 0; i < idx.size(); ++i)
      if (idx[i] >= count) return Fail(fmt::format("{}: index {} is {}, past its {} vertices", what, i, idx[i], count));
    int slot = prim.material;
    if (slot >= static_cast<int>(out_.slots.size())) return Fail(fmt::format("{}: material {} does not exist", what, slot));
    if (slot < 0) slot = DefaultSlot();
    // An unskinned mesh follows its node: its vertices, in the node's space, move into the
    // node's bind space (the inverse of its inverse bind), so its palette entry places them.
    M4 toBind = Identity();
    if (jnt.empty()) {
      M4 ibm;
      const ModelJoint& j = out_.joints[static_cast<size_t>(joint)];
      std::copy(std::begin(j.inverseBind), std::end(j.inverseBind), ibm.begin());
      // The inverse just needs to undo the bind: at rest, rest * bind * toBind is the rest alone,
      // which is where the node puts the mesh.
      if (!InverseAffine(ibm, toBind)) return Fail(fmt::format("{}: its node's bind cannot be inverted", what));
    }
    // Where this primitive's vertices begin. If 100 vertices are already there, its index 2
    // becomes 102.
    const uint32_t first = static_cast<uint32_t>(out_.vertices.size());
    for (size_t i = 0; i < count; ++i) {
      ModelVertex v{};
      Vec3 p{pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]};
      // Without normals each vertex gets one pointing along +y.
      Vec3 n = nrm.empty() ? Vec3{0, 1, 0} : Vec3{nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]};
      // For skinned vertices toBind is still the identity, so these two calls leave them as they
      // are.
      p = Apply(toBind, p);
      n = ApplyDir(toBind, n);
      v.position[0] = p.x; v.position[1] = p.y; v.position[2] = p.z;
      v.normal[0] = n.x; v.normal[1] = n.y; v.normal[2] = n.z;
      if (!uv.empty()) { v.uv[0] = uv[i * 2]; v.uv[1] = uv[i * 2 + 1]; }
      v.slot = static_cast<uint8_t>(slot);
      if (jnt.empty()) {
        // The full weight of 255 on one joint makes the vertex follow its node rigidly.
        v.joints[0] = static_cast<uint8_t>(joint);
        v.weights[0] = 255;
      } else {
        float w[4], sum = 0;
        for (int k = 0; k < 4; ++k) {
          const float jf = jnt[i * 4 + static_cast<size_t>(k)];
          // A negative weight counts as none.
          w[k] = std::max(0.0f, wgt[i * 4 + static_cast<size_t>(k)]);
          if (jf < 0 || jf >= static_cast<float>(skin->joints.size())) {
            // A joint index out of range is an error if it carries weight. In an unused slot it is
            // just padding and is set to 0.
            if (w[k] > 0) return Fail(fmt::format("{}: vertex {} names joint {} of a skin of {}", what, i, jf, skin->joints.size()));
            w[k] = 0;
            v.joints[k] = 0;
            continue;
          }
          // Goes from the skin's own numbering to a node and from there to a joint of the model.
          v.joints[k] = static_cast<uint8_t>(nodeJoint_[static_cast<size_t>(skin->joints[static_cast<size_t>(jf)])]);
          sum += w[k];
        }
        // With no weight to share out, the vertex goes wholly to the joint of the mesh's node, and
        // the division by sum is avoided.
        if (sum <= 0) {
          v.joints[0] = static_cast<uint8_t>(joint);
          v.weights[0] = 255;
        } else {
          int total = 0;
          // Weights become bytes as shares of 255, whatever they added up to in the file.
          for (int k = 0; k < 4; ++k) total += v.weights[k] = static_cast<uint8_t>(std::lround(255.0f * w[k] / sum));
          // Rounding may miss 255, and the first weight takes the difference. Two weights of 0.5
          // both round from 127.5 to 128, 256 in total, so the first drops to 127. The clamp keeps
          // it within a byte.
          v.weights[0] = static_cast<uint8_t>(std::clamp(v.weights[0] + 255 - total, 0, 255));
        }
      }
      out_.vertices.push_back(v);
    }
    for (uint32_t i : idx) out_.indices.push_back(first + i);
    return true;
  }

  // Works in two passes per clip: the first reads the channels and finds the duration, the second
  // resamples them, as the sample count depends on the longest channel.
  bool Clips() {
    if (m_.animations.size() > GltfLimits::kMaxClips) return Fail(fmt::format("{} animations, more than {}", m_.animations.size(), GltfLimits::kMaxClips));
    size_t total = 0;
    for (size_t a = 0; a < m_.animations.size(); ++a) {
      const tg::Animation& anim = m_.animations[a];
      ModelClip clip;
      clip.name = anim.name.empty() ? fmt::format("clip{}", a) : anim.name;
      const std::string what = fmt::format("animation '{}'", clip.name);
      // An optional custom number in the animation's extras; without it the stride keeps its
      // default.
      if (anim.extras.IsObject() && anim.extras.Has("stride") && anim.extras.Get("stride").IsNumber()) {
        const double s = anim.extras.Get("stride").GetNumberAsDouble();
        if (!std::isfinite(s) || s < 0 || s > 100) return Fail(what + ": its stride is not a distance");
        clip.stride = static_cast<float>(s);
      }
      struct Channel {
        int joint;
        int path;  // 0 translation, 1 rotation, 2 scale
        std::vector<float> times, values;
        bool step, cubic;
      };
      std::vector<Channel> channels;
      for (size_t c = 0; c < anim.channels.size(); ++c) {
        const tg::AnimationChannel& ch = anim.channels[c];
        const int path = ch.target_path == "translation" ? 0 : ch.target_path == "rotation" ? 1 : ch.target_path == "scale" ? 2 : -1;
        if (path < 0) continue;  // morph weights: not drawn
        if (ch.target_node < 0 || static_cast<size_t>(ch.target_node) >= m_.nodes.size())
          return Fail(fmt::format("{}: channel {} targets node {}, which does not exist", what, c, ch.target_node));
        const int joint = nodeJoint_[static_cast<size_t>(ch.target_node)];
        // Channels for nodes outside the scene have no joint to move and are skipped.
        if (joint < 0) continue;
        if (ch.sampler < 0 || static_cast<size_t>(ch.sampler) >= anim.samplers.size())
          return Fail(fmt::format("{}: channel {} names sampler {}, which does not exist", what, c, ch.sampler));
        const tg::AnimationSampler& s = anim.samplers[static_cast<size_t>(ch.sampler)];
        Channel out{joint, path, {}, {}, s.interpolation == "STEP", s.interpolation == "CUBICSPLINE"};
        size_t keys = 0, values = 0;
        if (!read_.Floats(s.input, 1, 100000, (what + " times").c_str(), out.times, &keys)) return false;
        // 300000 leaves room for three values at each of the 100000 keys that the line above
        // allows.
        if (!read_.Floats(s.output, path == 1 ? 4 : 3, 300000, (what + " values").c_str(), out.values, &values)) return false;
        // A cubic spline stores an in-tangent, a value and an out-tangent per key, so 10 keys come
        // with 30 values; the other modes have one each. Refusing 0 keys also makes the
        // times.back() below valid.
        if (keys == 0 || values != keys * (out.cubic ? 3 : 1)) return Fail(fmt::format("{}: channel {} has {} times and {} values", what, c, keys, values));
        for (size_t k = 0; k < keys; ++k) {
          if (out.times[k] < 0 || out.times[k] > GltfLimits::kMaxClipSeconds) return Fail(fmt::format("{}: a key at {} s lies outside 0 to {} s", what, out.times[k], GltfLimits::kMaxClipSeconds));
          // Equal times are allowed and make a jump; Resample relies on the order not running
          // backward.
          if (k > 0 && out.times[k] < out.times[k - 1]) return Fail(fmt::format("{}: its key times run backward", what));
        }
        // The times are sorted, so the last is the channel's largest.
        clip.duration = std::max(clip.duration, out.times.back());
        channels.push_back(std::move(out));
      }
      // One extra sample for time 0 and one to reach the end. At a rate of 30, a clip of 1.01 s
      // gives 30 + 2 = 32 samples, and the last, 31 / 30 s, is held to 1.01.
      clip.samples = static_cast<int>(std::floor(clip.duration * ModelClip::kClipRate)) + 2;
      for (Channel& ch : channels) {
        // Translation, rotation and scale of one joint arrive as separate channels and are
        // gathered into one track.
        auto track = std::find_if(clip.tracks.begin(), clip.tracks.end(), [&](const ModelClip::Track& t) { return t.joint == ch.joint; });
        if (track == clip.tracks.end()) {
          clip.tracks.push_back({});
          // The iterator is fetched anew, since push_back may have moved the tracks.
          track = clip.tracks.end() - 1;
          track->joint = ch.joint;
        }
        total += static_cast<size_t>(clip.samples);
        // Tested before Resample allocates, so a file with many long channels stops here.
        if (total > kMaxClipSamples) return Fail(fmt::format("the clips hold more than {} samples", kMaxClipSamples));
        Resample(ch.times, ch.values, ch.path, ch.step, ch.cubic, clip, *track);
      }
      out_.clips.push_back(std::move(clip));
    }
    return true;
  }

  // Turns keys at free times into evenly spaced samples, so a player can find a pose by index.
  // Each call appends clip.samples entries to one of the track's three lists.
  static void Resample(const std::vector<float>& times, const std::vector<float>& values, int path, bool step, bool cubic, const ModelClip& clip,
                       ModelClip::Track& track) {
    const size_t width = path == 1 ? 4 : 3;
    const size_t keys = times.size();
    // For a cubic spline the middle of the three entries is the value: key 2 reads entry 7. The
    // tangents are not used, so such curves are blended like linear ones.
    auto value = [&](size_t k, size_t c) { return values[(cubic ? k * 3 + 1 : k) * width + c]; };
    // Kept across samples: t does not decrease, so the search moves forward and passes the keys
    // once.
    size_t key = 0;
    for (int i = 0; i < clip.samples; ++i) {
      // The last sample is held to the duration instead of running past it.
      const float t = std::min(static_cast<float>(i) / ModelClip::kClipRate, clip.duration);
      while (key + 1 < keys && times[key + 1] <= t) ++key;
      // On the last key, next equals key, and the pose holds that value to the end of the clip.
      size_t next = std::min(key + 1, keys - 1);
      float f = 0;
      // How far t lies between the two keys: keys at 0 and 2 s with t = 0.5 give 0.25. Step mode
      // leaves it at 0, which holds the earlier key.
      if (!step && next != key && times[next] > times[key]) f = std::clamp((t - times[key]) / (times[next] - times[key]), 0.0f, 1.0f);
      // Before the first key the pose holds that key's value.
      if (t < times[0]) next = key = 0;
      if (path == 1) {
        // The stored quaternions need not be of unit length, so both are normalised before the
        // blend.
        const Quat a = Normalised(Quat{value(key, 0), value(key, 1), value(key, 2), value(key, 3)});
        const Quat b = Normalised(Quat{value(next, 0), value(next, 1), value(next, 2), value(next, 3)});
        track.hasRotation = true;
        track.rotation.push_back(Nlerp(a, b, f));
      } else {
        const Vec3 a{value(key, 0), value(key, 1), value(key, 2)}, b{value(next, 0), value(next, 1), value(next, 2)};
        const Vec3 v = a + (b - a) * f;
        if (path == 0) {
          track.hasTranslation = true;
          track.translation.push_back(v);
        } else {
          track.hasScale = true;
          track.scale.push_back(v);
        }
      }
    }
  }

  // Without a textured material there is nothing to check, and the model loads without a picture.
  bool Picture() {
    if (picture_ < 0) return true;
    const tg::Image& img = m_.images[static_cast<size_t>(picture_)];
    // A picture that was not loaded shows up here by its empty size. The byte count must match
    // width * height * 4, so that an upload of that size reads no further than the data.
    if (img.width <= 0 || img.height <= 0 || img.width > GltfLimits::kMaxImageSide || img.height > GltfLimits::kMaxImageSide || img.component != 4 ||
        img.bits != 8 || img.image.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4)
      return Fail(fmt::format("picture {} ('{}') is missing, lies outside the model's folder or is not a PNG or JPEG", picture_, img.uri));
    out_.imageWidth = img.width;
    out_.imageHeight = img.height;
    out_.image = img.image;
    return true;
  }

  const tg::Model& m_;
  ModelData& out_;
  std::string& error_;
  Reader read_;
  // Joint index by node index; -1 marks a node the scene does not reach.
  std::vector<int> nodeJoint_;
  // Model space rest transform by joint index, used for the missing inverse binds and the bounds.
  std::vector<M4> rest_;
  // True once a skin has claimed the joint.
  std::vector<bool> bound_;
  // Image index chosen by Slots for Picture, or -1.
  int picture_ = -1;
  // Slot index of the shared default material, or -1 until DefaultSlot adds it.
  int defaultSlot_ = -1;
};

}  // namespace

bool LoadGltfModelFromMemory(const std::vector<uint8_t>& bytes, const std::string& folder, ModelData& out, std::string& error) {
  // Cleared first, so nothing from an earlier load is mixed in. Primitive also reads an empty
  // error string as a sign that no message was set.
  out = ModelData{};
  error.clear();
  if (bytes.size() > GltfLimits::kMaxFileBytes) {
    error = fmt::format("{} bytes, more than {}", bytes.size(), GltfLimits::kMaxFileBytes);
    return false;
  }
  // Twelve bytes is the length of a binary glTF header, and the test also lets the four-byte
  // comparison below stay within the data.
  if (bytes.size() < 12) {
    error = "too short to be a glTF file";
    return false;
  }
  tg::TinyGLTF loader;
  FsScope scope{folder};
  // The callbacks get a pointer to scope, so it has to live until the parsing below is done.
  loader.SetFsCallbacks(tg::FsCallbacks{&ScopedFileExists, &NoExpansion, &ScopedReadWholeFile, &NoWrite, &scope});
  loader.SetImageLoader(&DecodePicture, nullptr);
  tg::Model model;
  std::string err, warn;
  bool ok = false;
  try {
    // Binary files begin with the letters "glTF"; everything else is tried as JSON text.
    const bool binary = std::memcmp(bytes.data(), "glTF", 4) == 0;
    ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), folder)
                : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned int>(bytes.size()), folder);
  } catch (const std::exception& e) {
    err = e.what();
    ok = false;
  }
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    // Puts several messages on one line, after the loop above has trimmed the end.
    std::replace(err.begin(), err.end(), '\n', ';');
    error = err.empty() ? "not a glTF 2.0 file" : err;
    return false;
  }
  // A thrown exception, such as a failed allocation, is turned into an ordinary error as well.
  try {
    Builder builder(model, out, error);
    if (builder.Build()) return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Reached on either kind of failure; drops whatever the steps had already filled in.
  out = ModelData{};
  return false;
}

// Reads the file whole and passes it on, together with the folder its companion files must lie in.
// The error texts leave out the path, so a caller has to add it.
bool LoadGltfModel(const std::string& path, ModelData& out, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "missing or unreadable";
    return false;
  }
  // Asked of the filesystem before reading; the loader from memory repeats the test for its other
  // callers.
  if (size > GltfLimits::kMaxFileBytes) {
    error = fmt::format("{} bytes, more than {}", size, GltfLimits::kMaxFileBytes);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Catches a file that has a size but could not be opened.
  if (!in && !in.eof()) {
    error = "cannot be read";
    return false;
  }
  std::error_code canon;
  // Made absolute and freed of links and dots, so that InsideFolder has a plain prefix to compare
  // with. If this fails, the path comes back empty, and then no companion file is admitted.
  const auto folder = std::filesystem::weakly_canonical(std::filesystem::absolute(path), canon).parent_path().string();
  return LoadGltfModelFromMemory(bytes, folder, out, error);
}
