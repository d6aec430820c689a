#pragma once
// Pose evaluation on the CPU: clips sampled per layer and blended over the rest pose, the joints'
// transforms composed down the tree, and each joint's skinning matrix (object to world, joint,
// inverse bind) written as three rows for the GPU. A PosePlayer keeps one drawn model's clip
// times and fades between frames; neither allocates.

#include <array>
#include <cstdint>
#include <vector>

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

/// Clip samples one pose blends at most (two per layer while a layer fades).
inline constexpr int kMaxSamplesShared = ModelPose::kLayers * 2;

/// Samples a clip at a phase (0 to 1) onto the joints it animates, blending by the weight.
void ApplyClip(const ModelData& model, const ClipSample& sample, Vec3* translation, Quat* rotation, Vec3* scale);

/// Evaluates the pose: `joints` receives each joint's transform in world space and `palette`
/// its skinning matrix; both hold model.joints.size() entries.
void EvaluatePose(const ModelData& model, const Affine* inverseBind, const ClipSample* samples, int count, const Affine& object,
                  Affine* joints, Affine* palette);

/// Poses shared between the models of a frame: each set of clip samples is evaluated once per
/// model file in model space (phases rounded to half a clip frame, weights to a 32nd, so that
/// people playing the same clip at about the same point share it); each drawn copy then only
/// moves it to its place. Storage is kept between frames, so a steady frame does not allocate.
class SharedPoses {
 public:
  SharedPoses();
  /// Forgets the poses of the last frame.
  void Clear();
  /// The pose in model space: the joints' transforms followed by their skinning matrices
  /// (2 x model.joints.size() entries, valid until the next Clear, or only until the next Get
  /// when the frame's store is full: see Lasting).
  const Affine* Get(const ModelData& model, const Affine* inverseBind, const ClipSample* samples, int count);
  /// True when `pose` (from Get) stays valid until the next Clear.
  bool Lasting(const Affine* pose) const { return pose != scratch_.data(); }
  /// Evaluations this frame (the rest were shared).
  int Evaluated() const { return evaluated_; }

 private:
  static constexpr size_t kSlots = 2048;
  static constexpr size_t kStore = 1u << 16;
  struct Slot {
    uint64_t hash = 0;
    const ModelData* model = nullptr;
    uint32_t stamp = 0;
    uint32_t at = 0;
    int count = 0;
    ClipSample samples[kMaxSamplesShared];
  };
  std::array<Slot, kSlots> slots_{};
  std::vector<Affine> store_;
  std::array<Affine, 2 * GltfLimits::kMaxJoints> scratch_{};
  uint32_t stamp_ = 1;
  int evaluated_ = 0, used_ = 0;
};

/// One drawn model's playback: where each layer's clip is, what it is fading from.
class PosePlayer {
 public:
  static constexpr int kMaxSamples = kMaxSamplesShared;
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
    /// The last name asked for and the clip it found in `model` (names are compared only when
    /// either changes).
    const char* asked = nullptr;
    size_t askedSize = 0;
    const ModelData* askedIn = nullptr;
    int found = -1;
  };
  std::array<Layer, ModelPose::kLayers> layers_{};
  bool started_ = false;
};
