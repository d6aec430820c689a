#pragma once
// The OpenGL 3.3 renderer of a world's render state: mesh renderers batched and instanced by
// shape and material, line renderers and particle effects as billboards, the sun with a shadow
// map, distance fog reaching the camera's far clip, an off-screen target at the graphics
// level's resolution scale, and the map cameras drawn into textures the HUD's map images show.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/World.h"

class ModelPass;
class ModelPoseSource;

/// The graphics level's settings as the renderer applies them.
struct RenderSettings {
  /// Fraction of the window's pixels the scene is drawn at (0 to 1].
  float resolutionScale = 1.0f;
  bool shadows = true;
  /// Metres from the camera within which shadows are cast.
  float shadowDistance = 60.0f;
  /// Multisample count of the off-screen target: 0 (off), 2, 4 or 8.
  int samples = 0;
  /// Metres beyond which small props are not drawn.
  float smallPropDistance = 80.0f;
  /// Mip levels skipped when model pictures upload (0 full size, 1 half, 2 quarter).
  int textureQuality = 0;
  /// Multiplies the distances at which models switch to their simpler versions.
  float lodBias = 1.0f;
};

/// What the last frame did (for tests and the benchmark).
struct RenderStats {
  int drawCalls = 0;
  int instances = 0;
  int culled = 0;
  bool shadowPass = false;
  int targetWidth = 0;
  int targetHeight = 0;
  int samples = 0;
  /// Off-screen textures the map cameras drew this frame.
  int cameraTextures = 0;
  /// Microseconds the Render call took (culling, batching, submitting, and whatever the
  /// driver does before returning: a software driver resolves and scales there).
  double cpuMicros = 0;
  /// Microseconds of culling and batching alone (every pass of the frame).
  double gatherMicros = 0;
};

/// The sky and fog colour: what the far clip fades into.
inline constexpr float kSkyColor[3] = {0.70f, 0.78f, 0.86f};

class SceneRenderer {
 public:
  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  /// Compiles the shaders and creates the buffers in the current GL context; false with a
  /// message naming the shader and the driver's log when one fails.
  bool Init(std::string& error);
  void SetSettings(const RenderSettings& settings);
  const RenderSettings& Settings() const;
  /// Draws the world as its main camera sees it into the default framebuffer of the given size.
  void Render(World& world, int width, int height);
  const RenderStats& Stats() const;
  /// The game's mapping from its state to the clips models play (none: models stand at rest).
  void SetModelPoses(const ModelPoseSource* source);
  /// The models of the last frame (for tests).
  ModelPass& Models();
  /// The GL texture a camera with this targetTexture name draws into (0 until it has drawn).
  unsigned CameraTexture(std::string_view name) const;
  /// Reads a camera texture's pixels (RGBA, rows bottom to top); false when there is none.
  bool ReadCameraTexture(std::string_view name, int& width, int& height, std::vector<uint8_t>& rgba) const;
  /// Reads the default framebuffer's back buffer (RGBA, rows bottom to top).
  static void ReadScreen(int width, int height, std::vector<uint8_t>& rgba);
  /// Writes RGBA rows (bottom to top) as a PNG file; false when it cannot be written.
  static bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
