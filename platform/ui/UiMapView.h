#pragma once
// A map on screen: the picture a map camera draws into its target texture, shown in the
// object's rectangle (its markers alone, in the camera's layers, until the camera has drawn):
//   {"type": "UiMapView", "camera": "MiniMap Camera"}

#include "platform/Engine.h"
#include "platform/physics/Camera.h"
#include "platform/ui/UiCanvas.h"

class UiMapView : public Component {
  COMPONENT(UiMapView)
 public:
  /// The orthographic camera looking down on the city (its targetTexture names the picture).
  Ref<Camera> camera;

  static void Describe(TypeBuilder<UiMapView>& b) {
    b.Field("camera", &UiMapView::camera).Check("rect", [](const UiMapView& c) { return UiRectProblem(c); });
  }
};
