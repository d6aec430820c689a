#include "runtime/render/SceneRenderer.h"

#include <epoxy/gl.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/physics/Camera.h"
#include "runtime/render/FrameGather.h"
#include "runtime/render/GlProgram.h"
#include "runtime/render/ModelPass.h"
#include "runtime/render/ShapeMeshes.h"

namespace {

const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in vec4 aColor;
layout(location = 7) in vec4 aParams;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out float vEmission;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vLight;
void main() {
  vec4 world = aModel * vec4(aPosition, 1.0);
  vec3 s2 = vec3(dot(aModel[0].xyz, aModel[0].xyz), dot(aModel[1].xyz, aModel[1].xyz), dot(aModel[2].xyz, aModel[2].xyz));
  vNormal = mat3(aModel) * (aNormal / max(s2, vec3(1e-8)));
  vWorld = world.xyz;
  vColor = aColor;
  vEmission = aParams.x;
  vLight = uLightViewProjection * world;
  gl_Position = uViewProjection * world;
}
)";

const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vLight;
in float vEmission;
uniform vec3 uEye;
uniform vec3 uSunDirection;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
out vec4 fragColor;
float Lit() {
  if (uShadows == 0) return 1.0;
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  // One lookup: the linear compare filter already blends four texels at the shadow's edge.
  return texture(uShadowMap, vec3(p.xy, p.z - 0.0015));
}
void main() {
  vec3 n = normalize(vNormal);
  vec3 toEye = uEye - vWorld;
  if (dot(n, toEye) < 0.0) n = -n;  // both sides of thin shapes face the viewer
  float diffuse = max(dot(n, -uSunDirection), 0.0) * Lit();
  float sky = 0.5 + 0.5 * n.y;
  vec3 colour = mix(vColor.rgb * (0.32 + 0.18 * sky + 0.62 * diffuse), vColor.rgb, vEmission);
  float fog = smoothstep(uFogStart, uFogEnd, length(toEye)) * (1.0 - 0.6 * vEmission);
  fragColor = vec4(mix(colour, uFogColor, fog), vColor.a);
}
)";

const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 2) in mat4 aModel;
uniform mat4 uViewProjection;
void main() { gl_Position = uViewProjection * aModel * vec4(aPosition, 1.0); }
)";

const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

const char* kBillboardVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vUv = aUv;
  vColor = aColor;
  vWorld = aPosition;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

const char* kBillboardFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
out vec4 fragColor;
void main() {
  float r = length(vUv - vec2(0.5)) * 2.0;
  float a = vColor.a * (1.0 - smoothstep(0.6, 1.0, r));
  if (a <= 0.01) discard;
  float fog = smoothstep(uFogStart, uFogEnd, length(uEye - vWorld));
  fragColor = vec4(mix(vColor.rgb, uFogColor, fog), a);
}
)";

constexpr int kShapes = 5;
constexpr int kCameraTextureSize = 512;

struct GpuShape {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
};

/// An off-screen colour and depth target, optionally multisampled, optionally a texture.
struct Target {
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0, samples = 0;
  bool texture = false;

  void Release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (texture && color) glDeleteTextures(1, &color);
    if (!texture && color) glDeleteRenderbuffers(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = color = depth = 0;
    width = height = 0;
  }

  /// (Re)creates the target when its size or sample count changed.
  void Ensure(int w, int h, int s, bool asTexture) {
    if (fbo && w == width && h == height && s == samples && asTexture == texture) return;
    Release();
    width = w;
    height = h;
    samples = s;
    texture = asTexture;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (asTexture) {
      glGenTextures(1, &color);
      glBindTexture(GL_TEXTURE_2D, color);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    } else {
      glGenRenderbuffers(1, &color);
      glBindRenderbuffer(GL_RENDERBUFFER, color);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    }
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, asTexture ? 0 : s, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  }
};

struct CameraTarget {
  std::string name;
  Target target;
  bool drawn = false;
};

}  // namespace

struct SceneRenderer::Impl {
  RenderSettings settings;
  RenderStats stats;
  GlProgram lit, depth, billboard;
  GpuShape shapes[kShapes];
  GLuint instanceBuffer = 0;
  GLuint billboardVao = 0, billboardBuffer = 0;
  GLuint shadowFbo = 0, shadowMap = 0;
  int shadowSize = 0;
  Target scene, resolve;
  std::vector<CameraTarget> cameraTargets;
  std::vector<InstanceData> staging;
  FrameGather gather;
  ModelPass models;
  Vec3 sun = Vec3{-0.45f, -1.0f, -0.3f}.Normalized();

  void BindInstances(const GpuShape& shape, size_t first) {
    glBindVertexArray(shape.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(InstanceData));
    const size_t base = first * sizeof(InstanceData);
    for (int i = 0; i < 4; ++i) {
      glEnableVertexAttribArray(static_cast<GLuint>(2 + i));
      glVertexAttribPointer(static_cast<GLuint>(2 + i), 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(base + sizeof(float) * 4 * static_cast<size_t>(i)));
      glVertexAttribDivisor(static_cast<GLuint>(2 + i), 1);
    }
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + offsetof(InstanceData, color)));
    glVertexAttribDivisor(6, 1);
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + offsetof(InstanceData, params)));
    glVertexAttribDivisor(7, 1);
  }

  /// Uploads the batches' instances into one stream buffer; returns each batch's first index.
  void Upload(const std::vector<DrawBatch*>& batches) {
    staging.clear();
    for (const DrawBatch* b : batches) staging.insert(staging.end(), b->instances.begin(), b->instances.end());
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staging.size() * sizeof(InstanceData)), staging.data(), GL_STREAM_DRAW);
  }

  void DrawBatches(const std::vector<DrawBatch*>& batches, bool blendTransparent) {
    Upload(batches);
    size_t first = 0;
    bool blending = false;
    for (const DrawBatch* b : batches) {
      if (blendTransparent && b->transparent && !blending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        blending = true;
      }
      const GpuShape& shape = shapes[static_cast<int>(b->shape)];
      BindInstances(shape, first);
      glDrawElementsInstanced(GL_TRIANGLES, shape.indexCount, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(b->instances.size()));
      ++stats.drawCalls;
      first += b->instances.size();
    }
    if (blending) {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
  }

  void SetFog(const GlProgram& p, const CameraView& v, bool fog) {
    glUniform3f(p.Uniform("uEye"), v.eye.x, v.eye.y, v.eye.z);
    glUniform3f(p.Uniform("uFogColor"), kSkyColor[0], kSkyColor[1], kSkyColor[2]);
    // The fog thickens to the sky's colour at the far clip, so the clip reads as haze.
    glUniform1f(p.Uniform("uFogStart"), fog ? v.farClip * 0.35f : 1e9f);
    glUniform1f(p.Uniform("uFogEnd"), fog ? v.farClip * 0.98f : 2e9f);
  }

  void DrawBillboards(const CameraView& v, bool fog) {
    const auto& verts = gather.Billboards();
    if (verts.empty()) return;
    glUseProgram(billboard.Id());
    glUniformMatrix4fv(billboard.Uniform("uViewProjection"), 1, GL_FALSE, v.viewProjection.m);
    SetFog(billboard, v, fog);
    glBindVertexArray(billboardVao);
    glBindBuffer(GL_ARRAY_BUFFER, billboardBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(BillboardVertex)), verts.data(), GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
    ++stats.drawCalls;
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }

  /// The sun's view over a square of the shadow distance around the eye.
  Mat4 LightViewProjection(Vec3 centre, float extent) const {
    const Quat look = Quat::LookRotation(sun, std::abs(sun.y) > 0.99f ? Vec3::Forward() : Vec3::Up());
    const Mat4 view = Mat4::View(centre - sun * 400.0f, look);
    return Mat4::Orthographic(extent, 1, 1, 800) * view;
  }

  void ShadowPass(const Mat4& lightVp) {
    const int size = settings.shadowDistance > 60 ? 2048 : 1024;
    if (shadowSize != size) {
      if (shadowMap) glDeleteTextures(1, &shadowMap);
      if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
      glGenTextures(1, &shadowMap);
      glBindTexture(GL_TEXTURE_2D, shadowMap);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
      glDrawBuffer(GL_NONE);
      glReadBuffer(GL_NONE);
      shadowSize = size;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, size, size);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depth.Id());
    glUniformMatrix4fv(depth.Uniform("uViewProjection"), 1, GL_FALSE, lightVp.m);
    DrawBatches(gather.ShadowBatches(), false);
    glDisable(GL_POLYGON_OFFSET_FILL);
    stats.shadowPass = true;
  }

  void LitPass(const CameraView& v, bool shadows, const Mat4& lightVp, bool fog) {
    glUseProgram(lit.Id());
    glUniformMatrix4fv(lit.Uniform("uViewProjection"), 1, GL_FALSE, v.viewProjection.m);
    glUniformMatrix4fv(lit.Uniform("uLightViewProjection"), 1, GL_FALSE, lightVp.m);
    glUniform3f(lit.Uniform("uSunDirection"), sun.x, sun.y, sun.z);
    glUniform1i(lit.Uniform("uShadows"), shadows ? 1 : 0);
    glUniform1i(lit.Uniform("uShadowMap"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadowMap : 0);
    SetFog(lit, v, fog);
    DrawBatches(gather.Batches(), true);
  }

  void DrawCameraTextures(World& world) {
    for (CameraTarget& t : cameraTargets) t.drawn = false;
    world.ForEach<Camera>([&](Camera& c) {
      if (c.targetTexture.empty() || !c.IsActiveAndEnabled()) return;
      CameraTarget* target = nullptr;
      for (CameraTarget& t : cameraTargets)
        if (t.name == c.targetTexture) target = &t;
      if (target == nullptr) {
        cameraTargets.push_back({c.targetTexture, {}, false});
        target = &cameraTargets.back();
      }
      if (target->drawn) return;  // the first enabled camera of a texture draws it
      target->target.Ensure(kCameraTextureSize, kCameraTextureSize, 0, true);
      const CameraView v = CameraView::Of(c, 1.0f);
      GatherSettings gs;
      gs.smallPropDistance = 1e6f;
      gs.billboards = false;
      const auto g0 = std::chrono::steady_clock::now();
      gather.Gather(world, v, gs);
      stats.gatherMicros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - g0).count();
      glBindFramebuffer(GL_FRAMEBUFFER, target->target.fbo);
      glViewport(0, 0, kCameraTextureSize, kCameraTextureSize);
      glClearColor(0.15f, 0.16f, 0.18f, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      LitPass(v, false, Mat4{}, false);
      target->drawn = true;
      ++stats.cameraTextures;
    });
  }
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}

SceneRenderer::~SceneRenderer() {
  Impl& r = *impl_;
  for (GpuShape& s : r.shapes) {
    glDeleteVertexArrays(1, &s.vao);
    glDeleteBuffers(1, &s.vbo);
    glDeleteBuffers(1, &s.ibo);
  }
  glDeleteBuffers(1, &r.instanceBuffer);
  glDeleteVertexArrays(1, &r.billboardVao);
  glDeleteBuffers(1, &r.billboardBuffer);
  if (r.shadowMap) glDeleteTextures(1, &r.shadowMap);
  if (r.shadowFbo) glDeleteFramebuffers(1, &r.shadowFbo);
  r.scene.Release();
  r.resolve.Release();
  for (CameraTarget& t : r.cameraTargets) t.target.Release();
}

bool SceneRenderer::Init(std::string& error) {
  Impl& r = *impl_;
  if (!r.lit.Build("lit", kLitVertex, kLitFragment, error)) return false;
  if (!r.depth.Build("shadow depth", kDepthVertex, kDepthFragment, error)) return false;
  if (!r.billboard.Build("billboard", kBillboardVertex, kBillboardFragment, error)) return false;
  if (!r.models.Init(error)) return false;
  glGenBuffers(1, &r.instanceBuffer);
  for (int i = 0; i < kShapes; ++i) {
    const ShapeMesh mesh = BuildShapeMesh(static_cast<MeshShape>(i));
    GpuShape& s = r.shapes[i];
    glGenVertexArrays(1, &s.vao);
    glBindVertexArray(s.vao);
    glGenBuffers(1, &s.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(ShapeVertex)), mesh.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex), reinterpret_cast<const void*>(offsetof(ShapeVertex, normal)));
    glGenBuffers(1, &s.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint16_t)), mesh.indices.data(), GL_STATIC_DRAW);
    s.indexCount = static_cast<GLsizei>(mesh.indices.size());
  }
  glGenVertexArrays(1, &r.billboardVao);
  glBindVertexArray(r.billboardVao);
  glGenBuffers(1, &r.billboardBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, r.billboardBuffer);
  const auto stride = static_cast<GLsizei>(sizeof(BillboardVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(BillboardVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(BillboardVertex, color)));
  glBindVertexArray(0);
  r.staging.reserve(8192);
  return true;
}

void SceneRenderer::SetSettings(const RenderSettings& s) { impl_->settings = s; }
const RenderSettings& SceneRenderer::Settings() const { return impl_->settings; }
const RenderStats& SceneRenderer::Stats() const { return impl_->stats; }
void SceneRenderer::SetModelPoses(const ModelPoseSource* source) { impl_->models.SetPoseSource(source); }
ModelPass& SceneRenderer::Models() { return impl_->models; }

void SceneRenderer::Render(World& world, int width, int height) {
  Impl& r = *impl_;
  const auto t0 = std::chrono::steady_clock::now();
  r.stats = {};
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  r.DrawCameraTextures(world);

  // The scene is drawn off-screen at the level's scale and sample count, then scaled to the window.
  const float scale = std::clamp(r.settings.resolutionScale, 0.1f, 1.0f);
  const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  const int samples = std::min(std::max(r.settings.samples, 0), static_cast<int>(maxSamples));
  r.scene.Ensure(w, h, samples, false);
  if (samples > 0) r.resolve.Ensure(w, h, 0, false);
  r.stats.targetWidth = w;
  r.stats.targetHeight = h;
  r.stats.samples = samples;

  Camera* camera = Camera::Main();
  if (camera == nullptr) {
    // No camera tagged as the main one: the first enabled camera that draws to the screen.
    world.ForEach<Camera>([&](Camera& c) {
        if (camera == nullptr && c.targetTexture.empty() && c.IsActiveAndEnabled()) camera = &c;
      });
  }
  if (camera != nullptr) {
    // The camera's rays follow the window's shape, so a ray through a pixel meets what it shows.
    camera->aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    const CameraView v = CameraView::Of(*camera, camera->aspect);
    GatherSettings gs;
    gs.smallPropDistance = r.settings.smallPropDistance;
    gs.shadowDistance = r.settings.shadows ? r.settings.shadowDistance : 0;
    const auto g0 = std::chrono::steady_clock::now();
    r.gather.Gather(world, v, gs);
    r.models.Cache().SetAssetsFolder(world.AssetsFolder());
    r.models.SetTextureQuality(r.settings.textureQuality);
    r.models.Gather(world, v, ModelGatherSettings{r.settings.lodBias, gs.shadowDistance}, &r.gather);
    r.stats.gatherMicros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - g0).count();
    r.stats.instances = r.gather.Instances() + r.models.Stats().drawn;
    r.stats.culled = r.gather.Culled() + r.models.Stats().culled;
    Mat4 lightVp;
    if (r.settings.shadows) {
      lightVp = r.LightViewProjection(v.eye, r.settings.shadowDistance);
      r.ShadowPass(lightVp);
      r.models.DrawShadow(lightVp);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, r.scene.fbo);
    glViewport(0, 0, w, h);
    glClearColor(kSkyColor[0], kSkyColor[1], kSkyColor[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    r.LitPass(v, r.settings.shadows, lightVp, true);
    r.models.DrawLit(v, ModelLighting{r.sun, lightVp, r.settings.shadows ? r.shadowMap : 0, v.farClip * 0.35f, v.farClip * 0.98f, kSkyColor});
    r.stats.drawCalls += r.models.Stats().drawCalls;
    r.DrawBillboards(v, true);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, r.scene.fbo);
    glViewport(0, 0, w, h);
    glClearColor(kSkyColor[0], kSkyColor[1], kSkyColor[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  GLuint source = r.scene.fbo;
  if (samples > 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.scene.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.resolve.fbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = r.resolve.fbo;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, w, h, 0, 0, width, height, GL_COLOR_BUFFER_BIT, w == width && h == height ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glBindVertexArray(0);
  glUseProgram(0);
  r.stats.cpuMicros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

unsigned SceneRenderer::CameraTexture(std::string_view name) const {
  for (const CameraTarget& t : impl_->cameraTargets)
    if (t.name == name) return t.target.color;
  return 0;
}

bool SceneRenderer::ReadCameraTexture(std::string_view name, int& width, int& height, std::vector<uint8_t>& rgba) const {
  for (const CameraTarget& t : impl_->cameraTargets) {
    if (t.name != name || t.target.fbo == 0) continue;
    width = t.target.width;
    height = t.target.height;
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.target.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return true;
  }
  return false;
}

void SceneRenderer::ReadScreen(int width, int height, std::vector<uint8_t>& rgba) {
  rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

bool SceneRenderer::WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // GL rows run bottom to top; PNG rows top to bottom.
  for (int y = height - 1; y >= 0; --y)
    png_write_row(png, rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}
