#pragma once
// The CPU half of a frame: walks the world's mesh renderers, line renderers and particle
// effects once per camera (traffic vehicles that distance culling switched off stay drawn
// where they stopped, so a car never pops into view when it is switched back on), culls them against the camera's frustum, its far clip, its layer
// mask and the small-prop distance, poses characters by their animator's state, and groups what
// remains into instance lists by shape and material. Storage is kept between frames, so a
// steady frame does not allocate.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/World.h"
#include "platform/render/MapIcons.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "runtime/render/RenderMath.h"

class Camera;
struct WreckSmoke;

/// One drawn copy of a shape: its model matrix and colour.
struct InstanceData {
  float model[16];
  float color[4];
  /// x: the material's emission; y: its surface pattern (MaterialSurface); z, w unused.
  float params[4];
};

/// Every instance of one shape with one material.
struct DrawBatch {
  MeshShape shape = MeshShape::Box;
  const Material* material = nullptr;
  bool transparent = false;
  std::vector<InstanceData> instances;
};

/// A camera as one pass draws it.
struct CameraView {
  Mat4 view, projection, viewProjection;
  Vec3 eye;
  float nearClip = 0.3f, farClip = 1000;
  /// Layers drawn (bit n: layer n).
  uint32_t layerMask = 0xffffffffu;

  /// The view of a camera drawn into a target of this aspect (width over height).
  static CameraView Of(const Camera& camera, float aspect);
};

/// How a billboard's pixels are shaped (see the billboard shader).
enum class BillboardShape { SoftDisc, Streak, Flash, Cord, Flame, Chunk };

/// A texture-free, camera-facing quad corner for lines and particles.
struct BillboardVertex {
  float position[3];
  float uv[2];
  float color[4];
  /// x: the BillboardShape; y: glow (0 to 1: how much fog and light leave it alone).
  float params[2];
};

struct GatherSettings {
  /// Metres beyond which small props are skipped.
  float smallPropDistance = 80;
  /// Bounding radius in metres under which a renderer counts as a small prop.
  float smallPropRadius = 0.75f;
  /// Also collect shadow casters within this distance of the eye (0: none).
  float shadowDistance = 0;
  bool billboards = true;
  /// Map arrows and icons grow by this factor (at least 1), so they keep a readable size on a
  /// map zoomed far out.
  float mapIconScale = 1;
  /// The same for map arrows (at least 1).
  float mapArrowScale = 1;
  /// Icons drawn flat on the map besides its objects (a map camera's pass only; may be null).
  const std::vector<MapIcon>* mapIcons = nullptr;
};

class FrameGather {
 public:
  FrameGather();
  /// Collects what `view` shows of `world`.
  void Gather(World& world, const CameraView& view, const GatherSettings& settings);

  /// Batches in draw order (opaque first, then transparent); only the first BatchCount() are live.
  const std::vector<DrawBatch*>& Batches() const { return ordered_; }
  /// Opaque casters within the shadow distance (no frustum test: they may shade what is seen).
  const std::vector<DrawBatch*>& ShadowBatches() const { return shadowOrdered_; }
  const std::vector<BillboardVertex>& Billboards() const { return billboards_; }
  /// Adds the wrecks' plumes to the billboards (after Gather, which clears them).
  void AddWreckSmokes(const std::vector<WreckSmoke>& smokes, double now);
  int Instances() const { return instances_; }
  int Culled() const { return culled_; }
  /// True when the renderer is off only because its vehicle was switched off by distance
  /// (as of the last Gather).
  bool OnParkedVehicle(const Component& r) const;
  /// Centre and radius of the shadow casters' region (valid when casters were collected).
  Vec3 ShadowCentre() const { return shadowCentre_; }

 private:
  struct Pose {
    const GameObject* root;
    Mat4 world;
    /// Not drawn at all (a character sitting in a vehicle).
    bool hidden;
  };
  DrawBatch& BatchFor(std::vector<DrawBatch>& pool, MeshShape shape, const Material* m);
  void PoseCharacters(World& world);
  /// Collects the traffic vehicles distance culling has switched off.
  void ListParkedVehicles();
  const Pose* PoseOf(const GameObject& go) const;
  void AddLine(const class LineRenderer& line, const CameraView& view);
  /// The city generators' furniture, culled by block and piece.
  void AddCityDecor(World& world, const CameraView& view, const GatherSettings& settings, const struct Frustum& frustum);
  /// Adds one instance to the view's batches and, when it casts, to the shadow batches.
  void AddInstance(MeshShape shape, const Material* m, const Mat4& model, bool inView, bool caster);

  std::vector<DrawBatch> batches_, shadowBatches_;
  std::vector<DrawBatch*> ordered_, shadowOrdered_;
  std::vector<Pose> poses_;
  std::vector<const GameObject*> parked_;
  std::vector<BillboardVertex> billboards_;
  int instances_ = 0, culled_ = 0;
  Vec3 shadowCentre_;
  Vec3 camRight_, camUp_, eye_;
};
