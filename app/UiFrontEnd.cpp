#include "app/UiFrontEnd.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "app/Autopilot.h"
#include "app/GameSetup.h"
#include "app/WindowSession.h"
#include "kits/ads/AdsSystem.h"
#include "kits/input/InputSources.h"
#include "platform/Log.h"
#include "platform/character/PlayerHealth.h"
#include "platform/input/UiButton.h"
#include "platform/physics/Camera.h"
#include "platform/ui/Ui.h"
#include "runtime/ui/UiRenderer.h"
#include "runtime/window/GameWindow.h"

namespace {

constexpr Color kDim{0, 0, 0, 0.55f};
constexpr Color kPanel{0.11f, 0.13f, 0.19f, 0.96f};
constexpr Color kButton{0.16f, 0.24f, 0.38f, 0.9f};
constexpr Color kButtonEdge{1, 1, 1, 0.55f};
constexpr Color kBarBack{0.08f, 0.08f, 0.1f, 0.85f};
constexpr Color kBarFill{0.3f, 0.8f, 0.35f, 1};

bool IsModalScreen(const GameObject& go) {
  if (const UiRect* r = go.GetComponent<UiRect>(); r && r->modal) return true;
  const UiElement* e = go.GetComponent<UiElement>();
  return e && e->modal;
}

// Finds inactive objects too (World::Find sees active ones only).
GameObject* ObjectAt(std::string_view path) {
  if (!World::HasCurrent()) return nullptr;
  if (GameObject* go = World::Current().Find(path)) return go;
  return nullptr;
}

Color MarkerColor(std::string_view name) {
  if (name == "PlayerMarker") return {0.2f, 0.6f, 1, 1};
  if (name == "MissionMarker") return {0.2f, 0.95f, 0.3f, 1};
  if (name == "TargetMarker") return {1, 0.25f, 0.25f, 1};
  if (name == "ShopMarker") return {0.75f, 0.35f, 1, 1};
  return {1, 1, 1, 1};
}

}  // namespace

Rect UiFrontEnd::AdCloseRect(Vec2 window) {
  float s = UiLayout::Scale(window);
  return {window.x - 24 * s - 200 * s, window.y - 24 * s - 72 * s, 200 * s, 72 * s};
}

UiFrontEnd::UiFrontEnd(WindowSession& session, std::string fontFile)
    : session_(session), fontFile_(std::move(fontFile)) {
  session_.SetStartHook([this](WindowSession&) { Start(); });
  session_.SetStopHook([this](WindowSession&) { Stop(); });
  session_.SetOverlayPass([this](int w, int h) { Draw(w, h); });
  session_.SetEventFilter([this](const SDL_Event& e) { return HandleEvent(e); });
}

UiFrontEnd::~UiFrontEnd() = default;

void UiFrontEnd::Start() {
  settingsFile_ = Settings::FileFor(session_.StorePath());
  if (!settingsFile_.empty()) settings_ = Settings::Load(settingsFile_);
  renderer_ = std::make_unique<UiRenderer>();
  std::string message;
  if (!renderer_->Init(session_.Window().Handle(), fontFile_, message)) {
    Log::Error("The screens cannot be drawn: {}", message);
    renderer_.reset();
  }
}

void UiFrontEnd::Stop() {
  if (mouseLook_) SDL_SetRelativeMouseMode(SDL_FALSE);
  mouseLook_ = false;
  renderer_.reset();
}

Vec2 UiFrontEnd::WindowSize() const {
  int w = 0, h = 0;
  session_.Window().WindowSize(w, h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

bool UiFrontEnd::SettingsOpen() const {
  for (const char* path : {"HUD/SettingsScreen", "Canvas/SettingsScreen"})
    if (GameObject* go = ObjectAt(path); go && go->ActiveInHierarchy()) return true;
  return false;
}

void UiFrontEnd::SaveSettings() {
  if (!settingsFile_.empty()) settings_.Save(settingsFile_);
}

// ---------------------------------------------------------------------------------------
// Drawing

void UiFrontEnd::UpdateHealthBar() {
  GameObject* barObject = ObjectAt("HUD/PlayerHealthBar");
  GameObject* player = ObjectAt("Player");
  if (!barObject || !player) return;
  ValueBar* bar = barObject->GetComponent<ValueBar>();
  const PlayerHealth* health = player->GetComponent<PlayerHealth>();
  if (!bar || !health) return;
  bar->maxValue = static_cast<float>(std::max(1, health->maxHealth));
  bar->SetCurrentValue(static_cast<float>(health->currentHealth));
}

void UiFrontEnd::MoveStick(Vec2 at) {
  stickAt_ = at;
  InteractiveInput* in = session_.Interactive();
  if (!in) return;
  // A dead zone of a few percent of the window's height, so that a resting thumb stands still.
  const float dead = WindowSize().y * 0.03f;
  const Vec2 d{at.x - stickOrigin_.x, at.y - stickOrigin_.y};
  const bool want[4] = {d.y > dead, d.y < -dead, d.x < -dead, d.x > dead};
  const char* actions[4] = {"forward", "back", "left", "right"};
  for (int i = 0; i < 4; ++i) {
    const KeyBinding* b = settings_.Find(actions[i]);
    const int key = b ? b->gameKey : 0;
    if (want[i] && stickKeys_[i] == 0 && key != 0) {
      in->KeyDown(key);
      stickKeys_[i] = key;
    } else if (!want[i] && stickKeys_[i] != 0) {
      in->KeyUp(stickKeys_[i]);
      stickKeys_[i] = 0;
    }
  }
}

void UiFrontEnd::Draw(int width, int height) {
  if (!renderer_) return;
  const double now = session_.Elapsed();
  frameMs_ = static_cast<float>((now - lastFrameSeconds_) * 1000.0);
  lastFrameSeconds_ = now;
  renderer_->Begin(width, height);
  const Vec2 size{static_cast<float>(width), static_cast<float>(height)};
  const float scale = UiLayout::Scale(size);
  ImGui::GetIO().FontGlobalScale = std::max(16.0f, 24.0f * scale) / 48.0f;
  UpdateHealthBar();
  for (GameObject* go : UiLayout::DrawOrder()) DrawObject(*go, UiLayout::Resolve(*go, size), scale);
  if (stickDown_) {
    // The stick where the thumb went down, and the thumb.
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const float radius = size.y * 0.09f;
    list->AddCircle({stickOrigin_.x, size.y - stickOrigin_.y}, radius, IM_COL32(255, 255, 255, 150), 40, 3 * scale);
    list->AddCircleFilled({stickAt_.x, size.y - stickAt_.y}, radius * 0.45f, IM_COL32(255, 255, 255, 110), 24);
  }
  DrawAd();
  if (SettingsOpen()) DrawSettings();
  if (developerOverlay_) DrawDeveloperOverlay();
  renderer_->End();
  UpdateMouseLook();
}

void UiFrontEnd::DrawObject(GameObject& go, const Rect& r, float scale) {
  UiRenderer& ui = *renderer_;
  const UiImage* image = go.GetComponent<UiImage>();
  const UiButton* button = go.GetComponent<UiButton>();
  const ValueBar* bar = go.GetComponent<ValueBar>();
  const UiText* text = go.GetComponent<UiText>();
  if (IsModalScreen(go) && !image) {
    const Rect window{0, 0, static_cast<float>(ui.Width()), static_cast<float>(ui.Height())};
    ui.FillRect(window, kDim);
    if (r.width < window.width - 1 || r.height < window.height - 1) {
      ui.FillRect(r, kPanel, 12 * scale);
      ui.OutlineRect(r, kButtonEdge, 2 * scale, 12 * scale);
    }
  }
  if (bar) {
    ui.FillRect(r, kBarBack, 4 * scale);
    Rect fill = r;
    fill.width = r.width * bar->Fill();
    if (fill.width > 0) ui.FillRect(fill, image ? image->color : kBarFill, 4 * scale);
  } else if (image && image->sprite) {
    ui.DrawSprite(r, *image->sprite, image->color);
  } else if (image && go.name.find("MapView") != std::string::npos) {
    DrawMap(go, r);
  } else if (image && !button) {
    ui.FillRect(r, image->color);
  }
  if (button && !(image && image->sprite)) {
    ui.FillRect(r, kButton, 10 * scale);
    ui.OutlineRect(r, kButtonEdge, 2 * scale, 10 * scale);
    if (!text && image) ui.DrawText(r, "X", 36 * scale, Color::White(), TextAlignment::Center, false);
  }
  if (text && !text->text.empty()) {
    const float px = static_cast<float>(text->fontSize) * scale;
    // A soft shadow keeps HUD texts readable over a bright street.
    Rect shadow = r;
    shadow.x += std::max(1.0f, 2 * scale);
    shadow.y -= std::max(1.0f, 2 * scale);
    ui.DrawText(shadow, text->text, px, {0, 0, 0, 0.7f * text->color.a}, text->alignment, text->wrap);
    ui.DrawText(r, text->text, px, text->color, text->alignment, text->wrap);
  }
}

void UiFrontEnd::DrawMap(GameObject& view, const Rect& r) {
  UiRenderer& ui = *renderer_;
  ui.FillRect(r, {0.12f, 0.16f, 0.13f, 0.92f}, 6);
  ui.OutlineRect(r, kButtonEdge, 2, 6);
  const bool big = view.name.starts_with("BigMap");
  if (unsigned id = session_.Renderer().CameraTexture(big ? "BigMap" : "MiniMap")) {
    ui.DrawGlTexture(r, id);
    ui.OutlineRect(r, kButtonEdge, 2, 6);
    return;
  }
  // Before the map camera has drawn: the markers alone.
  GameObject* camObject = ObjectAt(big ? "BigMap Camera" : "MiniMap Camera");
  const Camera* cam = camObject ? camObject->GetComponent<Camera>() : nullptr;
  if (!cam) return;
  const Vec3 centre = camObject->transform().GetPosition();
  const float half = std::max(1.0f, cam->orthographicSize);
  const float pixelsPerMetre = (r.height / 2) / half;
  for (GameObject* go : World::Current().AllObjects()) {
    if (go->GetLayer() != 9 || !go->ActiveInHierarchy()) continue;
    const Vec3 p = go->transform().GetPosition();
    Vec2 at{r.x + r.width / 2 + (p.x - centre.x) * pixelsPerMetre, r.y + r.height / 2 + (p.z - centre.z) * pixelsPerMetre};
    const float dot = std::max(5.0f, r.height / 40);
    at.x = std::clamp(at.x, r.x + dot, r.x + r.width - dot);
    at.y = std::clamp(at.y, r.y + dot, r.y + r.height - dot);
    ui.FillRect({at.x - dot, at.y - dot, 2 * dot, 2 * dot}, MarkerColor(go->name), dot);
  }
}

void UiFrontEnd::DrawAd() {
  AdsSystem* ads = AdsSystem::Current();
  if (!ads) return;
  std::optional<AdOnScreen> ad = ads->OnScreen();
  if (!ad) return;
  UiRenderer& ui = *renderer_;
  const Vec2 size{static_cast<float>(ui.Width()), static_cast<float>(ui.Height())};
  const float s = UiLayout::Scale(size);
  const bool rewarded = ad->placementId != Advertisement::DefaultPlacementId;
  ui.FillRect({0, 0, size.x, size.y}, {0.04f, 0.04f, 0.06f, 1});
  const Rect middle{0, size.y / 2 - 60 * s, size.x, 120 * s};
  ui.DrawText(middle, rewarded ? "Rewarded video" : "Advertisement", 56 * s, Color::White(), TextAlignment::Center, false);
  const Rect below{0, size.y / 2 - 160 * s, size.x, 60 * s};
  ui.DrawText(below, fmt::format("{} s", static_cast<int>(std::ceil(ad->secondsLeft))), 40 * s, {1, 0.85f, 0.3f, 1},
              TextAlignment::Center, false);
  if (ads->CanClose()) {
    const Rect close = AdCloseRect(size);
    ui.FillRect(close, kButton, 10 * s);
    ui.OutlineRect(close, kButtonEdge, 2 * s, 10 * s);
    ui.DrawText(close, rewarded ? "Skip" : "Close", 30 * s, Color::White(), TextAlignment::Center, false);
  }
}

void UiFrontEnd::DrawSettings() {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.55f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(std::min(display.x * 0.9f, display.y * 1.4f), display.y * 0.72f), ImGuiCond_Always);
  ImGui::Begin("##settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
  bool changed = false;
  if (ImGui::BeginTable("keys", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY,
                        ImVec2(0, display.y * 0.36f))) {
    for (KeyBinding& b : settings_.bindings) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(b.label.c_str());
      ImGui::TableNextColumn();
      std::string label = rebinding_ == b.action ? std::string("press a key...") : KeyName(b.key);
      label += "##" + b.action;
      if (ImGui::Button(label.c_str(), ImVec2(-1, 0))) StartRebinding(b.action);
    }
    ImGui::EndTable();
  }
  ImGui::Separator();
  changed |= ImGui::SliderFloat("Mouse sensitivity", &settings_.mouseSensitivity, 0.1f, 5.0f, "%.2f");
  changed |= ImGui::Checkbox("Invert Y", &settings_.invertY);
  // The window's own size and mode (kept in its state file), whatever changed them last.
  int mode = session_.Window().Fullscreen() ? 1 : 0;
  if (ImGui::Combo("Window mode", &mode, "Windowed\0Fullscreen\0")) session_.Window().SetFullscreen(mode == 1);
  static const std::pair<int, int> kSizes[] = {{1280, 720}, {1600, 900}, {1920, 1080}, {1024, 768}, {2560, 1080}, {720, 1280}};
  int width = 0, height = 0;
  session_.Window().WindowSize(width, height);
  std::string current = fmt::format("{}x{}", width, height);
  if (ImGui::BeginCombo("Resolution", current.c_str())) {
    for (auto [w, h] : kSizes) {
      std::string name = fmt::format("{}x{}", w, h);
      if (ImGui::Selectable(name.c_str(), w == width && h == height)) SDL_SetWindowSize(session_.Window().Handle(), w, h);
    }
    ImGui::EndCombo();
  }
  changed |= ImGui::SliderFloat("Master volume", &settings_.masterVolume, 0, 1, "%.2f");
  changed |= ImGui::SliderFloat("Effects volume", &settings_.effectsVolume, 0, 1, "%.2f");
  changed |= ImGui::SliderFloat("Music volume", &settings_.musicVolume, 0, 1, "%.2f");
  ImGui::End();
  if (changed) SaveSettings();
}

void UiFrontEnd::DrawDeveloperOverlay() {
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.6f);
  ImGui::Begin("##developer", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs);
  ImGui::Text("frame %.1f ms (%.0f fps)", frameMs_, frameMs_ > 0 ? 1000.0f / frameMs_ : 0.0f);
  ImGui::Text("UI draw calls %d", renderer_->DrawCalls());
  ImGui::Text("objects %zu", World::Current().AllObjects().size());
  ImGui::Text("mouse look %s", mouseLook_ ? "on" : "off");
  if (const Autopilot* pilot = session_.Pilot())
    ImGui::Text("autopilot: %s", pilot->Activity().c_str());
  else
    ImGui::TextUnformatted("autopilot: off");
  ImGui::End();
}

void UiFrontEnd::UpdateMouseLook() {
  bool want = session_.Interactive() != nullptr && session_.Window().Focused() && !SettingsOpen();
  if (want) {
    AdsSystem* ads = AdsSystem::Current();
    want = !(ads && ads->OnScreen());
  }
  if (want) {
    GameObject* onFoot = ObjectAt("HUD/PlayerControls");
    GameObject* driving = ObjectAt("HUD/VehicleControls");
    want = (onFoot && onFoot->ActiveInHierarchy()) || (driving && driving->ActiveInHierarchy());
    // The weapons panel is chosen from by pointer: the cursor comes back while it is open.
    if (GameObject* weapons = ObjectAt("HUD/WeaponsPanel"); weapons && weapons->ActiveInHierarchy()) want = false;
  }
  if (want)
    for (GameObject* go : UiLayout::DrawOrder())
      if (IsModalScreen(*go)) want = false;
  if (want == mouseLook_) return;
  mouseLook_ = want;
  SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
}

// ---------------------------------------------------------------------------------------
// Events

bool UiFrontEnd::PressAt(Vec2 windowPoint) {
  InteractiveInput* in = session_.Interactive();
  if (UiButton* b = UiLayout::ButtonAt(windowPoint, WindowSize())) {
    if (in) in->PressButton(b->Name());
    return true;
  }
  return UiLayout::TakesPress(windowPoint, WindowSize());
}

bool UiFrontEnd::PressFirstShown(const std::vector<std::string>& buttons) {
  InteractiveInput* in = session_.Interactive();
  const Vec2 window = WindowSize();
  for (const std::string& name : buttons)
    for (GameObject* go : UiLayout::DrawOrder()) {
      UiButton* b = go->GetComponent<UiButton>();
      if (!b || b->Name() != name) continue;
      // Reachable as a click at its middle would be: not behind a modal screen.
      Rect r = UiLayout::Resolve(*go, window);
      if (UiLayout::ButtonAt({r.x + r.width / 2, r.y + r.height / 2}, window) != b) continue;
      if (in) in->PressButton(name);
      return true;
    }
  return false;
}

bool UiFrontEnd::HandleEvent(const SDL_Event& e) {
  const bool widgets = SettingsOpen() || developerOverlay_;
  if (renderer_ && widgets && renderer_->ProcessEvent(e) && rebinding_.empty()) return true;
  if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F3 && e.key.repeat == 0) {
    developerOverlay_ = !developerOverlay_;
    return true;
  }
  if (!rebinding_.empty() && e.type == SDL_KEYDOWN) {
    if (e.key.keysym.sym != SDLK_ESCAPE)
      if (int k = GameWindow::MapKey(e.key.keysym.sym)) {
        settings_.Rebind(rebinding_, k);
        SaveSettings();
      }
    rebinding_.clear();
    return true;
  }
  InteractiveInput* in = session_.Interactive();
  const Vec2 window = WindowSize();

  // An ad covers everything: only its close button answers, and nothing reaches the game.
  if (AdsSystem* ads = AdsSystem::Current(); ads && ads->OnScreen()) {
    Vec2 at{-1, -1};
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.which != SDL_TOUCH_MOUSEID)
      at = {static_cast<float>(e.button.x), window.y - static_cast<float>(e.button.y)};
    if (e.type == SDL_FINGERDOWN) at = {e.tfinger.x * window.x, (1 - e.tfinger.y) * window.y};
    if (at.x >= 0 && RectContains(AdCloseRect(window), at)) ads->Close();
    return e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEMOTION ||
           e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP || e.type == SDL_FINGERMOTION || e.type == SDL_KEYDOWN ||
           e.type == SDL_KEYUP || e.type == SDL_MOUSEWHEEL;
  }
  if (!in) return false;  // the autopilot plays

  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;  // the finger events handle touches
      if (e.button.button != SDL_BUTTON_LEFT) return true;
      if (mouseLook_) {
        // With the cursor captured, the left button fires.
        const KeyBinding* fire = settings_.Find("fire");
        if (fire && fire->gameKey) e.type == SDL_MOUSEBUTTONDOWN ? in->KeyDown(fire->gameKey) : in->KeyUp(fire->gameKey);
        return true;
      }
      if (e.type == SDL_MOUSEBUTTONUP) return false;
      return PressAt({static_cast<float>(e.button.x), window.y - static_cast<float>(e.button.y)});
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
      if (!mouseLook_) return false;
      const float s = settings_.mouseSensitivity;
      const float dy = -static_cast<float>(e.motion.yrel) * s * (settings_.invertY ? -1.0f : 1.0f);
      in->Push(InputEvent::PointerMove({static_cast<float>(e.motion.xrel) * s, dy}));
      return true;
    }
    case SDL_FINGERDOWN: {
      Vec2 at{e.tfinger.x * window.x, (1 - e.tfinger.y) * window.y};
      if (PressAt(at)) {
        fingersOnControls_.push_back(e.tfinger.fingerId);
      } else if (!stickDown_ && session_.GetWorld().ActiveSceneIndex() == 1 && at.x < window.x * 0.4f &&
                 at.y < window.y * 0.6f) {
        stickDown_ = true;
        stickFinger_ = e.tfinger.fingerId;
        stickOrigin_ = stickAt_ = at;
      } else if (!cameraFingerDown_) {
        cameraFingerDown_ = true;
        cameraFinger_ = e.tfinger.fingerId;
        in->PointerDown(at);
      }
      return true;
    }
    case SDL_FINGERMOTION: {
      if (stickDown_ && e.tfinger.fingerId == stickFinger_) MoveStick({e.tfinger.x * window.x, (1 - e.tfinger.y) * window.y});
      if (cameraFingerDown_ && e.tfinger.fingerId == cameraFinger_)
        in->PointerMovedTo({e.tfinger.x * window.x, (1 - e.tfinger.y) * window.y});
      return true;
    }
    case SDL_FINGERUP: {
      std::erase(fingersOnControls_, e.tfinger.fingerId);
      if (stickDown_ && e.tfinger.fingerId == stickFinger_) {
        MoveStick(stickOrigin_);  // lets go of every walk key
        stickDown_ = false;
      }
      if (cameraFingerDown_ && e.tfinger.fingerId == cameraFinger_) {
        cameraFingerDown_ = false;
        in->PointerUp({e.tfinger.x * window.x, (1 - e.tfinger.y) * window.y});
      }
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      if (down && e.key.repeat != 0) return true;
      const int key = GameWindow::MapKey(e.key.keysym.sym);
      if (key == 0) return false;
      if (down && key == KeyCode::Escape && SettingsOpen()) {
        for (const char* path : {"HUD/SettingsScreen", "Canvas/SettingsScreen"})
          if (GameObject* go = ObjectAt(path)) go->SetActive(false);
        return true;
      }
      if (const KeyBinding* b = settings_.ForKey(key); b && !b->buttons.empty()) {
        if (down) PressFirstShown(b->buttons);
        return true;
      }
      const int game = settings_.GameKeyFor(key);
      if (game == key) return false;
      if (game != 0) down ? in->KeyDown(game) : in->KeyUp(game);
      return true;
    }
    default: return false;
  }
}
