/*
 * Loads a model file the first time it is asked for and keeps the outcome, good or bad, so a
 * broken file is tried and logged once. The first failure and later requests for that name both
 * lead to one shared placeholder, built in the constructor without touching the disk. Successful
 * loads and the placeholder go through the same preparation step, which derives what skinning and
 * culling read.
 */
#include "runtime/render/ModelCache.h"

#include <algorithm>
#include <filesystem>

#include "platform/Log.h"

namespace {

/// A magenta block of 0.6 x 1.8 x 0.6 m standing on the origin, lit a little from inside.
ModelData PlaceholderData() {
  ModelData d;
  d.joints.push_back(ModelJoint{"Root", -1, {}, Quat::Identity(), Vec3::One(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
  d.slots.push_back({"placeholder", Color{1, 0, 1, 1}, 0.5f});
  const float h[3] = {0.3f, 0.9f, 0.3f};
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      const auto base = static_cast<uint32_t>(d.vertices.size());
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        ModelVertex vert{};
        float p[3];
        p[axis] = static_cast<float>(sign) * h[axis];
        p[u] = c[0] * h[u];
        p[v] = c[1] * h[v];
        vert.position[0] = p[0];
        // Raises the block by its half height, so y runs from 0 to 1.8 as the bounds below say.
        vert.position[1] = p[1] + 0.9f;
        vert.position[2] = p[2];
        vert.normal[axis] = static_cast<float>(sign);
        vert.weights[0] = 255;
        d.vertices.push_back(vert);
      }
      for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) d.indices.push_back(base + i);
    }
  d.boundsMin = Vec3{-0.3f, 0, -0.3f};
  d.boundsMax = Vec3{0.3f, 1.8f, 0.3f};
  return d;
}

}  // namespace

// Needs the joints and bounds filled in first. For the placeholder the diagonal is about 1.99, so
// the radius is 0.995 * 1.25 + 0.1, about 1.34.
void PrepareModel(CachedModel& m) {
  m.inverseBind.resize(m.data.joints.size());
  for (size_t j = 0; j < m.data.joints.size(); ++j) m.inverseBind[j] = Affine::FromColumnMajor(m.data.joints[j].inverseBind);
  m.centre = (m.data.boundsMin + m.data.boundsMax) * 0.5f;
  // Clips move limbs beyond the rest bounds: a little room around them.
  m.radius = 0.5f * (m.data.boundsMax - m.data.boundsMin).Magnitude() * 1.25f + 0.1f;
}

ModelCache::ModelCache() : placeholder_(std::make_unique<CachedModel>()) {
  placeholder_->file = "(placeholder)";
  placeholder_->data = PlaceholderData();
  placeholder_->placeholder = true;
  PrepareModel(*placeholder_);
}

ModelCache::~ModelCache() = default;

void ModelCache::SetAssetsFolder(std::string_view folder) {
  if (folder_ != folder) folder_ = std::string(folder);
}

// The returned reference survives later loads: the list holds owning pointers, so its growth moves
// those and not the models.
CachedModel& ModelCache::Get(std::string_view file) {
  for (auto& m : models_)
    if (m->file == file) return m->placeholder ? *placeholder_ : *m;
  auto m = std::make_unique<CachedModel>();
  m->file = std::string(file);
  std::string error;
  const std::filesystem::path path = std::filesystem::path(folder_) / m->file;
  const std::filesystem::path named(m->file);
  // Any ".." part is refused, even in a path such as "a/../b" that would end up inside the folder.
  const bool relative = !named.empty() && !named.is_absolute() &&
                        std::none_of(named.begin(), named.end(), [](const std::filesystem::path& p) { return p == ".."; });
  if (!relative) error = "not a file inside the assets folder";
  if (relative && LoadGltfModel(path.string(), m->data, error)) {
    PrepareModel(*m);
  } else {
    Log::Warning("Model '{}': {}; drawn as a placeholder", m->file, error);
    m->placeholder = true;
    ++failures_;
  }
  models_.push_back(std::move(m));
  return models_.back()->placeholder ? *placeholder_ : *models_.back();
}
