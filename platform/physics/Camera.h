#pragma once
// Cameras: perspective or orthographic, with the ray through a viewport point.

#include "platform/Engine.h"
#include "platform/physics/Physics.h"

class Camera : public Component {
  COMPONENT(Camera)
 public:
  bool orthographic = false;
  /// Vertical field of view in degrees (perspective).
  float fieldOfView = 60.0f;
  /// Half the vertical extent in metres (orthographic); negative sizes mirror the view.
  float orthographicSize = 5.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  /// Width over height of the view.
  float aspect = 16.0f / 9.0f;
  /// Layers the camera draws (bit n: layer n); -1 draws every layer.
  int cullingMask = -1;
  /// Name of the render texture the camera draws into (map images show it); empty: the screen.
  std::string targetTexture;

  static void Describe(TypeBuilder<Camera>& b) {
    b.Field("orthographic", &Camera::orthographic)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("aspect", &Camera::aspect)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("targetTexture", &Camera::targetTexture);
  }

  /// The ray from the camera through a viewport point ((0,0) bottom left, (1,1) top right; z ignored).
  /// It starts on the near plane; perspective rays spread with the field of view, orthographic
  /// ones run parallel to the camera's forward axis.
  Ray ViewportPointToRay(Vec3 viewport) const;
  /// The scene's main camera: the earliest enabled camera on an active object tagged "MainCamera".
  static Camera* Main();

  void OnEnable() override;
  void OnDisable() override;
};
