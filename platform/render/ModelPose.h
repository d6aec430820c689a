#pragma once
// What a model plays this frame, as the game decides it: the renderer knows clips by name
// only, and the game side maps its own state (animator parameters, weapons, vehicles) to them.

#include <string_view>

#include "platform/render/ModelRenderer.h"

/// One clip on one layer. Layers apply in order, each over the joints its clip animates.
struct ClipPlay {
  /// The clip's name in the model file; empty: the layer is off.
  std::string_view clip;
  /// Multiplies the clip's own rate.
  float speed = 1;
  bool loop = true;
  /// Plays once each time `serial` changes, then fades out (a punch, a shot); otherwise a clip
  /// that does not loop holds its last frame (lying dead).
  bool once = false;
  /// Advance by the metres the object moved over the clip's stride (no sliding feet).
  bool byDistance = false;
  /// A change restarts the clip (a one-shot: pass the count of its trigger).
  int serial = 0;
  float weight = 1;
  /// 0 to 1: hold this point of the clip instead of playing it.
  float phase = -1;
};

struct ModelPose {
  static constexpr int kLayers = 4;
  ClipPlay layers[kLayers];
  /// Not drawn at all (a character sitting in a vehicle).
  bool hidden = false;
  /// Smoke rises from the top of the model (a burnt-out wreck).
  bool smoking = false;
  /// A model file drawn at `heldJoint` (the weapon in hand); empty: none.
  std::string_view held;
  std::string_view heldJoint = "Hand.R";
};

/// What a pose source found for one model the first time it was asked, kept by the renderer
/// with that model so that the source does not search the objects again every frame.
struct PoseBinding {
  /// The components whose state drives the pose (the source's own choice and order).
  Ref<Component> parts[3];
  /// The source's own kind of model; -1: not bound yet.
  int kind = -1;
};

/// The game's mapping from its state to poses; the window's renderer asks it once per drawn model.
class ModelPoseSource {
 public:
  virtual ~ModelPoseSource() = default;
  /// Fills the pose of the model on `model` this frame (layers start off), binding it on first use.
  virtual void Pose(const ModelRenderer& model, ModelPose& pose, PoseBinding& binding) const = 0;
  /// The same without a kept binding (searched afresh).
  void Pose(const ModelRenderer& model, ModelPose& pose) const {
    PoseBinding binding;
    Pose(model, pose, binding);
  }
};
