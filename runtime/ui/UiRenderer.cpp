#include "runtime/ui/UiRenderer.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <filesystem>

#include "platform/ui/UiLayout.h"

namespace {
ImU32 ToU32(Color c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }
// The atlas is rasterised once at this size; texts scale from it.
constexpr float kAtlasPixels = 48;
}  // namespace

bool UiRenderer::Init(SDL_Window* window, const std::string& fontFile, std::string& message) {
  if (!std::filesystem::exists(fontFile)) {
    message = "The UI font " + fontFile + " is missing (install fonts-dejavu-core)";
    return false;
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  font_ = io.Fonts->AddFontFromFileTTF(fontFile.c_str(), kAtlasPixels);
  if (!font_) {
    ImGui::DestroyContext();
    message = "The UI font " + fontFile + " could not be read";
    return false;
  }
  ImGui::StyleColorsDark();
  ImGui::GetStyle().ScaleAllSizes(1.5f);
  io.FontGlobalScale = 20.0f / kAtlasPixels;
  ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext());
  ImGui_ImplOpenGL3_Init("#version 330 core");
  ready_ = true;
  return true;
}

void UiRenderer::Shutdown() {
  if (!ready_) return;
  for (auto& [t, u] : textures_) glDeleteTextures(1, &u.id);
  textures_.clear();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  ready_ = false;
}

bool UiRenderer::ProcessEvent(const SDL_Event& e) {
  if (!ready_) return false;
  ImGui_ImplSDL2_ProcessEvent(&e);
  const ImGuiIO& io = ImGui::GetIO();
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_MOUSEMOTION: return io.WantCaptureMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT: return io.WantCaptureKeyboard;
    default: return false;
  }
}

void UiRenderer::Begin(int width, int height) {
  width_ = width;
  height_ = height;
  textsDrawn_ = 0;
  pictures_.clear();
  owner_ = nullptr;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // The drawable's measured size, not SDL's record (wrong after a full-screen request nobody
  // carried out).
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width) / io.DisplayFramebufferScale.x,
                          static_cast<float>(height) / io.DisplayFramebufferScale.y);
  ImGui::NewFrame();
}

void UiRenderer::End() {
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  drawCalls_ = 0;
  for (int i = 0; i < data->CmdListsCount; ++i) drawCalls_ += data->CmdLists[i]->CmdBuffer.Size;
  glViewport(0, 0, width_, height_);
  ImGui_ImplOpenGL3_RenderDrawData(data);
}

// The layout counts y up from the bottom; ImGui counts it down from the top.
static ImVec2 TopLeft(const Rect& r, int height) { return ImVec2(r.x, static_cast<float>(height) - (r.y + r.height)); }
static ImVec2 BottomRight(const Rect& r, int height) { return ImVec2(r.x + r.width, static_cast<float>(height) - r.y); }

void UiRenderer::FillRect(const Rect& r, Color c, float rounding) {
  ImGui::GetBackgroundDrawList()->AddRectFilled(TopLeft(r, height_), BottomRight(r, height_), ToU32(c), rounding);
}

void UiRenderer::OutlineRect(const Rect& r, Color c, float thickness, float rounding) {
  ImGui::GetBackgroundDrawList()->AddRect(TopLeft(r, height_), BottomRight(r, height_), ToU32(c), rounding, 0,
                                          thickness);
}

unsigned UiRenderer::TextureFor(const Texture& t) {
  Uploaded& u = textures_[&t];
  // A texture that received a downloaded picture has new pixels: upload again.
  if (u.id && u.pixels == t.Pixels().data() && u.width == t.Width() && u.height == t.Height()) return u.id;
  if (!u.id) glGenTextures(1, &u.id);
  glBindTexture(GL_TEXTURE_2D, u.id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.Width(), t.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.Pixels().data());
  u.pixels = t.Pixels().data();
  u.width = t.Width();
  u.height = t.Height();
  return u.id;
}

void UiRenderer::DrawSprite(const Rect& r, const Sprite& sprite, Color tint, bool preserveAspect) {
  const Texture* t = sprite.GetTexture();
  if (!t) {
    FillRect(r, tint);
    return;
  }
  unsigned id = TextureFor(*t);
  // Sprite rectangles count from the bottom-left of the texture; texture rows run top down.
  Rect s = sprite.GetRect();
  if (preserveAspect && r.height > 0) s = CoverRegion(s, r.width / r.height);
  pictures_.push_back({r, s, &sprite});
  const float w = static_cast<float>(t->Width()), h = static_cast<float>(t->Height());
  ImVec2 uv0(s.x / w, 1.0f - (s.y + s.height) / h), uv1((s.x + s.width) / w, 1.0f - s.y / h);
  ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)),
                                           TopLeft(r, height_), BottomRight(r, height_), uv0, uv1, ToU32(tint));
}

void UiRenderer::DrawGlTexture(const Rect& r, unsigned textureId) {
  if (r.width <= 0 || r.height <= 0) return;
  // Keep the square picture's proportions: crop the longer side of the texture.
  float u = 1, v = 1;
  if (r.width > r.height) v = r.height / r.width; else u = r.width / r.height;
  ImVec2 uv0((1 - u) / 2, 0.5f + v / 2), uv1(0.5f + u / 2, (1 - v) / 2);
  ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(textureId)),
                                           TopLeft(r, height_), BottomRight(r, height_), uv0, uv1);
}

float UiRenderer::TextWidth(std::string_view text, float pixelSize) const {
  if (!font_ || text.empty()) return 0;
  return font_->CalcTextSizeA(pixelSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

Rect UiRenderer::LayOut(const Rect& r, std::string_view text, float pixelSize, TextAlignment align, bool wrap,
                        std::vector<Line>& lines) const {
  lines.clear();
  if (!font_ || text.empty() || pixelSize <= 0) return {r.x + r.width / 2, r.y + r.height / 2, 0, 0};
  const char* end = text.data() + text.size();
  const float wrapWidth = wrap ? r.width : 0.0f;
  // Lines one by one, so that each can be aligned on its own.
  const char* p = text.data();
  while (p < end) {
    const char* lineEnd = wrap ? font_->CalcWordWrapPositionA(pixelSize / font_->FontSize, p, end, wrapWidth) : end;
    if (lineEnd == p) lineEnd = p + 1;  // a word wider than the rectangle still advances
    const char* newline = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(lineEnd - p)));
    if (newline) lineEnd = newline;
    lines.push_back({p, lineEnd, 0, 0});
    p = lineEnd;
    while (p < end && (*p == ' ' || *p == '\n')) ++p;
  }
  // Window pixels from the bottom left: the first line's top sits highest.
  const float lineHeight = pixelSize * 1.15f;
  const float block = lineHeight * static_cast<float>(lines.size()) - (lineHeight - pixelSize);
  float top = r.y + (r.height + block) / 2;
  float left = FLT_MAX, right = -FLT_MAX;
  for (Line& line : lines) {
    const float width = font_->CalcTextSizeA(pixelSize, FLT_MAX, 0.0f, line.begin, line.end).x;
    line.x = r.x;
    if (align == TextAlignment::Center) line.x += (r.width - width) / 2;
    if (align == TextAlignment::Right) line.x += r.width - width;
    line.top = top;
    left = std::min(left, line.x), right = std::max(right, line.x + width);
    top -= lineHeight;
  }
  return {left, r.y + (r.height - block) / 2, right - left, block};
}

Rect UiRenderer::TextBox(const Rect& r, std::string_view text, float pixelSize, TextAlignment align, bool wrap) const {
  return LayOut(r, text, pixelSize, align, wrap, lines_);
}

void UiRenderer::DrawText(const Rect& r, std::string_view text, float pixelSize, Color c, TextAlignment align,
                          bool wrap) {
  if (text.empty() || pixelSize <= 0) return;
  const Rect box = LayOut(r, text, pixelSize, align, wrap, lines_);
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const ImVec2 tl = TopLeft(r, height_);
  dl->PushClipRect(ImVec2(tl.x - 2, tl.y - pixelSize), ImVec2(tl.x + r.width + 2, tl.y + r.height + pixelSize), true);
  for (const Line& line : lines_)
    dl->AddText(font_, pixelSize, ImVec2(line.x, static_cast<float>(height_) - line.top), ToU32(c), line.begin, line.end);
  dl->PopClipRect();
  if (textsDrawn_ == texts_.size()) texts_.emplace_back();
  DrawnText& drawn = texts_[textsDrawn_++];
  drawn.rect = r, drawn.lines = box, drawn.pixelSize = pixelSize, drawn.owner = owner_;
  drawn.text.assign(text);
}
