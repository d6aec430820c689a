#include "runtime/render/SceneRenderer.h"

#include <epoxy/gl.h>

struct SceneRenderer::Impl {
  RenderSettings settings;
  RenderStats stats;
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}
SceneRenderer::~SceneRenderer() = default;

bool SceneRenderer::Init(std::string&) { return true; }
void SceneRenderer::SetSettings(const RenderSettings& s) { impl_->settings = s; }
const RenderSettings& SceneRenderer::Settings() const { return impl_->settings; }
const RenderStats& SceneRenderer::Stats() const { return impl_->stats; }

void SceneRenderer::Render(World&, int width, int height) {
  glViewport(0, 0, width, height);
  glClearColor(0.62f, 0.74f, 0.86f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  impl_->stats = {};
  impl_->stats.targetWidth = width;
  impl_->stats.targetHeight = height;
}
