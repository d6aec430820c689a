#pragma once
// Draws the screens over the 3D scene with Dear ImGui's widgets and draw lists, submitted by our
// own GL code in one buffer upload with as few state changes as the commands allow, and a
// DejaVu Sans font rasterised by FreeType. Rectangles are window pixels from the bottom-left corner (the
// layout's convention); the renderer flips them for the GPU. Needs the window's GL context
// current from Init to Shutdown.

#include <SDL2/SDL.h>
#include <imgui.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/UiText.h"
#include "runtime/render/GlProgram.h"

class SceneRenderer;


class UiRenderer {
 public:
  /// Creates the ImGui context, the GL objects and the font atlas; false with a message when
  /// the font file cannot be read.
  bool Init(SDL_Window* window, const std::string& fontFile, std::string& message);
  /// Frees the GL objects and the context (also called by the destructor).
  void Shutdown();
  ~UiRenderer() { Shutdown(); }

  /// Passes an event to ImGui's widgets (the settings screen, the developer overlay); true
  /// when a widget wants the pointer or keyboard for it.
  bool ProcessEvent(const SDL_Event& e);
  /// Starts a frame of the given drawable size.
  void Begin(int width, int height);
  /// Ends the frame and draws it; with the scene (rendered with a deferred present), the
  /// screens go over it in the pass that puts it in the window.
  void End(SceneRenderer* scene = nullptr);

  void FillRect(const Rect& r, Color c, float rounding = 0);
  void OutlineRect(const Rect& r, Color c, float thickness, float rounding = 0);
  /// The sprite's rectangle of its texture stretched over `r`, tinted (or, keeping its
  /// proportions, its middle part that fills `r`).
  void DrawSprite(const Rect& r, const Sprite& sprite, Color tint, bool preserveAspect = false);
  /// A GL texture whose rows run bottom to top (a camera's target), its middle part of the
  /// rectangle's shape stretched over `r`.
  void DrawGlTexture(const Rect& r, unsigned textureId);
  /// Text of `pixelSize` laid out inside `r`: aligned, wrapped at its width when `wrap`,
  /// centred vertically.
  void DrawText(const Rect& r, std::string_view text, float pixelSize, Color c, TextAlignment align, bool wrap);

  /// The width of one line of text at `pixelSize`.
  float TextWidth(std::string_view text, float pixelSize) const;
  /// The box the lines of DrawText's text would take (window pixels from the bottom left).
  Rect TextBox(const Rect& r, std::string_view text, float pixelSize, TextAlignment align, bool wrap) const;

  /// A text drawn this frame: the rectangle it was given, its size and the box its lines
  /// take (window pixels from the bottom left; beyond the rectangle when it does not fit).
  struct DrawnText {
    Rect rect;
    Rect lines;
    float pixelSize = 0;
    std::string text;
    /// What the text belongs to (SetOwner's last word), or nullptr.
    const void* owner = nullptr;
  };
  /// Marks the texts drawn from now on as belonging to `owner` (a UI object), until the next
  /// call or frame.
  void SetOwner(const void* owner) { owner_ = owner; }
  /// A picture drawn this frame: where, and the part of its texture shown (texture pixels).
  struct DrawnPicture {
    Rect rect;
    Rect shown;
    const Sprite* sprite = nullptr;
  };
  /// What the frame drew so far (until the next Begin), for checks of what a player sees.
  std::span<const DrawnText> Texts() const { return {texts_.data(), textsDrawn_}; }
  const std::vector<DrawnPicture>& Pictures() const { return pictures_; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  /// Draw calls of the last frame's UI.
  int DrawCalls() const { return drawCalls_; }

 private:
  struct Line {
    const char* begin;
    const char* end;
    float x, top;
  };
  /// Breaks and places the lines of a text inside `r`; returns the box they take.
  Rect LayOut(const Rect& r, std::string_view text, float pixelSize, TextAlignment align, bool wrap,
              std::vector<Line>& lines) const;
  unsigned TextureFor(const Texture& t);
  /// The program, the font atlas's texture and the buffers; false with the driver's message.
  bool InitGl(std::string& message);
  /// Draws the frame's lists [firstList, endList) into the bound framebuffer.
  void Submit(const ImDrawData& data, int firstList, int endList);
  /// The layer the screens are kept in, at the frame's size; false when GL cannot make it.
  bool EnsureLayer();
  /// Whether the list (or a picture or camera texture it shows) differs from the layer's.
  bool LayerChanged(const ImDrawList& list, const SceneRenderer& scene);
  unsigned layerFbo_ = 0, layerTexture_ = 0;
  int layerWidth_ = 0, layerHeight_ = 0;
  bool layerComplete_ = false;
  std::vector<ImDrawVert> keptVertices_;
  std::vector<ImDrawIdx> keptIndices_;
  std::vector<ImDrawCmd> keptCommands_;
  long long keptStamp_ = 0, uploads_ = 0;
  bool ready_ = false;
  std::unique_ptr<GlProgram> program_;
  unsigned fontTexture_ = 0, vao_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
  std::vector<ImDrawVert> vertices_;
  std::vector<ImDrawIdx> indices_;
  int width_ = 0, height_ = 0;
  int drawCalls_ = 0;
  ImFont* font_ = nullptr;
  struct Uploaded {
    unsigned id = 0;
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0;
  };
  std::map<const Texture*, Uploaded> textures_;
  // Kept from frame to frame with their strings, so a steady frame's record allocates nothing.
  std::vector<DrawnText> texts_;
  size_t textsDrawn_ = 0;
  std::vector<DrawnPicture> pictures_;
  mutable std::vector<Line> lines_;
  const void* owner_ = nullptr;
};
