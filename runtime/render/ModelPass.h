#pragma once
// The models of a frame: walks the world's model renderers once per frame, culls them against
// the camera (and collects shadow casters), picks each one's level of detail, asks the game's
// pose source what it plays, evaluates its pose and groups the instances by model; then draws
// every model's instances in one call per pass, skinned on the GPU from one buffer of joint
// matrices and slot colours. Storage is kept between frames: a steady frame does not allocate.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/World.h"
#include "platform/render/ModelPose.h"
#include "runtime/render/EffectLooks.h"
#include "runtime/render/FrameGather.h"
#include "runtime/render/GlProgram.h"
#include "runtime/render/ModelCache.h"

struct ModelGatherSettings {
  /// Multiplies each model's level-of-detail distance.
  float lodBias = 1;
  /// Also collect shadow casters within this distance of the eye (0: none).
  float shadowDistance = 0;
};

/// What the last gather did.
struct ModelStats {
  int drawn = 0;
  int culled = 0;
  int simplified = 0;
  int hidden = 0;
  int posed = 0;
  /// Far models that held their last clip points this frame (not asked again).
  int held = 0;
  int drawCalls = 0;
  /// CPU microseconds (this thread's) of the gather (culling, posing, batching) and of the
  /// submits (with a software driver, the vertex work it does on the calling thread).
  double gatherMicros = 0, submitMicros = 0;
};

/// The light and fog a lit pass shares with the rest of the scene.
struct ModelLighting {
  Vec3 sun;
  Mat4 lightViewProjection;
  unsigned shadowMap = 0;
  float fogStart = 1e9f, fogEnd = 2e9f;
  const float* fogColor = nullptr;
};

class ModelPass {
 public:
  ModelPass();
  ~ModelPass();
  ModelPass(const ModelPass&) = delete;
  ModelPass& operator=(const ModelPass&) = delete;

  /// Compiles the skinning shaders (needs the GL context); false with the message.
  bool Init(std::string& error);
  void SetPoseSource(const ModelPoseSource* source) { source_ = source; }
  /// Mip levels skipped when pictures upload: 0 full size, 1 half, 2 quarter.
  void SetTextureQuality(int level) { textureQuality_ = level; }
  ModelCache& Cache() { return cache_; }

  /// Collects and poses what `view` shows (CPU only: usable without a GL context). Models that
  /// are off only because `parked` says their vehicle was switched off by distance stay drawn.
  void Gather(World& world, const CameraView& view, const ModelGatherSettings& settings, const FrameGather* parked = nullptr);
  void DrawLit(const CameraView& view, const ModelLighting& light);
  void DrawShadow(const Mat4& lightViewProjection);
  const ModelStats& Stats() const { return stats_; }
  /// The plumes of the wrecks in view (as of the last Gather).
  const std::vector<WreckSmoke>& Smokes() const { return smokes_; }

  /// One drawn copy, as tests read it: its model, where it stands, its joints.
  struct Drawn {
    const ModelRenderer* renderer;
    const CachedModel* model;
    /// Its joints in the frame's shared poses; null: from `jointBase` in the pass's own list.
    const Affine* joints;
    uint32_t jointBase;
    bool lit, shadow;
    /// Model space to world space.
    Affine object;
  };
  const std::vector<Drawn>& DrawnModels() const { return drawn_; }
  /// The world transform of a joint of a drawn copy.
  Affine JointOf(const Drawn& d, int joint) const {
    return d.object * (d.joints != nullptr ? d.joints[joint] : joints_[d.jointBase + static_cast<uint32_t>(joint)]);
  }

 private:
  struct Instance {
    const CachedModel* model = nullptr;
    const CachedModel* lod = nullptr;
    const CachedModel* held = nullptr;
    std::string heldFile;
    int heldJoint = -1;
    PosePlayer player;
    PoseBinding binding;
    /// What the last pose played (a far model holds it between its re-poses), on which model,
    /// and the seconds and metres gone by since.
    ClipSample kept[PosePlayer::kMaxSamples];
    int keptCount = 0;
    const CachedModel* keptFor = nullptr;
    bool keptHidden = false, keptSmoking = false;
    float pendingSeconds = 0, pendingMetres = 0;
    Vec3 lastPosition;
    bool placed = false;
    uint32_t hash = 0;
    uint64_t key = 0;
    Vec3 shape = Vec3::One();
    long long seen = 0;
    /// The slot colours resolved for `slotsOf` under `slotsOverride` (RGB and emission).
    std::vector<float> slots;
    const CachedModel* slotsOf = nullptr;
    const Material* slotsOverride = nullptr;
    /// Where the instance visited after this one, its objects and components lay last frame:
    /// fetched into the cache while this one is worked on (hints only, never read through).
    static constexpr int kAhead = 32;
    const void* ahead[kAhead] = {};
    int aheadCount = 0;
  };
  struct Batch {
    CachedModel* model;
    std::vector<uint32_t> lit, shadow;  // pairs: palette base, slot base
  };
  Instance& InstanceFor(const ModelRenderer& r);
  Batch& BatchFor(CachedModel& m);
  void Upload(CachedModel& m);
  uint32_t AddSlots(const CachedModel& m, const ModelRenderer* r, Instance& inst);
  void DrawBatches(bool shadow);

  ModelCache cache_;
  const ModelPoseSource* source_ = nullptr;
  /// The slot of a key (the renderer's handle slot and generation: a destroyed renderer's slot
  /// reused is a new key) in the open-addressed index; a free slot when absent.
  size_t IndexSlot(uint64_t key) const;
  /// Drops the instances not seen for a while, keeping their storage for the next ones.
  void ForgetUnseen();

  struct IndexEntry {
    uint64_t key = 0;  // 0: free
    uint32_t at = 0;
  };
  /// Instances live in a pool whose entries are reused, so new renderers cost no allocation
  /// once the pool has grown to the crowd's size.
  std::vector<Instance> instances_;
  std::vector<uint32_t> freeInstances_;
  std::vector<IndexEntry> index_;
  size_t indexed_ = 0;
  std::vector<Batch> batches_;
  std::vector<float> palette_;  // RGBA texels: 3 per joint, 1 per slot
  /// The joints in model space of drawn copies whose pose was not kept in `poses_`.
  std::vector<Affine> joints_;
  SharedPoses poses_;
  std::vector<uint32_t> staging_;
  std::vector<Drawn> drawn_;
  std::vector<WreckSmoke> smokes_;
  ModelStats stats_;
  GlProgram lit_, depth_;
  unsigned paletteBuffer_ = 0, paletteTexture_ = 0, instanceBuffer_ = 0;
  int textureQuality_ = 0;
  long long frame_ = 0;
  /// The instance gathered last, which keeps the next one's hints.
  uint32_t previous_ = UINT32_MAX;
  double lastTime_ = -1;
  bool gl_ = false;
};
