#pragma once
// A model as the renderer keeps it on the CPU: one vertex stream (every primitive merged, each
// vertex naming its material slot), the joints (every node of the scene, parents first), the
// slots, the clips resampled at a fixed rate, and the detail picture. Loaded from a glTF 2.0 file
// (.glb or .gltf) with every count, range and index checked: a bad file is refused with a reason.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Math.h"

struct ModelVertex {
  float position[3];
  float normal[3];
  float uv[2];
  uint8_t joints[4];
  /// Normalised weights (sum 255).
  uint8_t weights[4];
  uint8_t slot;
  uint8_t pad[3];
};

/// A joint's rest transform relative to its parent, and how skinned vertices bind to it.
struct ModelJoint {
  std::string name;
  int parent = -1;
  Vec3 translation;
  Quat rotation = Quat::Identity();
  Vec3 scale = Vec3::One();
  /// Model space to the joint's space at bind time (column-major 4x4).
  float inverseBind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct ModelSlotInfo {
  std::string name;
  Color color = Color::White();
  float emission = 0;
};

/// One clip: per animated joint, samples at kClipRate per second from 0 to its duration.
struct ModelClip {
  static constexpr float kClipRate = 30;
  std::string name;
  float duration = 0;
  /// Metres travelled in one cycle (0: not a locomotion cycle).
  float stride = 0;
  int samples = 0;
  struct Track {
    int joint = -1;
    bool hasTranslation = false, hasRotation = false, hasScale = false;
    std::vector<Vec3> translation, scale;
    std::vector<Quat> rotation;
  };
  std::vector<Track> tracks;
};

struct ModelData {
  std::vector<ModelVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<ModelJoint> joints;
  std::vector<ModelSlotInfo> slots;
  std::vector<ModelClip> clips;
  /// Rest-pose bounds in model space.
  Vec3 boundsMin, boundsMax;
  /// The detail picture (RGBA rows top to bottom; empty: none).
  int imageWidth = 0, imageHeight = 0;
  std::vector<uint8_t> image;

  /// The joint of that name, or -1.
  int Joint(std::string_view name) const;
  /// The clip of that name, or -1.
  int Clip(std::string_view name) const;
};

/// Limits a model file must stay within.
struct GltfLimits {
  static constexpr size_t kMaxFileBytes = 64u << 20;
  static constexpr size_t kMaxVertices = 1u << 20;
  static constexpr size_t kMaxIndices = 3u << 20;
  static constexpr size_t kMaxJoints = 128;
  static constexpr size_t kMaxSlots = 32;
  static constexpr size_t kMaxClips = 64;
  static constexpr float kMaxClipSeconds = 60;
  static constexpr int kMaxImageSide = 4096;
};

/// Loads a model file; false with the reason in `error` (the caller names the file).
/// Outside files it names (buffers, pictures) must sit in the model's own folder.
bool LoadGltfModel(const std::string& path, ModelData& out, std::string& error);
/// Loads a model from bytes (a .glb or .gltf text); `folder` is where named files are looked up.
bool LoadGltfModelFromMemory(const std::vector<uint8_t>& bytes, const std::string& folder, ModelData& out, std::string& error);
