#pragma once
// Pans the big map by dragging: on the map layer's object, enabled while the big map is open.
// A touch that goes down on the map layer's collider (a ray from the big-map camera through
// the pointer) starts a drag; while the pointer stays down the camera follows the pointer's
// motion axes, 25 units per unit, against the motion. Each opening recentres the big map on
// the player's marker at the configured camera height.

#include "platform/Engine.h"
#include "platform/physics/Camera.h"

class MoveMap : public Component {
  COMPONENT(MoveMap)
 public:
  /// Map units per unit of the pointer axes.
  static constexpr float kDragScale = 25;

  Ref<Camera> bigMapView;
  /// Camera position when the drag began.
  Vec3 offset;
  /// Camera position when the component started.
  Vec3 currentStartPosition;
  /// Drag accumulated since the drag began.
  Vec3 curScreenPoint;

  static void Describe(TypeBuilder<MoveMap>& b) { b.Field("bigMapView", &MoveMap::bigMapView); }

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  /// The pointer, seen through the big-map camera, is on this object's collider.
  bool PointerOnMap() const;
  /// Centres the big map on the player's marker at the configured height.
  void Recentre();

  bool startedOnce_ = false;
  bool enabledAtLoad_ = false;
  bool dragging_ = false;
};
