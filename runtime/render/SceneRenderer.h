#pragma once
// The OpenGL 3.3 renderer of a world's render state: mesh renderers (and the city's furniture)
// batched and instanced by shape and material, with the materials' surface patterns painted in
// the shader; line renderers and particle effects as billboards; a sky with the sun over a
// horizon haze that is the fog's colour; the sun's shadow map; an off-screen target at the
// graphics level's resolution scale (lowered further by the frame-time governor when frames
// miss the display's rate); and the map cameras drawn into textures the HUD's map images show,
// over the city's street plan, at a third of the main view's rate.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/World.h"

class ModelPass;
class ModelPoseSource;
class MapIconSource;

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
  /// Lets the frame-time governor lower the scale (and trade multisampling for edge smoothing)
  /// when frames miss `targetFps`; off, the level is drawn exactly as set.
  bool governor = false;
  float targetFps = 60.0f;
  /// Mip levels skipped when model pictures upload (0 full size, 1 half, 2 quarter).
  int textureQuality = 0;
  /// Multiplies the distances at which models switch to their simpler versions.
  float lodBias = 1.0f;
  /// Waits for the driver after each pass to time it (benchmarks; it stalls the pipeline).
  bool timePasses = false;
};

/// The passes of a frame, as timed with `RenderSettings::timePasses`.
enum class RenderPass { Maps, Shadow, Scene, Models, Effects, Resolve, Count };

class RenderQualityPreset;
/// A graphics level as the renderer applies it (defaults for none).
RenderSettings RenderSettingsFor(const RenderQualityPreset* preset);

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
  /// The resolution scale drawn at (the level's, times the governor's factor).
  float scale = 1;
  /// The governor's step (0: the level as chosen) and whether edges were smoothed in a
  /// post-process pass instead of multisampled.
  int governorStep = 0;
  bool edgeSmoothing = false;
  /// Frames per second over the last whole second of Render calls (0 before one has passed).
  double averageFps = 0;
  /// Over that second, per frame: CPU milliseconds of the thread that calls Render (the whole
  /// game frame: step, UI, submitting) and of the process's other threads (a software GL
  /// driver rasterises there; on a real GPU this is near zero).
  double mainCpuMs = 0;
  double otherThreadsCpuMs = 0;
  /// Wall milliseconds of each pass, filled only with `RenderSettings::timePasses`.
  double passMs[static_cast<int>(RenderPass::Count)] = {};
  /// The last framebuffer that could not be completed and why (empty when all were complete).
  std::string framebufferProblem;
};

/// The horizon's haze and the fog's colour: what the far clip fades into (the sky above it
/// deepens to blue; scenes without a camera are cleared to it).
inline constexpr float kSkyColor[3] = {0.70f, 0.78f, 0.86f};
/// Map camera textures are redrawn every this many frames (the first draw at once).
inline constexpr int kMapTextureEveryFrames = 3;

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
  /// With `deferred`, Render leaves the finished scene off-screen until Present puts it in the
  /// window with the screens' layer over it (one pass for both).
  void SetDeferredPresent(bool deferred);
  /// Puts the last Render's scene in the window with `layer` over it: a texture of the window's
  /// size, rows bottom to top, colours premultiplied by their cover (0: none). Does nothing
  /// when that scene is already shown.
  void Present(unsigned layer);
  /// The renderer's frame in which the camera texture with this GL name was last drawn (-1:
  /// not a camera texture, or never drawn).
  long long CameraTextureFrame(unsigned texture) const;
  /// Forgets the governor's measurements and returns to the level as set.
  void ResetGovernor();
  /// Feeds the governor one frame's duration as if a frame had taken it (tests and benchmarks
  /// drive it without waiting on the clock); Render feeds it the measured time otherwise.
  void FeedGovernor(double seconds);
  const RenderStats& Stats() const;
  /// The game's mapping from its state to the clips models play (none: models stand at rest).
  void SetModelPoses(const ModelPoseSource* source);
  /// The game's extra map icons (the pickups), drawn into every map camera's texture.
  void SetMapIcons(const MapIconSource* source);
  /// The models of the last frame (for tests).
  ModelPass& Models();
  /// The GL texture a camera with this targetTexture name draws into (0 until it has drawn).
  /// Asking counts as showing it: once pictures ask, textures none has shown of late are not redrawn.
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
