/*
 * Connects the window session to the screens drawn over the game and to the player's input. The
 * constructor registers four callbacks, and the session then drives starting, drawing, event
 * handling and stopping through them. Drawing runs from back to front, while an event is offered
 * to one handler after another until one takes it. The callbacks keep a pointer to this object, so
 * it has to stay alive for as long as the session may call them.
 */
#include "app/UiFrontEnd.h"

#include <imgui.h>

#include <algorithm>

#include "app/WindowSession.h"
#include "app/frontend/CanvasPainter.h"
#include "platform/Log.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "runtime/app/ApplicationServices.h"
#include "runtime/ui/UiRenderer.h"
#include "runtime/window/GameWindow.h"

// input_ is built from settings_.Current(), so settings_ must stay declared before it in the
// class.
UiFrontEnd::UiFrontEnd(WindowSession& session, std::string fontFile)
    : session_(session), fontFile_(std::move(fontFile)), settings_(session), input_(session, settings_.Current()) {
  session_.SetStartHook([this](WindowSession&) { Start(); });
  session_.SetStopHook([this](WindowSession&) { Stop(); });
  session_.SetOverlayPass([this](int w, int h) { Draw(w, h); });
  session_.SetEventFilter([this](const SDL_Event& e) { return HandleEvent(e); });
}

// Defined here because the header only forward-declares UiRenderer, and unique_ptr needs the full
// type to delete it.
UiFrontEnd::~UiFrontEnd() = default;

void UiFrontEnd::Start() {
  settings_.Load();
  // Prompts name the key the player bound, not the game's own.
  Input::SetKeyLabels([this](int gameKey) {
    // With jump bound to J, a prompt for the game's Space reads J.
    for (const KeyBinding& b : settings_.Current().bindings)
      if (b.gameKey == gameKey) return KeyName(b.key);
    return KeyName(gameKey);
  });
  renderer_ = std::make_unique<UiRenderer>();
  std::string message;
  if (!renderer_->Init(session_.Window().Handle(), fontFile_, message)) {
    Log::Error("The screens cannot be drawn: {}", message);
    // A null renderer_ makes Draw return at once, while the gamepad and input handling carry on.
    renderer_.reset();
  }
  gamepad_.Start();
  // The settings widgets move and press by pad through Dear ImGui's own navigation.
  if (renderer_) ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
}

void UiFrontEnd::Stop() {
  gamepad_.Stop(PadHost());
  // The label callback captures this object, so it is dropped when the session stops.
  Input::SetKeyLabels({});
  input_.Release();
  renderer_.reset();
}

Vec2 UiFrontEnd::WindowSize() const {
  int w = 0, h = 0;
  session_.Window().WindowSize(w, h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

GamepadHost UiFrontEnd::PadHost() {
  GamepadHost h;
  h.input = session_.Interactive();
  h.settings = &settings_.Current();
  h.window = WindowSize();
  h.playing = input_.MouseLook();
  h.inCity = session_.GetWorld().ActiveSceneIndex() == 1;
  h.widgetsOpen = SettingsScreen::Open();
  return h;
}

void UiFrontEnd::Draw(int width, int height) {
  if (!renderer_) return;
  overlay_.Tick(session_.Elapsed());
  renderer_->Begin(width, height);
  const Vec2 size{static_cast<float>(width), static_cast<float>(height)};
  // The text size is 24 times the layout scale but at least 16: scale 1 gives 24/48 = 0.5, and
  // scale 0.5 gives 16/48 instead of 12/48.
  ImGui::GetIO().FontGlobalScale = std::max(16.0f, 24.0f * UiLayout::Scale(size)) / 48.0f;
  CanvasPainter(*renderer_, session_.Renderer(), settings_.Current(), input_.TouchControlsHidden()).Draw(size);
  // Game time: the flash lasts the same frames however fast the machine draws.
  hurt_.Update(World::Current().GameTime());
  hurt_.Draw(*renderer_, size);
  input_.DrawStick(size);
  gamepad_.Update(PadHost());
  if (!input_.MouseLook() && !SettingsScreen::Open()) gamepad_.DrawFocus(*renderer_, size);
  AdScreen::Draw(*renderer_);
  if (SettingsScreen::Open()) settings_.Draw();
  overlay_.Draw(session_, *renderer_, input_.MouseLook());
  renderer_->End(&session_.Renderer());
  input_.UpdateMouseLook();
  // quitSent_ limits this to one quit event, though the request may still be set in later frames.
  if (ApplicationServices::Current().QuitRequested() && !quitSent_) {
    // Closes as the window's close button does.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    quitSent_ = true;
  }
}

bool UiFrontEnd::HandleEvent(const SDL_Event& e) {
  // Comes before the gamepad's own handling, which could otherwise act on the button being
  // assigned.
  if (settings_.HandleRebindPad(e)) return true;
  if (gamepad_.HandleEvent(e, PadHost())) return true;
  const bool widgets = SettingsScreen::Open() || overlay_.Shown();
  // While a rebinding waits, the widgets still see the event but do not consume it, so the key can
  // reach HandleRebindKey below.
  if (renderer_ && widgets && renderer_->ProcessEvent(e) && !settings_.Rebinding()) return true;
  if (overlay_.HandleEvent(e)) return true;
  if (settings_.HandleRebindKey(e)) return true;
  // An ad covers everything: only its close button answers, and nothing reaches the game.
  if (AdScreen::HandleEvent(e, WindowSize())) return true;
  return input_.HandleEvent(e);
}
