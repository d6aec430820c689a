/*
 * Times frames and prints the session's render figures in a small see-through window. Tick stores
 * the frame's time and length, and Draw shows that length and passes the stored time on to
 * LogSecond, so Tick has to run before Draw in a frame. Logging hangs off Draw and stops while the
 * window is hidden.
 */
#include "app/frontend/DeveloperOverlay.h"

#include <fmt/format.h>
#include <imgui.h>

#include "app/Autopilot.h"
#include "app/WindowSession.h"
#include "runtime/ui/UiRenderer.h"

bool DeveloperOverlay::HandleEvent(const SDL_Event& e) {
  // Key repeats are passed over, so holding F3 toggles once.
  if (e.type != SDL_KEYDOWN || e.key.keysym.sym != SDLK_F3 || e.key.repeat != 0) return false;
  shown_ = !shown_;
  return true;
}

void DeveloperOverlay::Tick(double now) {
  frameMs_ = static_cast<float>((now - lastFrameSeconds_) * 1000.0);
  lastFrameSeconds_ = now;
}

void DeveloperOverlay::LogSecond(const RenderStats& scene, double now) {
  // Without an average yet, the stored time stays as it was, so the first line comes out as soon
  // as a figure exists.
  if (now - loggedSeconds_ < 1.0 || scene.averageFps <= 0) return;
  loggedSeconds_ = now;
  // One line a second on standard error while shown (beside the session's log, which keeps
  // to warnings), so a run can be measured from outside.
  fmt::print(stderr, "frame: {:.1f} fps, scale {:.2f}, main thread {:.2f} ms, other threads {:.2f} ms\n",
             scene.averageFps, scene.scale, scene.mainCpuMs, scene.otherThreadsCpuMs);
}

void DeveloperOverlay::Draw(const WindowSession& session, const UiRenderer& ui, bool mouseLook) {
  if (!shown_) return;
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.6f);
  // NoInputs keeps the window from catching the mouse over the game.
  ImGui::Begin("##developer", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs);
  // A 20 ms frame reads 50 fps; a zero frame time shows 0 instead of dividing by it.
  ImGui::Text("frame %.1f ms (%.0f fps)", frameMs_, frameMs_ > 0 ? 1000.0f / frameMs_ : 0.0f);
  const RenderStats& scene = session.Renderer().Stats();
  ImGui::Text("%.0f fps (last second), scale %.2f%s", scene.averageFps, scene.scale,
              scene.edgeSmoothing ? ", edges smoothed" : (scene.samples > 0 ? ", multisampled" : ""));
  // The game's own thread beside the rest: a software GL driver's rasterisers are the rest.
  ImGui::Text("CPU a frame: main thread %.1f ms, GPU driver threads %.1f ms", scene.mainCpuMs, scene.otherThreadsCpuMs);
  LogSecond(scene, lastFrameSeconds_);
  ImGui::Text("UI draw calls %d", ui.DrawCalls());
  ImGui::Text("objects %zu", World::Current().AllObjects().size());
  ImGui::Text("mouse look %s", mouseLook ? "on" : "off");
  if (const Autopilot* pilot = session.Pilot())
    ImGui::Text("autopilot: %s", pilot->Activity().c_str());
  else
    ImGui::TextUnformatted("autopilot: off");
  ImGui::End();
}
