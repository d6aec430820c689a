#pragma once
// The model files the renderer has met, loaded once each on first use (CPU side here; the GPU
// copy is made by the model pass). A file that is missing or broken is reported once, naming
// the file and the fault, and stands in as a placeholder (a magenta block) so the object still
// shows and nothing stops.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/render/GltfModel.h"
#include "runtime/render/Skinning.h"

struct CachedModel {
  std::string file;
  ModelData data;
  std::vector<Affine> inverseBind;
  /// Rest bounds as a sphere in model space.
  Vec3 centre;
  float radius = 1;
  bool placeholder = false;
  /// GL objects, made by the model pass (0 until then).
  unsigned vao = 0, vbo = 0, ibo = 0, texture = 0;
  int indexCount = 0;
  /// The texture quality the picture was uploaded at (-1: not yet) and its size then.
  int textureLevel = -1;
  int textureWidth = 0, textureHeight = 0;
};

class ModelCache {
 public:
  ModelCache();
  ~ModelCache();
  ModelCache(const ModelCache&) = delete;
  ModelCache& operator=(const ModelCache&) = delete;

  /// Where model files are looked up (the world's assets folder); the same folder again costs nothing.
  void SetAssetsFolder(std::string_view folder);
  /// The model of a file relative to the assets folder; the placeholder when it does not load.
  CachedModel& Get(std::string_view file);
  /// The block a broken file draws as.
  CachedModel& Placeholder() { return *placeholder_; }
  /// Every model met so far (the placeholder aside).
  const std::vector<std::unique_ptr<CachedModel>>& Models() const { return models_; }
  /// Files that did not load.
  int Failures() const { return failures_; }

 private:
  std::string folder_;
  std::vector<std::unique_ptr<CachedModel>> models_;
  std::unique_ptr<CachedModel> placeholder_;
  int failures_ = 0;
};

/// Fills the derived parts of a loaded model (inverse binds as rows, the bounding sphere).
void PrepareModel(CachedModel& model);
