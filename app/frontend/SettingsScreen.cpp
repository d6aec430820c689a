/*
 * Draws the settings widgets anew each frame and writes the file when one of them changes a value.
 * Sliders and the checkbox edit settings_ in place, while graphics level, window mode and
 * resolution go straight to their own stores and leave the file alone. Rebinding spans frames: a
 * button in Draw notes the action, and a later event given to HandleRebindKey or HandleRebindPad
 * completes it and saves. Load sets the path that Save needs.
 */
#include "app/frontend/SettingsScreen.h"

#include <imgui.h>

#include <algorithm>
#include <fmt/format.h>

#include "app/GamepadButtons.h"
#include "app/WindowSession.h"
#include "core/SaveKeys.h"
#include "platform/Prefs.h"
#include "platform/ui/Ui.h"
#include "presentation/MainMenu.h"
#include "runtime/window/GameWindow.h"

namespace {
// Searched afresh on each call, so no pointer to a scene object is kept; null when there is no
// world or no such screen is drawn.
GameObject* ShownSettingsScreen() {
  if (!World::HasCurrent()) return nullptr;
  for (GameObject* go : UiLayout::DrawOrder())
    if (const UiRole* r = go->GetComponent<UiRole>(); r && r->role == UiRoleKind::SettingsScreen) return go;
  return nullptr;
}
}  // namespace

void SettingsScreen::Load() {
  file_ = Settings::FileFor(session_.StorePath());
  // With an empty path the settings keep the values they had, and Save does nothing either.
  if (!file_.empty()) settings_ = Settings::Load(file_);
}

bool SettingsScreen::Open() { return ShownSettingsScreen() != nullptr; }

// Repeats until none is found, as more than one object may carry the role; it ends only because a
// deactivated object drops out of the draw order.
void SettingsScreen::Close() {
  while (GameObject* go = ShownSettingsScreen()) go->SetActive(false);
}

void SettingsScreen::ChooseGraphics(int level) { MainMenu::StoreGraphicsLevel(level); }

void SettingsScreen::Save() {
  if (!file_.empty()) settings_.Save(file_);
}

bool SettingsScreen::HandleRebindKey(const SDL_Event& e) {
  // Only a key press is taken; other events pass through while the action goes on waiting.
  if (rebinding_.empty() || e.type != SDL_KEYDOWN) return false;
  if (e.key.keysym.sym != SDLK_ESCAPE) {
    settings_.Rebind(rebinding_, KeyCodeFromSdl(e.key.keysym.sym));
    Save();
  }
  // Cleared after Escape too, so a single press always ends the wait.
  rebinding_.clear();
  return true;
}

bool SettingsScreen::HandleRebindPad(const SDL_Event& e) {
  // The pad wait is held apart from the key wait, so a key press does not end it.
  if (padRebinding_.empty() || e.type != SDL_CONTROLLERBUTTONDOWN) return false;
  settings_.RebindPad(padRebinding_, e.cbutton.button);
  Save();
  padRebinding_.clear();
  return true;
}

void SettingsScreen::Draw() {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.55f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // A narrow (portrait) window gives the screen nearly its whole width.
  const float share = display.x < display.y ? 0.96f : 0.9f;
  // The height caps the width on wide windows: 1920x1080 gives min(1728, 1512) = 1512, while
  // 720x1280 gives min(691, 1792) = 691.
  ImGui::SetNextWindowSize(ImVec2(std::min(display.x * share, display.y * 1.4f), display.y * 0.72f), ImGuiCond_Always);
  ImGui::Begin("##settings", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
  bool changed = false;
  // The table takes half of the screen's height and scrolls, which leaves room for the widgets
  // below however many bindings there are.
  if (ImGui::BeginTable("keys", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY,
                        ImVec2(0, display.y * 0.36f))) {
    // The action's name needs more room than its key.
    ImGui::TableSetupColumn("action", ImGuiTableColumnFlags_WidthStretch, 1.4f);
    ImGui::TableSetupColumn("key", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("pad", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    for (KeyBinding& b : settings_.bindings) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(b.label.c_str());
      ImGui::TableNextColumn();
      std::string label = rebinding_ == b.action ? std::string("press a key...") : KeyName(b.key);
      // ImGui hides what follows "##" but counts it in the widget's identity; without it two
      // actions on the same key would share one button.
      label += "##" + b.action;
      if (ImGui::Button(label.c_str(), ImVec2(-1, 0))) StartRebinding(b.action);
      ImGui::TableNextColumn();
      std::string pad = padRebinding_ == b.action ? std::string("press a button...") : "Pad " + PadButtonName(b.padButton);
      // The "pad" part keeps this identity apart from the key button's in the same row.
      pad += "##pad" + b.action;
      if (ImGui::Button(pad.c_str(), ImVec2(-1, 0))) StartPadRebinding(b.action);
    }
    ImGui::EndTable();
  }
  ImGui::Separator();
  // Half the width for the boxes and sliders, half for their names.
  ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
  int graphics = Prefs::GetInt(SaveKeys::Graphics, SaveKeys::GraphicsDefault);
  // The position in the list is the stored level, Low being 0 and Ultra 3, so reordering the names
  // would change what saved levels mean.
  if (ImGui::Combo("Graphics (next scene)", &graphics, "Low\0Medium\0High\0Ultra\0")) ChooseGraphics(graphics);
  // The |= evaluates its right side even when changed is already true; a short-circuiting || would
  // skip drawing the widgets after the first change.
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
      // Resizes at once. A window size that matches no entry leaves the whole list unmarked.
      if (ImGui::Selectable(name.c_str(), w == width && h == height)) SDL_SetWindowSize(session_.Window().Handle(), w, h);
    }
    ImGui::EndCombo();
  }
  changed |= ImGui::SliderFloat("Master volume", &settings_.masterVolume, 0, 1, "%.2f");
  changed |= ImGui::SliderFloat("Effects volume", &settings_.effectsVolume, 0, 1, "%.2f");
  changed |= ImGui::SliderFloat("Music volume", &settings_.musicVolume, 0, 1, "%.2f");
  ImGui::PopItemWidth();
  ImGui::End();
  // One save covers all of a frame's changes, though dragging a slider saves on each frame its
  // value moves.
  if (changed) Save();
}
