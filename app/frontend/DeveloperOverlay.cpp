#include "app/frontend/DeveloperOverlay.h"

#include <imgui.h>

#include "app/Autopilot.h"
#include "app/WindowSession.h"
#include "runtime/ui/UiRenderer.h"

bool DeveloperOverlay::HandleEvent(const SDL_Event& e) {
  if (e.type != SDL_KEYDOWN || e.key.keysym.sym != SDLK_F3 || e.key.repeat != 0) return false;
  shown_ = !shown_;
  return true;
}

void DeveloperOverlay::Tick(double now) {
  frameMs_ = static_cast<float>((now - lastFrameSeconds_) * 1000.0);
  lastFrameSeconds_ = now;
}

void DeveloperOverlay::Draw(const WindowSession& session, const UiRenderer& ui, bool mouseLook) const {
  if (!shown_) return;
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.6f);
  ImGui::Begin("##developer", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs);
  ImGui::Text("frame %.1f ms (%.0f fps)", frameMs_, frameMs_ > 0 ? 1000.0f / frameMs_ : 0.0f);
  ImGui::Text("UI draw calls %d", ui.DrawCalls());
  ImGui::Text("objects %zu", World::Current().AllObjects().size());
  ImGui::Text("mouse look %s", mouseLook ? "on" : "off");
  if (const Autopilot* pilot = session.Pilot())
    ImGui::Text("autopilot: %s", pilot->Activity().c_str());
  else
    ImGui::TextUnformatted("autopilot: off");
  ImGui::End();
}
