#pragma once
// Pose evaluation on the CPU: clips sampled per layer and blended over the rest pose, the joints'
// transforms composed down the tree, and each joint's skinning matrix (object to world, joint,
// inverse bind) written as three rows for the GPU. A PosePlayer keeps one drawn model's clip
// times and fades between frames; neither allocates.

#include <array>
#include <cstdint>

#include "platform/render/ModelPose.h"
#include "runtime/render/GltfModel.h"

/// A 3x4 affine matrix, rows (x, y, z) of four: what the skinning shader reads per joint.
struct Affine {
  float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

  static Affine Trs(Vec3 t, Quat q, Vec3 s);
  /// From a column-major 4x4 matrix (its last row dropped).
  static Affine FromColumnMajor(const float* m16);
  friend Affine operator*(const Affine& a, const Affine& b);
  Vec3 Point(Vec3 p) const { return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7], m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]}; }
};

/// One clip at one point, with the weight it blends in at.
struct ClipSample {
  int clip = -1;
  float phase = 0;
  float weight = 1;
};

/// Samples a clip at a phase (0 to 1) onto the joints it animates, blending by the weight.
void ApplyClip(const ModelData& model, const ClipSample& sample, Vec3* translation, Quat* rotation, Vec3* scale);

/// Evaluates the pose: `joints` receives each joint's transform in world space and `palette`
/// its skinning matrix; both hold model.joints.size() entries.
void EvaluatePose(const ModelData& model, const Affine* inverseBind, const ClipSample* samples, int count, const Affine& object,
                  Affine* joints, Affine* palette);

/// One drawn model's playback: where each layer's clip is, what it is fading from.
class PosePlayer {
 public:
  static constexpr int kMaxSamples = ModelPose::kLayers * 2;
  /// Moves the layers on by `dt` seconds and `moved` metres and lists what to sample (the old
  /// clip of a layer first while the new one blends in over `blendSeconds`).
  int Advance(const ModelData& model, const ModelPose& pose, float dt, float moved, float blendSeconds, ClipSample* out);

 private:
  struct Layer {
    int clip = -1, serial = 0;
    float phase = 0, weight = 0;
    int fromClip = -1;
    float fromPhase = 0, fromWeight = 0;
    float fade = 1;
    /// A once-only clip that has played to its end.
    bool done = false;
  };
  std::array<Layer, ModelPose::kLayers> layers_{};
  bool started_ = false;
};
