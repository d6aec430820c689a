#include "presentation/MoveMap.h"

#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "presentation/GameUI.h"

void MoveMap::Awake() { enabledAtLoad_ = enabled(); }

void MoveMap::Start() {
  currentStartPosition = bigMapView->transform().GetPosition();
  startedOnce_ = true;
  // Configured off, this start follows the first opening, whose recentring OnEnable skipped.
  if (!enabledAtLoad_) Recentre();
}

void MoveMap::OnEnable() {
  if (startedOnce_) Recentre();
}

void MoveMap::OnDisable() { dragging_ = false; }

void MoveMap::Recentre() {
  const Vec3 marker = GameUI::instPlayerIcon->transform().GetPosition();
  bigMapView->transform().SetPosition({marker.x, currentStartPosition.y, marker.z});
}

bool MoveMap::PointerOnMap() const {
  const Vec2 at = Input::PointerViewportPosition();
  RaycastHit hit;
  // The map layer may be a trigger, so that nothing in the world collides with it.
  if (!Physics::Raycast(bigMapView->ViewportPointToRay({at.x, at.y, 0}), hit, kInfinity, kDefaultRaycastLayers,
                        QueryTriggers::Collide))
    return false;
  return hit.collider && hit.collider->transform().IsChildOf(transform());
}

void MoveMap::Update() {
  if (Input::GetPointerDown()) {
    if (PointerOnMap()) {
      offset = bigMapView->transform().GetPosition();
      curScreenPoint = Vec3::Zero();
      dragging_ = true;
    }
    return;  // the drag follows from the next frame on
  }
  if (!dragging_) return;
  if (!Input::GetPointer()) {
    dragging_ = false;
    return;
  }
  curScreenPoint += Vec3(-Input::GetAxis(InputAxis::MouseX), 0, -Input::GetAxis(InputAxis::MouseY)) * kDragScale;
  bigMapView->transform().SetPosition(offset + curScreenPoint);
}
