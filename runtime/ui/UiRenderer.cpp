/*
 * Turns one frame of 2D drawing into ImGui draw lists and replays them with a single shader
 * program. Between Begin and End, the rectangle, sprite and text calls append to ImGui's
 * background list, while widgets build lists of their own. End then sends the background list into
 * an off-screen layer when a scene is given, redrawing it only on a change, and submits the other
 * lists straight to the window. The kept copies of the last layer's lists, the upload counter and
 * the texture cache must stay in step, because together they decide whether the layer is still
 * current.
 */
#include "runtime/ui/UiRenderer.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <filesystem>

#include "platform/ui/UiLayout.h"
#include "runtime/render/GlProgram.h"
#include "runtime/render/SceneRenderer.h"

namespace {
ImU32 ToU32(Color c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }
// The atlas is rasterised once at this size; texts scale from it.
constexpr float kAtlasPixels = 48;

// uView holds the display's origin and one over its size. On a 1280 x 720 display, position (640,
// 180) scales to (0.5, 0.25) and ends at (0, 0.5) in clip space, with y flipped because ImGui
// counts downwards.
const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec4 uView;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  // Window pixels from the top left to clip space.
  gl_Position = vec4((aPosition - uView.xy) * uView.zw * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
}
)";

// Text, plain shapes and pictures share this one shader: glyphs are white texels with alpha in the
// atlas, and ImGui points solid shapes at a white texel there, so the vertex colour alone tints
// them.
const char* kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTexture, vUv); }
)";
}  // namespace

// A failed step undoes the ones before it, and ready_ is set only at the end, so after a failure
// Shutdown does nothing and ProcessEvent reports false.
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
  // The builder has to be chosen before InitGl asks for the atlas pixels, since that request is
  // what rasterises the glyphs; adding the font only registers it.
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  font_ = io.Fonts->AddFontFromFileTTF(fontFile.c_str(), kAtlasPixels);
  if (!font_) {
    ImGui::DestroyContext();
    message = "The UI font " + fontFile + " could not be read";
    return false;
  }
  ImGui::StyleColorsDark();
  ImGui::GetStyle().ScaleAllSizes(1.5f);
  // Widgets appear at 20 pixels, 48 x (20 / 48). DrawText and TextWidth pass their own pixel size
  // to the font, so this scale does not touch them.
  io.FontGlobalScale = 20.0f / kAtlasPixels;
  ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext());
  // The only failure InitGl reports comes from building the program, before it creates other GL
  // objects, so just the SDL backend and the context are left to undo. The backend goes first
  // because its data hangs on the context.
  if (!InitGl(message)) {
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    return false;
  }
  ready_ = true;
  return true;
}

bool UiRenderer::InitGl(std::string& message) {
  program_ = std::make_unique<GlProgram>();
  if (!program_->Build("ui", kUiVertex, kUiFragment, message)) {
    program_.reset();
    return false;
  }
  ImGuiIO& io = ImGui::GetIO();
  io.BackendRendererName = "citygame";
  // Each command names its first vertex, so a list may pass 65,536 vertices with 16-bit indices.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // Builds the atlas on this first request. The pixels belong to ImGui's atlas and are not freed
  // here.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  glGenTextures(1, &fontTexture_);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // ImGui stores this id in the commands that draw text and shapes, and Submit casts it back to a
  // GL texture name.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(fontTexture_)));
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vertexBuffer_);
  glGenBuffers(1, &indexBuffer_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  // The index buffer binding is part of the vertex array's state, so binding vao_ later brings it
  // back. The vertex buffer binding is not, which is why Submit binds that one again.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  const auto stride = static_cast<GLsizei>(sizeof(ImDrawVert));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  // Colours arrive as four bytes and are normalised, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
  return true;
}

// A second call returns at once, which lets the owner shut down explicitly before the destructor
// does it again. The GL deletions need the context still current.
void UiRenderer::Shutdown() {
  if (!ready_) return;
  for (auto& [t, u] : textures_) glDeleteTextures(1, &u.id);
  textures_.clear();
  glDeleteTextures(1, &fontTexture_);
  glDeleteBuffers(1, &vertexBuffer_);
  glDeleteBuffers(1, &indexBuffer_);
  glDeleteVertexArrays(1, &vao_);
  if (layerFbo_) glDeleteFramebuffers(1, &layerFbo_);
  if (layerTexture_) glDeleteTextures(1, &layerTexture_);
  // Zeroed names make EnsureLayer create a new framebuffer and texture if the renderer is started
  // again.
  fontTexture_ = vertexBuffer_ = indexBuffer_ = vao_ = layerFbo_ = layerTexture_ = 0;
  layerWidth_ = layerHeight_ = 0;
  program_.reset();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  ready_ = false;
}

bool UiRenderer::ProcessEvent(const SDL_Event& e) {
  if (!ready_) return false;
  ImGui_ImplSDL2_ProcessEvent(&e);
  // The capture flags were worked out in the last ImGui::NewFrame, so the answer reflects the
  // widgets as they stood then. ImGui has received the event either way.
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
  // Only the count goes back to zero; the records stay in texts_ to be overwritten, and Texts()
  // shows just the first textsDrawn_ of them.
  textsDrawn_ = 0;
  pictures_.clear();
  owner_ = nullptr;
  ImGui_ImplSDL2_NewFrame();
  // The drawable's measured size, not SDL's record (wrong after a full-screen request nobody
  // carried out).
  ImGuiIO& io = ImGui::GetIO();
  // Set after the SDL backend has written its own size and before ImGui::NewFrame reads it. A
  // drawable 2560 wide at scale 2 gives 1280 here, and Submit multiplies it back to 2560.
  io.DisplaySize = ImVec2(static_cast<float>(width) / io.DisplayFramebufferScale.x,
                          static_cast<float>(height) / io.DisplayFramebufferScale.y);
  ImGui::NewFrame();
}

void UiRenderer::End(SceneRenderer* scene) {
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  // Counts the commands in every list, including those of a layer that is reused without being
  // redrawn.
  drawCalls_ = 0;
  for (int i = 0; i < data->CmdListsCount; ++i) drawCalls_ += data->CmdLists[i]->CmdBuffer.Size;
  // The screens' own drawing (the background list) is kept in a layer that the scene's scaling
  // pass lays over the scene; it is drawn again only when its lists or pictures change. Widget
  // windows (settings, the F3 overlay) change often and are drawn over that, every frame.
  const ImDrawList* screens = data->CmdListsCount > 0 && data->CmdLists[0] == ImGui::GetBackgroundDrawList()
                                  ? data->CmdLists[0] : nullptr;
  // The first list still to be drawn into the window: 1 once the layer has taken list 0, otherwise
  // 0.
  int first = 0;
  // With no scene there is no pass to lay the layer over, and ImGui leaves out an empty background
  // list, so list 0 may be a widget window. In those cases, or when the layer cannot be made,
  // every list goes straight to the window below.
  if (scene != nullptr && screens != nullptr && EnsureLayer()) {
    // LayerChanged also stores the new lists as the layer's content, so a true result must be
    // followed by this redraw; otherwise the next frame would take the stale layer for current.
    if (LayerChanged(*screens, *scene)) {
      glBindFramebuffer(GL_FRAMEBUFFER, layerFbo_);
      glViewport(0, 0, width_, height_);
      // Cleared to fully transparent, so that the scene shows wherever the screens draw nothing.
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      Submit(*data, 0, 1);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    scene->Present(layerTexture_);
    first = 1;
  } else if (scene != nullptr) {
    scene->Present(0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  Submit(*data, first, data->CmdListsCount);
  // Hands the overlay to the driver now: a software one rasterises it while the game goes on.
  glFlush();
}

bool UiRenderer::EnsureLayer() {
  // The saved result is returned for an unchanged size, so a size at which the framebuffer was
  // incomplete is not tried again each frame.
  if (layerFbo_ != 0 && layerWidth_ == width_ && layerHeight_ == height_) return layerComplete_;
  if (layerFbo_ == 0) glGenFramebuffers(1, &layerFbo_);
  if (layerTexture_ == 0) glGenTextures(1, &layerTexture_);
  glBindTexture(GL_TEXTURE_2D, layerTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // GL's default minifying filter expects mipmaps, and this texture has only level 0; without a
  // plain filter it would count as incomplete when sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindFramebuffer(GL_FRAMEBUFFER, layerFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layerTexture_, 0);
  layerComplete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  layerWidth_ = width_, layerHeight_ = height_;
  keptVertices_.clear();  // a new layer is drawn whatever the lists
  keptCommands_.clear();
  return layerComplete_;
}

bool UiRenderer::LayerChanged(const ImDrawList& list, const SceneRenderer& scene) {
  // What the layer shows: the lists' vertices and commands, the pictures' uploads and the
  // frames in which the cameras' textures were drawn.
  long long stamp = uploads_;
  // Vertices and commands stay identical when a camera draws a new picture into the same texture,
  // so the frame number is mixed in. With 2 uploads and a camera texture drawn in frame 100 the
  // stamp is 2 x 31 + 100 = 162; drawn again in frame 101 it is 163, and the layer is redrawn. A
  // negative frame leaves the stamp as it was.
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    const long long drawn = scene.CameraTextureFrame(static_cast<unsigned>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
    if (drawn >= 0) stamp = stamp * 31 + drawn;
  }
  const auto sameCommand = [](const ImDrawCmd& a, const ImDrawCmd& b) {
    return a.ClipRect.x == b.ClipRect.x && a.ClipRect.y == b.ClipRect.y && a.ClipRect.z == b.ClipRect.z &&
           a.ClipRect.w == b.ClipRect.w && a.TextureId == b.TextureId && a.VtxOffset == b.VtxOffset &&
           a.IdxOffset == b.IdxOffset && a.ElemCount == b.ElemCount && a.UserCallback == b.UserCallback;
  };
  // The sizes are compared before the contents, so memcmp and std::equal never read past either
  // side. An empty keptCommands_, as EnsureLayer leaves it, forces a redraw.
  const bool same = !keptCommands_.empty() && stamp == keptStamp_ &&
                    keptVertices_.size() == static_cast<size_t>(list.VtxBuffer.Size) &&
                    keptIndices_.size() == static_cast<size_t>(list.IdxBuffer.Size) &&
                    keptCommands_.size() == static_cast<size_t>(list.CmdBuffer.Size) &&
                    std::memcmp(keptVertices_.data(), list.VtxBuffer.Data, keptVertices_.size() * sizeof(ImDrawVert)) == 0 &&
                    std::memcmp(keptIndices_.data(), list.IdxBuffer.Data, keptIndices_.size() * sizeof(ImDrawIdx)) == 0 &&
                    std::equal(keptCommands_.begin(), keptCommands_.end(), list.CmdBuffer.begin(), sameCommand);
  if (same) return false;
  // Assigning reuses the vectors' capacity, so screens that stay within an earlier size do not
  // allocate here.
  keptVertices_.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
  keptIndices_.assign(list.IdxBuffer.begin(), list.IdxBuffer.end());
  keptCommands_.assign(list.CmdBuffer.begin(), list.CmdBuffer.end());
  keptStamp_ = stamp;
  return true;
}

void UiRenderer::Submit(const ImDrawData& data, int firstList, int endList) {
  // A minimised window can have no size; returning early also avoids dividing by zero for uView.
  const int fbWidth = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
  const int fbHeight = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
  if (fbWidth <= 0 || fbHeight <= 0 || firstList >= endList) return;
  // Every list in one upload and one buffer pair: a software driver pays for each buffer
  // specified and each state change, so the frame's commands differ only where they must.
  vertices_.clear();
  indices_.clear();
  for (int i = firstList; i < endList; ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    // The indices are copied unchanged and still count from their own list's vertices; the draw
    // calls below add where each list begins.
    vertices_.insert(vertices_.end(), list.VtxBuffer.begin(), list.VtxBuffer.end());
    indices_.insert(indices_.end(), list.IdxBuffer.begin(), list.IdxBuffer.end());
  }
  // Bound before the uploads, because the index upload goes to whichever buffer the bound vertex
  // array holds.
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(ImDrawVert)), vertices_.data(), GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(ImDrawIdx)), indices_.data(), GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha is accumulated separately so that the layer records its coverage. White at alpha 0.5
  // over the cleared layer leaves colour 0.5 and alpha 0.5; a second one on top gives 0.75 for
  // both. The layer's colours are thus already multiplied by its alpha.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);
  glUseProgram(program_->Id());
  glUniform1i(program_->Uniform("uTexture"), 0);
  glUniform4f(program_->Uniform("uView"), data.DisplayPos.x, data.DisplayPos.y, 1.0f / data.DisplaySize.x, 1.0f / data.DisplaySize.y);
  glActiveTexture(GL_TEXTURE0);
  const ImVec2 offset = data.DisplayPos, scale = data.FramebufferScale;
  GLuint boundTexture = 0;
  // Cannot match a real rectangle, since widths and heights are not negative by the time they are
  // compared, so the first drawn command sets the scissor.
  int scissor[4] = {-1, -1, -1, -1};
  size_t firstIndex = 0;
  int firstVertex = 0;
  for (int i = firstList; i < endList; ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr) {
        // The reset value is a marker and not a function that can be called. It needs no action
        // here, as the loop keeps its own state throughout.
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(&list, &cmd);
        continue;
      }
      const float x0 = (cmd.ClipRect.x - offset.x) * scale.x, y0 = (cmd.ClipRect.y - offset.y) * scale.y;
      const float x1 = (cmd.ClipRect.z - offset.x) * scale.x, y1 = (cmd.ClipRect.w - offset.y) * scale.y;
      if (x1 <= x0 || y1 <= y0 || cmd.ElemCount == 0) continue;
      // GL counts the scissor from the bottom. In a framebuffer 720 high, a clip from y 100 to 300
      // becomes y 420 with height 200.
      const int clip[4] = {static_cast<int>(x0), static_cast<int>(static_cast<float>(fbHeight) - y1),
                           static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
      if (!std::equal(clip, clip + 4, scissor)) {
        std::copy(clip, clip + 4, scissor);
        glScissor(clip[0], clip[1], clip[2], clip[3]);
      }
      const auto texture = static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID()));
      if (texture != boundTexture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        boundTexture = texture;
      }
      // Suppose the lists before this one hold 600 indices and 400 vertices. A command with
      // IdxOffset 30 and VtxOffset 0 then starts at index 630, byte 1260 with 16-bit indices, and
      // 400 is added to each index after it is read. The sum is not limited to 16 bits, so the
      // joined buffer may be larger than the indices alone could reach.
      glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                               sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                               reinterpret_cast<const void*>((firstIndex + cmd.IdxOffset) * sizeof(ImDrawIdx)),
                               static_cast<GLint>(firstVertex + static_cast<int>(cmd.VtxOffset)));
    }
    // Advanced by the whole list, whatever commands were skipped, to match how the lists were
    // joined above.
    firstIndex += static_cast<size_t>(list.IdxBuffer.Size);
    firstVertex += list.VtxBuffer.Size;
  }
  // Back to the state the scene's passes start from.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);
  glUseProgram(0);
}

// The layout counts y up from the bottom; ImGui counts it down from the top.
static ImVec2 TopLeft(const Rect& r, int height) { return ImVec2(r.x, static_cast<float>(height) - (r.y + r.height)); }
// In a window 720 high, a rectangle at y 100 with height 50 spans 570 (TopLeft) to 620 (here) in
// ImGui's coordinates.
static ImVec2 BottomRight(const Rect& r, int height) { return ImVec2(r.x + r.width, static_cast<float>(height) - r.y); }

// Goes to the background list, like the other drawing calls, so it must come between Begin and End
// and lies under the widget windows.
void UiRenderer::FillRect(const Rect& r, Color c, float rounding) {
  ImGui::GetBackgroundDrawList()->AddRectFilled(TopLeft(r, height_), BottomRight(r, height_), ToU32(c), rounding);
}

void UiRenderer::OutlineRect(const Rect& r, Color c, float thickness, float rounding) {
  ImGui::GetBackgroundDrawList()->AddRect(TopLeft(r, height_), BottomRight(r, height_), ToU32(c), rounding, 0,
                                          thickness);
}

// Cached by the Texture's address. A picture counts as unchanged while its pixel storage and size
// stay the same, and new pixels are loaded into the same GL name.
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
  // The GL name does not change on a new upload, so the draw commands look the same; this counter
  // is what tells LayerChanged to redraw.
  ++uploads_;
  u.pixels = t.Pixels().data();
  u.width = t.Width();
  u.height = t.Height();
  return u.id;
}

void UiRenderer::DrawSprite(const Rect& r, const Sprite& sprite, Color tint, bool preserveAspect) {
  const Texture* t = sprite.GetTexture();
  // A sprite without a texture becomes a plain rectangle in the tint and is not listed in
  // Pictures().
  if (!t) {
    FillRect(r, tint);
    return;
  }
  unsigned id = TextureFor(*t);
  // Sprite rectangles count from the bottom-left of the texture; texture rows run top down.
  Rect s = sprite.GetRect();
  // The region is cropped to the target's width over height; a target without height is left out
  // because that ratio would divide by zero. What is recorded below is the cropped part.
  if (preserveAspect && r.height > 0) s = CoverRegion(s, r.width / r.height);
  pictures_.push_back({r, s, &sprite});
  const float w = static_cast<float>(t->Width()), h = static_cast<float>(t->Height());
  // In a texture 200 high, a region at y 50 with height 100 gives v from 1 - 150 / 200 = 0.25 at
  // the top to 1 - 50 / 200 = 0.75 at the bottom.
  ImVec2 uv0(s.x / w, 1.0f - (s.y + s.height) / h), uv1((s.x + s.width) / w, 1.0f - s.y / h);
  ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)),
                                           TopLeft(r, height_), BottomRight(r, height_), uv0, uv1, ToU32(tint));
}

void UiRenderer::DrawGlTexture(const Rect& r, unsigned textureId) {
  if (r.width <= 0 || r.height <= 0) return;
  // Keep the square picture's proportions: crop the longer side of the texture.
  float u = 1, v = 1;
  // For a target of 200 x 100, u stays 1 and v becomes 0.5, so the coordinates run from (0, 0.75)
  // to (1, 0.25): the middle half of the rows, with v falling downwards because the rows start at
  // the bottom.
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
  // Nothing to lay out gives an empty box at the rectangle's centre.
  if (!font_ || text.empty() || pixelSize <= 0) return {r.x + r.width / 2, r.y + r.height / 2, 0, 0};
  const char* end = text.data() + text.size();
  const float wrapWidth = wrap ? r.width : 0.0f;
  // Lines one by one, so that each can be aligned on its own.
  const char* p = text.data();
  while (p < end) {
    // ImGui wants a scale relative to the atlas size here, so text of 24 pixels passes 24 / 48 =
    // 0.5.
    const char* lineEnd = wrap ? font_->CalcWordWrapPositionA(pixelSize / font_->FontSize, p, end, wrapWidth) : end;
    if (lineEnd == p) lineEnd = p + 1;  // a word wider than the rectangle still advances
    const char* newline = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(lineEnd - p)));
    if (newline) lineEnd = newline;
    // The pointers refer to the caller's text, so a line is usable only while that text lives. Its
    // position is filled in once the number of lines is known.
    lines.push_back({p, lineEnd, 0, 0});
    // Spaces and line breaks after a line are swallowed, so a wrapped line does not start with a
    // space and "a", two breaks, "b" gives two lines, not three.
    p = lineEnd;
    while (p < end && (*p == ' ' || *p == '\n')) ++p;
  }
  // Window pixels from the bottom left: the first line's top sits highest.
  const float lineHeight = pixelSize * 1.15f;
  // The gap after the last line is not counted. Three lines of 20 pixels step by 23 and take 69 -
  // 3 = 66; in a rectangle 100 high at y 0 the first top is 83, the last is 37, and the block ends
  // at 17, leaving 17 above and below.
  const float block = lineHeight * static_cast<float>(lines.size()) - (lineHeight - pixelSize);
  float top = r.y + (r.height + block) / 2;
  float left = FLT_MAX, right = -FLT_MAX;
  for (Line& line : lines) {
    const float width = font_->CalcTextSizeA(pixelSize, FLT_MAX, 0.0f, line.begin, line.end).x;
    line.x = r.x;
    // Text wider than the rectangle gives a negative offset and sticks out equally on both sides:
    // 140 in 100 starts 20 to the left.
    if (align == TextAlignment::Center) line.x += (r.width - width) / 2;
    if (align == TextAlignment::Right) line.x += r.width - width;
    line.top = top;
    left = std::min(left, line.x), right = std::max(right, line.x + width);
    top -= lineHeight;
  }
  return {left, r.y + (r.height - block) / 2, right - left, block};
}

// Uses the same lines_ scratch as DrawText and overwrites it, so despite being const it must not
// run at the same time as another layout on this renderer.
Rect UiRenderer::TextBox(const Rect& r, std::string_view text, float pixelSize, TextAlignment align, bool wrap) const {
  return LayOut(r, text, pixelSize, align, wrap, lines_);
}

void UiRenderer::DrawText(const Rect& r, std::string_view text, float pixelSize, Color c, TextAlignment align,
                          bool wrap) {
  if (text.empty() || pixelSize <= 0) return;
  const Rect box = LayOut(r, text, pixelSize, align, wrap, lines_);
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const ImVec2 tl = TopLeft(r, height_);
  // Leaves 2 pixels at the sides and one text size above and below, so glyph edges and slightly
  // tall text are not cut off. The final true intersects this with the clip already in force.
  dl->PushClipRect(ImVec2(tl.x - 2, tl.y - pixelSize), ImVec2(tl.x + r.width + 2, tl.y + r.height + pixelSize), true);
  for (const Line& line : lines_)
    dl->AddText(font_, pixelSize, ImVec2(line.x, static_cast<float>(height_) - line.top), ToU32(c), line.begin, line.end);
  dl->PopClipRect();
  // Growing the vector may move the records, so a span taken from Texts() earlier in the frame is
  // not to be kept across a DrawText.
  if (textsDrawn_ == texts_.size()) texts_.emplace_back();
  // The slot may hold a text from an earlier frame, so every field has to be written again.
  DrawnText& drawn = texts_[textsDrawn_++];
  drawn.rect = r, drawn.lines = box, drawn.pixelSize = pixelSize, drawn.owner = owner_;
  drawn.text.assign(text);
}
