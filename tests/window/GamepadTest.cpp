// A gamepad in the real window, through SDL's virtual joystick: plugged in at the menu, it
// moves the focus and presses its way into the city without mouse or keys, then walks, turns
// the camera, fires, gets in and out of a car, opens and leaves the pause menu, and pulling it
// out in the city pauses the game.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>

#include "app/Gamepad.h"
#include "app/GamepadButtons.h"
#include "app/UiFrontEnd.h"
#include "kits/ads/AdsSystem.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/input/Input.h"
#include "platform/physics/Camera.h"
#include "platform/traffic/Vehicle.h"
#include "platform/ui/Ui.h"
#include "tests/window/VirtualDisplay.h"
#include "tests/window/VirtualPad.h"
#include "tests/window/WindowHarness.h"

namespace {

// Both tests script a run through a probe that the window session calls during its loop: each call
// reads the focus, the screens shown or the key state, changes the virtual pad, and moves to the
// next stage when a condition or frame count is met. Returning false from the probe ends the run.
// Time is counted in frames since the stage began, so input set in one call is judged some frames
// later. Walking, driving and firing are checked partly through the keyboard keys the pad holds
// down, and the second test reopens a session on the same data folder to read a saved binding.
constexpr Vec2 kWindow{1280, 720};

// The d-pad button a player presses to move the focus toward the control at `path`.
SDL_GameControllerButton Toward(const Gamepad& gp, World& w, const char* path) {
  const std::optional<Rect> focus = gp.FocusRect(kWindow);
  GameObject* target = w.Find(path);
  // Without a visible focus or a target there is no direction to give; the caller that counts its
  // pushes treats this value as a failure.
  if (!focus || !target) return SDL_CONTROLLER_BUTTON_INVALID;
  const Rect to = UiLayout::Resolve(*target, kWindow);
  // The offset runs from centre to centre, so controls of different sizes still compare fairly.
  const float dx = to.x + to.width / 2 - (focus->x + focus->width / 2);
  const float dy = to.y + to.height / 2 - (focus->y + focus->height / 2);
  // The longer axis wins: dx = -40 and dy = 200 give up, not left. A tie goes to the vertical
  // axis.
  if (std::fabs(dx) > std::fabs(dy)) return dx > 0 ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT : SDL_CONTROLLER_BUTTON_DPAD_LEFT;
  // Layout y grows upward here, so a target with the larger y is reached with up.
  return dy > 0 ? SDL_CONTROLLER_BUTTON_DPAD_UP : SDL_CONTROLLER_BUTTON_DPAD_DOWN;
}

// A parked car the player can drive: its drive control is on, no traffic driver moves it away.
bool DrivenBy(VehicleFittings& v) {
  const VehicleDriveControl* d = v.gameObject().GetComponentInParent<VehicleDriveControl>();
  const TrafficDriver* ai = v.gameObject().GetComponentInParent<TrafficDriver>();
  // A car with no traffic driver passes, and so does one whose traffic driver is switched off; a
  // missing or disabled drive control rules the car out.
  return d && d->IsActiveAndEnabled() && !(ai && ai->IsActiveAndEnabled());
}

// The mouse's and the right stick's turn: the player's heading, which the camera follows.
float Yaw() { return PlayerCharacter::Instance()->transform().GetEulerAngles().y; }

}  // namespace

TEST(Gamepad, PlaysFromTheMenuIntoTheCityAndBackToThePauseMenu) {
  VirtualDisplay& display = VirtualDisplay::Shared();
  // Stops the test before a window session is built, since nothing after this can run without a
  // display.
  ASSERT_FALSE(display.Name().empty()) << "no virtual display: " << display.Error();
  WindowSessionOptions options = TestWindowOptions(TempFolder("gamepad"));
  options.autopilot = false;
  WindowSession session(std::move(options));
  UiFrontEnd screens(session, kUiFont);
  VirtualPad pad;

  // The stages run in this order, except that a failed GetIn goes straight to Pause. Each waits on
  // its own conditions, and Done ends the run.
  enum Stage { Plug, Graphics, MainMenu, ToPlay, City, Walk, Turn, Fire, GetIn, Drive, GetOut, Pause, Resume, Unplug, Done };
  Stage stage = Plug;
  long long frame = 0, stageFrame = 0;
  std::string firstFocus, graphicsFocus;
  Vec3 walkFrom;
  float yawFrom = 0;
  bool fired = false, accelerated = false;
  int pushes = 0;
  bool pressedPlay = false;
  SDL_GameControllerButton way = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
  // The frame of the change counts as 0, so the next probe call sees in == 1. That is why one-time
  // setup in the stages is tied to in == 1.
  auto next = [&](Stage s) {
    stage = s;
    stageFrame = frame;
  };
  // A button held for two frames, so the pumped state changes are seen as a press.
  auto tap = [&](SDL_GameControllerButton b, long long in, long long at) {
    if (in == at) pad.Button(b, true);
    if (in == at + 2) pad.Button(b, false);
  };

  session.SetFrameProbe([&](WindowSession& s) {
    ++frame;
    World& w = s.GetWorld();
    const Gamepad& gp = screens.Pad();
    const long long in = frame - stageFrame;
    // Last resort for a stage without a limit of its own, such as Plug waiting for the pad to be
    // recognised.
    if (frame > 6000) {
      ADD_FAILURE() << "stuck at stage " << stage;
      return false;
    }
    switch (stage) {
      case Plug:
        if (frame == 5) {
          EXPECT_TRUE(pad.Plug()) << SDL_GetError();
        }
        if (gp.Connected()) next(Graphics);
        return true;
      case Graphics:
        // The first launch asks for a graphics level: the focus starts on one, the d-pad moves it.
        if (in == 3) {
          firstFocus = gp.FocusName();
          EXPECT_TRUE(gp.FocusRect(kWindow).has_value()) << "no visible focus on the graphics screen";
        }
        tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, in, 4);
        // The focus is read at 3, the d-pad goes down at 4 and up at 6, and the result is read at
        // 9, before A goes down at 10 and changes the screen.
        if (in == 9) {
          graphicsFocus = gp.FocusName();
          EXPECT_NE(graphicsFocus, firstFocus) << "the d-pad did not move the focus";
          EXPECT_NE(graphicsFocus.find("Graphics"), std::string::npos) << graphicsFocus;
        }
        tap(SDL_CONTROLLER_BUTTON_A, in, 10);
        if (in > 12 && Shown(w, "Canvas/Main Menu")) next(MainMenu);
        if (in > 300) {
          ADD_FAILURE() << "A on " << graphicsFocus << " did not leave the graphics screen";
          return false;
        }
        return true;
      case MainMenu:
        if (in == 3) firstFocus = gp.FocusName();
        tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN, in, 4);
        if (in == 9) {
          EXPECT_NE(gp.FocusName(), firstFocus) << "down did not move the focus";
        }
        tap(SDL_CONTROLLER_BUTTON_DPAD_UP, in, 10);
        if (in == 15) {
          EXPECT_EQ(gp.FocusName(), firstFocus) << "up did not come back";
          next(ToPlay);
        }
        return true;
      case ToPlay:
        // The d-pad the way to Play, as a player would, then A.
        if (!pressedPlay && gp.FocusName() != "Play") {
          // Chosen once per push and kept in way, because the focus may move while the button is
          // still down. The frame count restarts at 5, so every push aims afresh from wherever the
          // focus landed.
          if (in == 1) way = Toward(gp, w, "Canvas/Main Menu/Play");
          if (pushes > 12 || way == SDL_CONTROLLER_BUTTON_INVALID) {
            ADD_FAILURE() << "the focus never reached Play (last " << gp.FocusName() << ")";
            return false;
          }
          tap(way, in, 1);
          if (in == 5) ++pushes, stageFrame = frame;
          return true;
        }
        // The flag keeps a later change of focus from starting the steering again once Play has
        // been chosen.
        if (!pressedPlay) stageFrame = frame, pressedPlay = true;
        // Counted from stageFrame directly, since in was worked out before the reset above and
        // would miss frame 0.
        tap(SDL_CONTROLLER_BUTTON_A, frame - stageFrame, 0);
        if (w.ActiveSceneIndex() == 1) next(City);
        if (in > 400) {
          ADD_FAILURE() << "A on Play did not open the city";
          return false;
        }
        return true;
      case City:
        // Whatever covers the city first (the house interstitial) is closed with B once it can be.
        if (Shown(w, "HUD/PlayerControls") && screens.MouseLook() && in > 30) {
          walkFrom = PlayerCharacter::Instance()->transform().GetPosition();
          next(Walk);
        } else {
          tap(SDL_CONTROLLER_BUTTON_B, in % 20, 0);
        }
        if (in > 1500) {
          ADD_FAILURE() << "play never started in the city";
          return false;
        }
        return true;
      case Walk:
        if (in == 1) pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -1);  // pushed away: forward
        if (in == 40) {
          const Transform& player = PlayerCharacter::Instance()->transform();
          const Vec3 moved = player.GetPosition() - walkFrom;
          // The dot product measures movement along the player's heading, so sliding sideways or
          // backing away does not count as walking forward.
          EXPECT_GT(Vec3::Dot(moved, player.Forward()), 0.5f) << "the left stick pushed away did not walk forward";
          pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
        }
        if (in == 44) {
          EXPECT_FALSE(Input::GetKey(KeyCode::W)) << "the walk key stayed held after the stick came back";
          yawFrom = Yaw();
          next(Turn);
        }
        return true;
      case Turn:
        if (in == 1) pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 1);
        if (in == 30) {
          pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
          float turned = std::fabs(Yaw() - yawFrom);
          // Takes the short way round the circle: from 350 to 10 degrees the plain difference is
          // 340, and the smaller of 340 and 20 is 20.
          turned = std::min(turned, 360 - turned);
          EXPECT_GT(turned, 5.0f) << "the right stick did not turn the camera";
          next(Fire);
        }
        return true;
      case Fire:
        if (in == 1) pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
        // Gathered over every frame of the stage, so a key that is down for just one of them still
        // counts.
        fired |= Input::GetKey(KeyCode::LeftControl);
        if (in == 10) {
          pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
          EXPECT_TRUE(fired) << "the right trigger did not fire";
        }
        if (in == 14) {
          EXPECT_FALSE(Input::GetKey(KeyCode::LeftControl));
          next(GetIn);
        }
        return true;
      case GetIn: {
        // Beside the nearest car that can be entered, then Y.
        if (in == 1) {
          std::vector<VehicleFittings*> cars;
          w.FindAll(cars);
          const Vec3 at = PlayerCharacter::Instance()->transform().GetPosition();
          VehicleFittings* best = nullptr;
          for (VehicleFittings* v : cars)
            if (v->IsActiveAndEnabled() && v->CanEnter() && DrivenBy(*v) &&
                (!best || Vec3::Distance(v->transform().GetPosition(), at) < Vec3::Distance(best->transform().GetPosition(), at)))
              best = v;
          if (!best) {
            ADD_FAILURE() << "no car to get in";
            return false;
          }
          // Where a player getting out of it would stand, within reach of its body.
          PlayerCharacter::Instance()->transform().SetPosition(best->ExitPosition());
        }
        tap(SDL_CONTROLLER_BUTTON_Y, in, 20);
        if (in > 22 && PlayerCharacter::Instance()->IsInVehicle()) next(Drive);
        if (in > 120) {
          ADD_FAILURE() << "Y beside a car did not get in";
          // The failure is recorded but the run goes on, skipping Drive and GetOut, so the pause
          // and unplug checks still take place.
          next(Pause);
        }
        return true;
      }
      case Drive:
        if (in == 1) pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
        accelerated |= Input::GetKey(KeyCode::W);
        if (in == 20) {
          pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
          EXPECT_TRUE(accelerated) << "the right trigger did not accelerate";
          // The same trigger fires on foot and accelerates in a car, so the fire key must stay up
          // here.
          EXPECT_FALSE(Input::GetKey(KeyCode::LeftControl)) << "driving, the right trigger fired";
          next(GetOut);
        }
        return true;
      case GetOut:
        tap(SDL_CONTROLLER_BUTTON_Y, in, 5);
        if (in > 8 && !PlayerCharacter::Instance()->IsInVehicle()) next(Pause);
        if (in > 120) {
          ADD_FAILURE() << "Y did not get out";
          next(Pause);
        }
        return true;
      case Pause:
        tap(SDL_CONTROLLER_BUTTON_START, in, 5);
        if (in == 12) {
          EXPECT_TRUE(Shown(w, "HUD/PauseMenu")) << "Start did not pause";
          EXPECT_TRUE(gp.FocusRect(kWindow).has_value()) << "no visible focus in the pause menu";
          SaveScreenshot(ReadScreen(s), "gamepad_pause_focus");
          next(Resume);
        }
        return true;
      case Resume:
        tap(SDL_CONTROLLER_BUTTON_B, in, 3);
        if (in == 10) {
          EXPECT_FALSE(Shown(w, "HUD/PauseMenu")) << "B did not leave the pause menu";
          next(Unplug);
        }
        return true;
      case Unplug:
        if (in == 30) pad.Unplug();
        if (in == 36) {
          EXPECT_FALSE(gp.Connected());
          EXPECT_TRUE(Shown(w, "HUD/PauseMenu")) << "pulling the pad out in the city did not pause";
          next(Done);
        }
        return true;
      case Done: return false;
    }
    return false;
  });
  EXPECT_EQ(session.Run(), 0);
  // Catches a probe that gave up early, which also ends the run.
  EXPECT_EQ(stage, Done);
}

TEST(Gamepad, APadButtonReboundInTheSettingsScreenSurvivesARestart) {
  VirtualDisplay& display = VirtualDisplay::Shared();
  ASSERT_FALSE(display.Name().empty()) << "no virtual display: " << display.Error();
  const std::string data = TempFolder("gamepad-settings");
  // Built anew for each session but with the same data folder, which is what carries the binding
  // across the restart.
  auto options = [&] {
    WindowSessionOptions o = TestWindowOptions(data);
    o.autopilot = false;
    return o;
  };
  // Stages: 0 plug in, 1 graphics screen, 2 main menu, 3 rebind, 4 move the settings focus, 5
  // close the settings, 6 finished. They live outside the block because the result is checked
  // after the first session is gone.
  int stage = 0;
  long long frame = 0, at = 0;
  {
    WindowSession session(options());
    UiFrontEnd screens(session, kUiFont);
    VirtualPad pad;
    // Into the settings with the pad alone: A on the graphics screen, the d-pad to Settings, A.
    session.SetFrameProbe([&](WindowSession& s) {
      World& w = s.GetWorld();
      const Gamepad& gp = screens.Pad();
      const long long in = ++frame - at;
      if (frame > 1500) {
        ADD_FAILURE() << "stuck at stage " << stage << " with the focus on " << gp.FocusName();
        return false;
      }
      // Down at 1, up at 3, and at 6 the count restarts, so the press repeats every six frames
      // until the stage changes.
      auto press = [&](SDL_GameControllerButton b) {
        if (in == 1) pad.Button(b, true);
        if (in == 3) pad.Button(b, false);
        if (in == 6) at = frame;
      };
      if (stage == 0 && frame == 5 && !pad.Plug()) return false;
      if (stage == 0 && gp.Connected() && !gp.FocusName().empty()) stage = 1, at = frame;
      if (stage == 1) {
        press(SDL_CONTROLLER_BUTTON_A);
        if (Shown(w, "Canvas/Main Menu")) stage = 2, at = frame;
      } else if (stage == 2) {
        press(gp.FocusName() == "Settings" ? SDL_CONTROLLER_BUTTON_A : Toward(gp, w, "Canvas/Main Menu/Settings"));
        if (Shown(w, "Canvas/SettingsScreen")) stage = 3, at = frame;
      } else if (stage == 3 && in == 2) {
        // Rebinding has to be waiting before X goes down, so that this press is taken as the new
        // button.
        screens.StartPadRebinding("jump");  // as the Jump row's pad button does
        pad.Button(SDL_CONTROLLER_BUTTON_X, true);
      } else if (stage == 3 && in == 5) {
        pad.Button(SDL_CONTROLLER_BUTTON_X, false);
        EXPECT_EQ(screens.CurrentSettings().Find("jump")->padButton, PadButton::X);
        // X belonged to another action, which gets jump's former button in exchange, so no two
        // actions share X.
        EXPECT_EQ(screens.CurrentSettings().Find("ropeTornado")->padButton, PadButton::A) << "X was not swapped";
        stage = 4, at = frame;
      } else if (stage == 4) {
        // The widgets' own focus follows the d-pad; B closes the settings.
        press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        // True on the frame where press restarts its count, meaning a whole press and release has
        // passed and the focus can be judged.
        if (at == frame) {
          EXPECT_TRUE(ImGui::GetIO().NavVisible) << "the d-pad shows no focus over the settings widgets";
          SaveScreenshot(ReadScreen(s), "gamepad_settings_focus");
          stage = 5;
        }
      } else if (stage == 5) {
        press(SDL_CONTROLLER_BUTTON_B);
        if (!Shown(w, "Canvas/SettingsScreen")) stage = 6;
      }
      return stage < 6;
    });
    EXPECT_EQ(session.Run(), 0);
  }
  ASSERT_EQ(stage, 6) << "B did not close the settings";
  // Starts as None, so the final check fails if the probe never runs.
  int afterRestart = PadButton::None;
  WindowSession again(options());
  UiFrontEnd screens(again, kUiFont);
  // One call is enough: the binding is read from the newly built front end, with no pad plugged
  // in.
  again.SetFrameProbe([&](WindowSession&) {
    afterRestart = screens.CurrentSettings().Find("jump")->padButton;
    return false;
  });
  EXPECT_EQ(again.Run(), 0);
  EXPECT_EQ(afterRestart, PadButton::X);
}
