// The screens in a real window (Xvfb, Mesa): synthetic SDL clicks at a control's rectangle call
// its method; a modal confirmation blocks the buttons behind it; a key rebinding survives a
// restart; each screen is kept as a PNG (build/screens/ui_*.png) at the usual window shapes, a
// phone held upright and small windows, the texts the UI state holds are found as pixels inside
// their rectangles, and each screen is usable there: its controls inside the window and apart,
// no text drawn under 14 px or outside its rectangle, no picture filling the window stretched.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <string>

#include "app/UiFrontEnd.h"
#include "app/WindowSession.h"
#include "core/SaveKeys.h"
#include "platform/Prefs.h"
#include "kits/ads/AdsSystem.h"
#include "kits/input/ModalRule.h"
#include "platform/Application.h"
#include "platform/character/DamageInfo.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/physics/Camera.h"
#include "platform/input/UiButton.h"
#include "platform/ui/Ui.h"
#include "runtime/app/ApplicationServices.h"
#include "runtime/ui/UiRenderer.h"
#include "tests/window/VirtualDisplay.h"
#include "tests/window/WindowHarness.h"

namespace {

using Step = std::function<bool(WindowSession&, UiFrontEnd&, long long frame)>;

// The front end of the session running now (the screen tours read what it drew).
UiFrontEnd* runningScreens = nullptr;

// Builds a window session on the shared virtual display, attaches the front end to it and calls
// step once per frame until step returns false or the session ends by itself. It returns what Run
// returns, or -1 after recording a failure when there is no display. Callers that ignore the
// result must check how far their own stages got.
int RunWithScreens(WindowSessionOptions options, const Step& step) {
  VirtualDisplay& display = VirtualDisplay::Shared();
  if (display.Name().empty()) {
    ADD_FAILURE() << "no virtual display: " << display.Error();
    return -1;
  }
  WindowSession session(std::move(options));
  // Declared after the session it refers to, so it is destroyed before it. runningScreens is set
  // anew for each run and holds only while Run is executing, so read it from inside a step.
  UiFrontEnd screens(session, kUiFont);
  runningScreens = &screens;
  long long frame = 0;
  // The counter is handed over before it is raised, so the first call sees frame 0 and a test's f
  // == 5 is the sixth call. The captures by reference hold because Run finishes before these
  // locals go away.
  session.SetFrameProbe([&](WindowSession& s) { return step(s, screens, frame++); });
  return session.Run();
}

// The shared test options with the autopilot turned off. The folder decides what a run finds
// stored: a new one gives a first launch, and passing the same one twice gives a restart.
WindowSessionOptions PlayerOptions(const std::string& dataDir) {
  WindowSessionOptions o = TestWindowOptions(dataDir);
  o.autopilot = false;
  return o;
}

// Returned as floats so that callers can resolve rectangles against it and divide by it without
// integer truncation.
Vec2 WindowSizeOf(WindowSession& s) {
  int w = 0, h = 0;
  s.Window().WindowSize(w, h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

// A left click at the middle of an object's rectangle, as SDL reports one (y down).

void PressKey(WindowSession& s, SDL_Keycode key, bool down) {
  // Pushes one half of a key press; the caller sends the release in a later frame. Only the
  // keycode is filled in, so the scancode stays zero. SDL copies the event into its queue, which
  // is why a local is enough.
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SDL_GetWindowID(s.Window().Handle());
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

// Bright, near-white pixels (the texts' colour) inside an object's drawn rectangle.
int TextPixelsIn(WindowSession& s, const Picture& p, const std::string& path) {
  // Returns -1 for a missing object, which fails any "more than" check just as an undrawn text
  // does.
  GameObject* go = ByPath(s.GetWorld(), path);
  if (!go) return -1;
  // Resolved against the picture's size and not the window's, so the rectangle is in the same
  // pixels that the loops read.
  Rect r = UiLayout::Resolve(*go, {static_cast<float>(p.width), static_cast<float>(p.height)});
  int n = 0;
  // The rectangle is cut to the picture before any pixel is read. With y = -10.5 and height 30 the
  // rows run from 0 up to, but not including, 19.
  for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(p.height, static_cast<int>(r.y + r.height)); ++y)
    for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(p.width, static_cast<int>(r.x + r.width)); ++x)
      if (p.Near(x, y, 1, 1, 1, 40)) ++n;
  return n;
}

// The path must name an existing object, since it is dereferenced before the first assertion. A
// failed assertion leaves only this function, so a caller that loops over several paths still
// checks the rest.
void ExpectText(WindowSession& s, const Picture& p, const std::string& path, const std::string& shot) {
  const UiText* text = ByPath(s.GetWorld(), path)->GetComponent<UiText>();
  ASSERT_NE(text, nullptr) << path;
  ASSERT_FALSE(text->text.empty()) << path;
  // A few bright pixels per letter at the least (small shapes draw small letters).
  int letters = 0;
  // Counts bytes other than spaces, so a UTF-8 letter of two bytes counts twice. "Main Menu" gives
  // 8 and must show more than 24 bright pixels.
  for (char c : text->text) letters += c != ' ';
  EXPECT_GT(TextPixelsIn(s, p, path), 3 * letters) << "'" << text->text << "' of " << path << " is not drawn in " << shot;
}

// Every tour walks this table in order and puts the name into the screenshot's file name. A new
// row therefore adds a picture and a full usability check to each toured screen, and lengthens the
// frames a test needs before its stuck limit.
const struct Shape {
  const char* name;
  int width, height;
} kShapes[] = {{"16x9", 1280, 720}, {"4x3", 1024, 768}, {"21x9", 1680, 720}, {"9x16", 540, 960},
               {"300x900", 300, 900}, {"480x640", 480, 640}};

// Walks up the parents and puts each name in front, so a Shop below Main Menu below Canvas becomes
// "Canvas/Main Menu/Shop", the form in which the tests look objects up.
std::string PathOf(const GameObject& go) {
  std::string path = go.name;
  for (const Transform* t = go.transform().Parent(); t; t = t->Parent()) path = t->gameObject().name + "/" + path;
  return path;
}

// Tells whether one object lies below the other in the hierarchy, in either direction. Such pairs,
// like a button and its own label, are meant to share space and are left out of the overlap check.
bool Related(const GameObject& a, const GameObject& b) {
  return a.transform().IsChildOf(b.transform()) || b.transform().IsChildOf(a.transform());
}

// Rounds to whole pixels for the failure messages, so a rectangle that misses a limit by a
// fraction can print the same number as the limit.
std::string Describe(const Rect& r) { return fmt::format("({:.0f},{:.0f} {:.0f}x{:.0f})", r.x, r.y, r.width, r.height); }

// What a player needs to read and press the screen in front (the frontmost modal one and what
// is drawn over it, or every shown control when none is modal) at this window shape: each
// control inside the window and apart from the others, every text drawn at 14 px at least and
// within its own rectangle and the window (the key caps too), and a picture that fills the
// window drawn at its own proportions.
void ExpectUsable(WindowSession& s, const Picture& p, const std::string& shot) {
  const Vec2 window{static_cast<float>(p.width), static_cast<float>(p.height)};
  const Rect whole{0, 0, window.x, window.y};
  // Built from the world on each call, so it reflects what is shown for this picture.
  // FirstReachable is an index into Order; everything from there on belongs to the screen in
  // front.
  const ModalRule rule(s.GetWorld());
  std::vector<std::pair<const GameObject*, Rect>> controls;
  // Addresses of all objects in front, controls or not. The text check further down compares them
  // with the owners of the drawn texts.
  std::set<const void*> front;
  for (size_t i = rule.FirstReachable(); i < rule.Order().size(); ++i) {
    const GameObject& go = *rule.Order()[i];
    front.insert(&go);
    const UiText* text = go.GetComponent<UiText>();
    // Something to press, a value bar or a text with content counts as a control. Plain pictures
    // and empty texts do not, so a backdrop may lie under everything without being reported as an
    // overlap.
    const bool control = go.GetComponent<UiButton>() || go.GetComponent<ValueBar>() || (text && !text->text.empty());
    if (!control || !go.GetComponent<UiRect>()) continue;
    const Rect r = UiLayout::Resolve(go, window);
    EXPECT_TRUE(RectInside(r, whole)) << PathOf(go) << " " << Describe(r) << " leaves the window in " << shot;
    // Each control is compared only with those collected before it, so every pair is checked once:
    // three controls give 0 + 1 + 2 = 3 comparisons at most.
    for (const auto& [other, at] : controls) {
      if (Related(go, *other)) continue;
      EXPECT_FALSE(RectsOverlap(r, at)) << PathOf(go) << " " << Describe(r) << " overlaps " << PathOf(*other) << " "
                                        << Describe(at) << " in " << shot;
    }
    // Added after the comparison loop, so a control is never held against itself.
    controls.emplace_back(&go, r);
  }
  // The texts and pictures below are what the renderer recorded as drawn, not what the world's
  // objects hold, so both the front end and its renderer must exist. A failed assertion ends this
  // check only; the tour goes on with the next shape.
  ASSERT_NE(runningScreens, nullptr);
  ASSERT_NE(runningScreens->Renderer(), nullptr);
  const UiRenderer& ui = *runningScreens->Renderer();
  float smallest = FLT_MAX;
  for (const UiRenderer::DrawnText& t : ui.Texts()) {
    smallest = std::min(smallest, t.pixelSize);
    EXPECT_TRUE(RectInside(t.lines, whole, 1)) << "'" << t.text << "' " << Describe(t.lines) << " leaves the window in " << shot;
    // A little room for the shadow and the letters' own margins.
    const Rect room{t.rect.x - 3, t.rect.y - 3 - t.pixelSize * 0.2f, t.rect.width + 6, t.rect.height + 6 + t.pixelSize * 0.4f};
    // The margin grows with the letters. A text at 20 px may reach 3 px out at the left and right
    // and 3 + 4 = 7 px above and below, because the height gains 6 + 8 = 14 in total.
    EXPECT_TRUE(RectInside(t.lines, room)) << "'" << t.text << "' " << Describe(t.lines) << " at " << t.pixelSize
                                           << " px does not fit its rectangle " << Describe(t.rect) << " in " << shot;
  }
  // Without any text, smallest is still FLT_MAX and there is nothing to judge.
  if (!ui.Texts().empty()) {
    EXPECT_GE(smallest, 14.0f) << "a text is drawn at " << smallest << " px in " << shot;
  }
  // No text of the screen in front covers another (a key cap its control's label); a text's
  // shadow is the same text.
  const auto& texts = ui.Texts();
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const auto& a = texts[i];
      const auto& b = texts[j];
      // Equal texts are skipped, which covers a text and its shadow but also two controls with the
      // same label. Texts whose owner is not in front are skipped too: those behind a modal screen
      // may well lie under its words.
      if (a.text == b.text || !front.count(a.owner) || !front.count(b.owner)) continue;
      EXPECT_FALSE(RectsOverlap(a.lines, b.lines)) << "'" << a.text << "' " << Describe(a.lines) << " covers '" << b.text
                                                   << "' " << Describe(b.lines) << " in " << shot;
    }
  for (const UiRenderer::DrawnPicture& picture : ui.Pictures()) {
    // The test asks whether the window lies inside the picture, so only pictures covering the
    // whole window go on; icons and panels may be stretched. Zero heights are dropped because both
    // are divisors below.
    if (!RectInside(whole, picture.rect) || picture.shown.height <= 0 || picture.rect.height <= 0) continue;
    // Compares the drawn proportions with those of the part of the image that is shown, so
    // cropping passes and stretching does not. On a 1280x720 window a 1024x576 part of a square
    // image gives 1.778 / 1.778 = 1, while the whole square gives 1.778 / 1 and fails.
    const float drawn = picture.rect.width / picture.rect.height, own = picture.shown.width / picture.shown.height;
    EXPECT_NEAR(drawn / own, 1.0f, 0.01f) << "a picture filling the window is stretched in " << shot;
  }
}

// Takes a screenshot per window shape (one shape per frame: resize, let it draw, shoot).
struct ShapeTour {
  // The name may be left out so that a test can declare a tour first and assign a named one when
  // its screen comes up.
  explicit ShapeTour(std::string name = "") : screen(std::move(name)) {}
  std::string screen;
  // The entry of kShapes last asked for, with -1 before the first call.
  int index = -1;
  // Frames still to pass before the shape last asked for is photographed.
  int wait = 0;
  // An optional extra check for the screen at hand. It runs after the general usability check, and
  // only when the window really took the shape.
  std::function<void(WindowSession&, const Picture&, const Shape&)> check;
  /// True while the tour still runs.
  bool Step(WindowSession& s) {
    // One call per frame. Call 1 asks for shape 0 and sets wait to 3, calls 2 to 4 count it down,
    // and call 5 takes the picture and asks for shape 1 at once. Six shapes thus take 1 + 6 * 4 =
    // 25 calls, and the 25th returns false.
    if (index >= 0 && wait == 0) {
      const Shape& shape = kShapes[index];
      Picture p = ReadScreen(s);
      SaveScreenshot(p, "ui_" + screen + "_" + shape.name);
      // A picture of any other size is still saved, but it is not judged: findings would be filed
      // under the wrong shape's name.
      if (p.width == shape.width && p.height == shape.height) {
        ExpectUsable(s, p, "ui_" + screen + "_" + shape.name);
        if (check) check(s, p, shape);
      } else {
        ADD_FAILURE() << screen << ": the window did not take " << shape.name;
      }
    }
    if (wait > 0) {
      --wait;
      return true;
    }
    // The call that photographs the last shape also restores 1280x720, so the clicks that follow
    // meet the usual layout again. The index is then past the end of kShapes, so a tour that has
    // returned false must not be stepped again but replaced by a new one.
    if (++index >= static_cast<int>(std::size(kShapes))) {
      SDL_SetWindowSize(s.Window().Handle(), 1280, 720);
      return false;
    }
    SDL_SetWindowSize(s.Window().Handle(), kShapes[index].width, kShapes[index].height);
    wait = 3;
    return true;
  }
};

// A stage machine driven once per frame. A stage sends its input at a fixed number of frames after
// it began and judges the result some frames later, because pushed events are handled and drawn
// only as the session runs on. Each stage starts from the screen the one before left open, so
// their order matters.
TEST(UiScreens, TheMenuIsUsedByClicksAndAModalConfirmationBlocksTheShopBehindIt) {
  enum Stage { Graphics, GraphicsTour, PickLow, MainMenu, MenuTour, Buy, Confirm, BehindTour, No, Offer, Watch, AdTour, Skip, Done } stage = Graphics;
  ShapeTour tour;
  long long stageFrame = 0;
  std::string question;
  // Remembers the frame at which the stage was entered. As stageFrame does not change within a
  // stage, a test such as f == stageFrame + 2 holds for exactly one frame and its click is sent
  // once.
  auto next = [&](Stage s, long long frame) {
    stage = s;
    stageFrame = frame;
  };
  const int status = RunWithScreens(PlayerOptions(TempFolder("ui-menu")), [&](WindowSession& s, UiFrontEnd&, long long f) {
    World& w = s.GetWorld();
    // Ends a run whose awaited screen never comes. The limit has to cover all four tours at about
    // 25 frames each, besides the waiting between them.
    if (f > 1500) {
      ADD_FAILURE() << "stuck at stage " << stage;
      return false;
    }
    switch (stage) {
      case Graphics:
        if (f > 5 && Shown(w, "Canvas/Graphics Selection")) {
          // Assigning a new tour resets the index and the wait and drops the former check, so the
          // check has to be set after the assignment.
          tour = ShapeTour("menu_graphics");
          tour.check = [](WindowSession& s, const Picture& p, const Shape&) {
            for (const char* t : {"Canvas/Graphics Selection/Heading", "Canvas/Graphics Selection/LowGraphics",
                                  "Canvas/Graphics Selection/UltraGraphics"})
              ExpectText(s, p, t, "graphics");
          };
          next(GraphicsTour, f);
        }
        return true;
      case GraphicsTour:
        if (!tour.Step(s)) next(PickLow, f);
        return true;
      case PickLow:
        // Two frames into the stage, so that the tour's return to 1280x720 has been taken in
        // before the button's place is worked out.
        if (f == stageFrame + 2) ClickAt(s, "Canvas/Graphics Selection/LowGraphics");
        // The selection disappearing is the sign that a choice was made; the preset then tells
        // whether it was the button aimed at.
        if (!Shown(w, "Canvas/Graphics Selection")) {
          const RenderQualityPreset* preset = Application::ActiveQualityPreset();
          EXPECT_TRUE(preset && preset->name == "LowQuality") << "the click did not choose Low";
          next(MainMenu, f);
        }
        return true;
      case MainMenu:
        if (Shown(w, "Canvas/Main Menu") && f > stageFrame + 3) {
          tour = ShapeTour("menu_main");
          tour.check = [](WindowSession& s, const Picture& p, const Shape& shape) {
            for (const char* t : {"Canvas/Main Menu/Play", "Canvas/Main Menu/Shop/Money", "Canvas/Main Menu/Shop/HealthValue",
                                  "Canvas/Main Menu/Shop/BuyPistol", "Canvas/Main Menu/Settings"})
              ExpectText(s, p, t, "main menu");
            if (shape.width < shape.height) return;  // the upright crop leaves the moon out
            // The background's moon shows whole, clear of the shop panel: none of its colour
            // right beside the panel's edges.
            const Rect panel = UiLayout::Resolve(*ByPath(s.GetWorld(), "Canvas/Main Menu/Shop"),
                                                 {static_cast<float>(p.width), static_cast<float>(p.height)});
            // The panel's rectangle grown by 6 px on every side, hence 12 more in width and
            // height. The panel's own area is included, so a pixel of the moon's colour on the
            // panel counts as touching as well.
            const Rect band{panel.x - 6, panel.y - 6, panel.width + 12, panel.height + 12};
            int moon = 0, touching = 0;
            for (int y = 0; y < p.height; ++y)
              for (int x = 0; x < p.width; ++x)
                if (p.Near(x, y, 1, 0.85f, 0.5f, 10)) {
                  ++moon;
                  if (RectContains(band, {static_cast<float>(x), static_cast<float>(y)})) ++touching;
                }
            // Requires the moon to be visible at all; otherwise the check for touching pixels
            // would pass on a picture without one.
            EXPECT_GT(moon, 400) << "no moon in the menu's background at " << shape.name;
            EXPECT_EQ(touching, 0) << "the moon runs under the shop panel at " << shape.name;
          };
          next(MenuTour, f);
        }
        return true;
      case MenuTour:
        if (!tour.Step(s)) next(Buy, f);
        return true;
      case Buy:
        if (f == stageFrame + 2) ClickAt(s, "Canvas/Main Menu/Shop/BuyHealth");
        if (Shown(w, "Canvas/ConfirmPurchase")) {
          // Kept so that the next stage can tell this question from another one that might have
          // replaced it while a confirmation stays open.
          question = ByPath(w, "Canvas/ConfirmPurchase/Question")->GetComponent<UiText>()->text;
          EXPECT_FALSE(question.empty());
          next(Confirm, f);
        }
        return true;
      case Confirm:
        // The pistol's buy button lies behind the question's backdrop: its click must not
        // reach the shop (which would ask about the pistol instead).
        if (f == stageFrame + 2) ClickAt(s, "Canvas/Main Menu/Shop/BuyPistol");
        // Four frames after the click, which gives a wrongly delivered press time to change the
        // question before it is compared.
        if (f == stageFrame + 6) {
          EXPECT_TRUE(Shown(w, "Canvas/ConfirmPurchase"));
          EXPECT_EQ(ByPath(w, "Canvas/ConfirmPurchase/Question")->GetComponent<UiText>()->text, question)
              << "a shop button behind the confirmation fired";
          tour = ShapeTour("menu_confirm");
          tour.check = [](WindowSession& s, const Picture& p, const Shape&) {
            for (const char* t : {"Canvas/ConfirmPurchase/Question", "Canvas/ConfirmPurchase/ConfirmYes",
                                  "Canvas/ConfirmPurchase/ConfirmNo"})
              ExpectText(s, p, t, "confirmation");
          };
          next(BehindTour, f);
        }
        return true;
      case BehindTour:
        // The tour judges only the confirmation here, since its controls are the ones in front.
        // That is also why the shop's texts behind it cannot be reported as covered.
        if (!tour.Step(s)) next(No, f);
        return true;
      case No:
        if (f == stageFrame + 2) ClickAt(s, "Canvas/ConfirmPurchase/ConfirmNo");
        if (f == stageFrame + 6) {
          EXPECT_FALSE(Shown(w, "Canvas/ConfirmPurchase")) << "No did not close the question";
          next(Offer, f);
        }
        return true;
      case Offer:
        if (f == stageFrame + 2) ClickAt(s, "Canvas/Main Menu/FreeWeapon");
        // Looked at in every frame, so the stage moves on as soon as the offer is up rather than
        // after a fixed delay.
        if (Shown(w, "Canvas/Rewarded Weapon")) next(Watch, f);
        return true;
      case Watch:
        if (f == stageFrame + 2) ClickAt(s, "Canvas/Rewarded Weapon/WatchVideo");
        // The click on the covered button goes out in the first frame in which the video is seen.
        // Its effect is judged only in the Skip stage, by the scene still being 0, which leaves it
        // the whole tour to show.
        if (AdsSystem::Current()->OnScreen()) {
          // The offer's own button lies under the video: a click there must not start the game.
          ClickAt(s, "Canvas/Rewarded Weapon/PlayWithoutReward");
          tour = ShapeTour("ad_rewarded");
          next(AdTour, f);
        }
        if (f > stageFrame + 60) {
          ADD_FAILURE() << "no rewarded video came";
          return false;
        }
        return true;
      case AdTour:
        if (!tour.Step(s)) next(Skip, f);
        return true;
      case Skip:
        // The video has to outlast the tour. If it has already ended, that is reported by itself,
        // because the close click would otherwise land on whatever lies below.
        if (f == stageFrame + 2) {
          EXPECT_EQ(w.ActiveSceneIndex(), 0) << "a click went through the ad";
          if (!AdsSystem::Current()->OnScreen()) {
            ADD_FAILURE() << "the video ended by itself before the test could close it";
            return false;
          }
          const Vec2 window = WindowSizeOf(s);
          Rect close = UiFrontEnd::AdCloseRect(window);
          SDL_Event e{};
          e.type = SDL_MOUSEBUTTONDOWN;
          e.button.windowID = SDL_GetWindowID(s.Window().Handle());
          e.button.button = SDL_BUTTON_LEFT;
          e.button.x = static_cast<int>(close.x + close.width / 2);
          // The close rectangle is measured from the bottom and SDL's y from the top. In a window
          // 720 high, a button at y = 660 with height 40 has its middle at 680 and is clicked at
          // 40.
          e.button.y = static_cast<int>(window.y - (close.y + close.height / 2));
          SDL_PushEvent(&e);
        }
        if (f == stageFrame + 6) {
          EXPECT_FALSE(AdsSystem::Current()->OnScreen()) << "the video did not close";
          // The newest entry is the video just closed. The list is checked for being empty first,
          // so that back() is not called without an element.
          const auto& shows = AdsSystem::Current()->Shows();
          EXPECT_TRUE(!shows.empty() && shows.back().result == ShowResult::Skipped) << "closing early did not skip";
          next(Done, f);
        }
        return true;
      case Done: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  // Several paths end the run early, so only reaching Done shows that every stage had its turn.
  EXPECT_EQ(stage, Done);
}

TEST(UiScreens, ARebindingMadeInTheSettingsScreenSurvivesARestart) {
  // One folder for both runs: the second session can learn of the new key only from what the first
  // left there.
  const std::string data = TempFolder("ui-settings");
  int stage = 0;
  long long at = 0;
  ShapeTour tour("settings");
  RunWithScreens(PlayerOptions(data), [&](WindowSession& s, UiFrontEnd& ui, long long f) {
    World& w = s.GetWorld();
    // Gives up without a message of its own; the assertion on stage after the run tells how far it
    // got.
    if (f > 1200) return false;
    // The comma joins the click and the change of stage under the one condition, so the click is
    // sent once although f > 5 stays true.
    if (stage == 0 && f > 5) ClickAt(s, "Canvas/Graphics Selection/MediumGraphics"), stage = 1;
    if (stage == 1 && Shown(w, "Canvas/Main Menu")) ClickAt(s, "Canvas/Main Menu/Settings"), stage = 2;
    if (stage == 2 && Shown(w, "Canvas/SettingsScreen")) {
      ui.StartRebinding("jump");  // as the Jump row's key button does
      // Pressed while the rebinding waits for a key, so the press is taken as the new binding. The
      // release follows three frames later, in stage 3.
      PressKey(s, SDLK_j, true);
      stage = 3, at = f;
    }
    if (stage == 3 && f > at + 2) {
      PressKey(s, SDLK_j, false);
      // SDL's keycodes for letters are their lower-case ASCII values, so SDLK_j and 'j' are the
      // same number.
      EXPECT_EQ(ui.CurrentSettings().Find("jump")->key, 'j');
      stage = 4;
    }
    // The tour's last call returns false, which also ends the session.
    if (stage == 4) return tour.Step(s);
    return true;
  });
  ASSERT_EQ(stage, 4);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(data) / "settings.json"));
  // Zero is no letter's keycode, so the final check fails if the second session never reaches its
  // first frame.
  int keyAfterRestart = 0;
  RunWithScreens(PlayerOptions(data), [&](WindowSession&, UiFrontEnd& ui, long long f) {
    keyAfterRestart = ui.CurrentSettings().Find("jump")->key;
    // The third call, with f = 2, ends the run; each call has overwritten the value, so the last
    // reading counts.
    return f < 2;
  });
  EXPECT_EQ(keyAfterRestart, 'j');
}

}  // namespace

namespace {

// A finger at a point given as shares of the window (from the bottom left).
void Finger(Uint32 type, Vec2 share) {
  // SDL gives touches as shares of the window from the top left, hence the flip: a share of 0.3
  // from the bottom is sent as 0.7. The fixed id 9 ties down, motion and up into one gesture and
  // keeps it apart from TouchAt's finger 7.
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = 9;
  e.tfinger.x = share.x;
  e.tfinger.y = 1 - share.y;
  SDL_PushEvent(&e);
}

// Leaves height out, so a player who merely drops or settles on the ground does not count as
// having walked.
float FlatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Sends the down or the up of a touch at the control's middle. A middle of (640, 180) in a
// 1280x720 window becomes x = 0.5 and y = 1 - 0.25 = 0.75. The rectangle is resolved again for
// each half.
void TouchAt(WindowSession& s, const std::string& path, bool down) {
  GameObject* go = ByPath(s.GetWorld(), path);
  ASSERT_NE(go, nullptr) << path;
  const Vec2 window = WindowSizeOf(s);
  Rect r = UiLayout::Resolve(*go, window);
  SDL_Event e{};
  e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
  e.tfinger.fingerId = 7;
  e.tfinger.x = (r.x + r.width / 2) / window.x;
  e.tfinger.y = 1 - (r.y + r.height / 2) / window.y;
  SDL_PushEvent(&e);
}

// Screens the game shows by its rules, opened here directly for their pictures.
const char* const kGameScreens[] = {"HUD/Wasted", "HUD/Rewarded Weapon", "HUD/MissionSuccess", "HUD/NotEnoughCash",
                                    "HUD/MissionStartedNotification"};

// The same kind of stage machine as in the menu test, carried from the menu into the game. Stages
// close the screen they opened before handing on, because a modal screen left up would block the
// next stage's input and be the one its tour judges.
TEST(UiScreens, TheGameScreensAreDrawnAndUsedByKeysClicksAndTouch) {
  enum Stage { Menu, Play, HouseAd, HouseTour, HouseClose, Hud, HudTour, Pause, PauseTour, Resume, Map, MapTour, MapClose, Touch, Shop, ShopTour, Screens, Done };
  Stage stage = Menu;
  long long stageFrame = 0;
  ShapeTour tour;
  size_t screen = 0;
  bool weaponsShown = false;
  Vec3 walkFrom;
  auto next = [&](Stage s, long long frame) {
    stage = s;
    stageFrame = frame;
  };
  // Makes a tour check from a list of paths. The list is captured by value because the check is
  // kept in the tour and called many frames after this call has returned.
  auto texts = [](std::vector<std::string> paths) {
    return [paths](WindowSession& s, const Picture& p, const Shape&) {
      for (const std::string& t : paths) ExpectText(s, p, t, "game");
    };
  };
  const int status = RunWithScreens(PlayerOptions(TempFolder("ui-game")), [&](WindowSession& s, UiFrontEnd& ui, long long f) {
    World& w = s.GetWorld();
    if (f > 4000) {
      ADD_FAILURE() << "stuck at stage " << stage;
      return false;
    }
    // Frames since the stage was entered. A stage's first call comes one frame after next, so it
    // sees 1, not 0; only the opening stage starts from 0.
    const long long in = f - stageFrame;
    switch (stage) {
      case Menu:
        if (f == 5) ClickAt(s, "Canvas/Graphics Selection/HighGraphics");
        if (Shown(w, "Canvas/Main Menu")) next(Play, f);
        return true;
      case Play:
        if (in == 2) ClickAt(s, "Canvas/Main Menu/Play");
        if (w.ActiveSceneIndex() == 1 && Shown(w, "HUD/PlayerControls")) next(HouseAd, f);
        return true;
      case HouseAd:
        // The game opens on the house interstitial; its close button comes after a while.
        if (Shown(w, "HouseInterstitial/Close")) {
          // The close button is what starts this tour, so the interstitial is photographed with
          // the control the player needs to leave it.
          EXPECT_FALSE(ui.MouseLook()) << "the interstitial keeps the mouse captured";
          tour = ShapeTour("game_house_interstitial");
          next(HouseTour, f);
        } else if (in > 60 && !Shown(w, "HouseInterstitial")) {
          // Reached when no interstitial is up after 60 frames; the test then goes on without its
          // tour instead of waiting for a screen that may not come.
          next(Hud, f);
        }
        return true;
      case HouseTour:
        if (!tour.Step(s)) next(HouseClose, f);
        return true;
      case HouseClose:
        if (in == 2) ClickAt(s, "HouseInterstitial/Close");
        if (in == 6) {
          EXPECT_FALSE(Shown(w, "HouseInterstitial")) << "its close button did not close it";
          next(Hud, f);
        }
        return true;
      case Hud:
        if (in == 20) {
          EXPECT_TRUE(ui.MouseLook()) << "on foot the mouse turns the camera";
          tour = ShapeTour("game_hud");
          tour.check = texts({"HUD/MoneyText", "HUD/Pause", "HUD/Weapons", "HUD/PlayerControls/Fire",
                              "HUD/MiniMapPanel/OpenMap", "HUD/BubbleText"});
          next(HudTour, f);
        }
        return true;
      case HudTour:
        if (!tour.Step(s)) next(Pause, f);
        return true;
      case Pause:
        // Press and release go out in different frames, so that the key is seen held for at least
        // one frame.
        if (in == 1) PressKey(s, SDLK_ESCAPE, true);
        if (in == 2) PressKey(s, SDLK_ESCAPE, false);
        if (in == 6) {
          EXPECT_TRUE(Shown(w, "HUD/PauseMenu")) << "Escape did not pause";
          EXPECT_FALSE(ui.MouseLook()) << "the pause menu keeps the mouse captured";
          tour = ShapeTour("game_pause");
          tour.check = texts({"HUD/PauseMenu/ResumeGame", "HUD/PauseMenu/Settings", "HUD/PauseMenu/GoToMainMenu",
                              "HUD/PauseMenu/RatePanel/Text"});
          next(PauseTour, f);
        }
        return true;
      case PauseTour:
        if (!tour.Step(s)) next(Resume, f);
        return true;
      case Resume:
        if (in == 2) ClickAt(s, "HUD/PauseMenu/ResumeGame");
        if (in == 6) {
          EXPECT_FALSE(Shown(w, "HUD/PauseMenu")) << "Resume was not pressed";
          EXPECT_EQ(w.TimeScale(), 1.0f);
          next(Map, f);
        }
        return true;
      case Map:
        if (in == 1) PressKey(s, SDLK_m, true);
        if (in == 2) PressKey(s, SDLK_m, false);
        if (in == 8) {
          EXPECT_TRUE(Shown(w, "HUD/BigMapPanel")) << "M did not open the map";
          tour = ShapeTour("game_bigmap");
          tour.check = texts({"HUD/BigMapPanel/CloseMap", "HUD/BigMapPanel/ZoomIn"});
          next(MapTour, f);
        }
        return true;
      case MapTour:
        if (!tour.Step(s)) next(MapClose, f);
        return true;
      case MapClose:
        if (in == 2) ClickAt(s, "HUD/BigMapPanel/CloseMap");
        if (in == 6) {
          EXPECT_FALSE(Shown(w, "HUD/BigMapPanel")) << "Close did not close the map";
          // The panel's state before the touch. The next stage asks only that it changed, so it
          // does not matter whether the panel was open or closed here.
          weaponsShown = Shown(w, "HUD/WeaponsPanel");
          next(Touch, f);
        }
        return true;
      case Touch:
        // A touch on the Weapons control toggles the weapons panel, as its key does.
        if (in == 2) TouchAt(s, "HUD/Weapons", true);
        if (in == 3) TouchAt(s, "HUD/Weapons", false);
        if (in == 30) {
          EXPECT_NE(Shown(w, "HUD/WeaponsPanel"), weaponsShown) << "the touch did not reach the control";
        }
        // A thumb in the lower left, away from the controls, dragged up walks the player; let
        // go, the player stands.
        if (in == 32) Finger(SDL_FINGERDOWN, {0.22f, 0.3f});
        // Eight motions, from 0.32 in frame 33 to 0.46 in frame 40. The finger then rests at 0.46,
        // which is where it is lifted later on.
        if (in > 32 && in <= 40) Finger(SDL_FINGERMOTION, {0.22f, 0.3f + 0.02f * static_cast<float>(in - 32)});
        // Measured from the end of the drag, so the 79 frames up to the comparison are all walked
        // with the stick held still.
        if (in == 41) walkFrom = PlayerCharacter::Instance()->GetPosition();
        if (in == 120) {
          EXPECT_GT(FlatDistance(PlayerCharacter::Instance()->GetPosition(), walkFrom), 1.0f) << "the stick did not walk";
          Finger(SDL_FINGERUP, {0.22f, 0.46f});
        }
        // Thirty frames after the finger was lifted, so that slowing down is over before standing
        // still is measured for 40 frames.
        if (in == 150) walkFrom = PlayerCharacter::Instance()->GetPosition();
        if (in == 190) {
          EXPECT_LT(FlatDistance(PlayerCharacter::Instance()->GetPosition(), walkFrom), 0.3f) << "still walking after letting go";
          ByPath(w, "HUD/ShopMenu")->SetActive(true);  // as walking into the shop does
          next(Shop, f);
        }
        return true;
      case Shop:
        if (in == 3) {
          tour = ShapeTour("game_shop");
          tour.check = texts({"InGameShop/Money", "InGameShop/HealthValue", "InGameShop/RiflePrice",
                              "HUD/ShopMenu/BuyRifle", "HUD/ShopMenu/ShopPause"});
          next(ShopTour, f);
        }
        return true;
      case ShopTour:
        if (!tour.Step(s)) {
          // Hidden again so that the shop is not in front of, or behind, the screens pictured
          // next.
          ByPath(w, "HUD/ShopMenu")->SetActive(false);
          next(Screens, f);
        }
        return true;
      case Screens:
        // This stage repeats for each entry of kGameScreens: shown in frame 1, its tour made in
        // frame 3, stepped from frame 4 on, then hidden.
        if (screen >= std::size(kGameScreens)) {
          next(Done, f);
          return true;
        }
        if (in == 1) ByPath(w, kGameScreens[screen])->SetActive(true);
        if (in == 3) {
          std::string name = kGameScreens[screen];
          // Drops the part up to the slash, so "HUD/Wasted" is photographed as "game_Wasted".
          tour = ShapeTour("game_" + name.substr(name.find('/') + 1));
          std::vector<std::string> shown;
          // Collects the direct children that hold a text now, whatever the screen is; texts
          // nested deeper are left to the general usability check.
          for (Transform* child : ByPath(w, name)->transform().Children())
            if (const UiText* t = child->gameObject().GetComponent<UiText>(); t && !t->text.empty())
              shown.push_back(name + "/" + child->gameObject().name);
          tour.check = texts(shown);
        }
        // The frame test comes first so that Step is not called before frame 3 has made this
        // screen's tour; until then the variable still holds the finished tour of the screen
        // before.
        if (in > 3 && !tour.Step(s)) {
          ByPath(w, kGameScreens[screen])->SetActive(false);
          ++screen;
          // Restarts the count for the next entry while the stage itself stays the same.
          stageFrame = f;
        }
        return true;
      case Done: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, Done);
}

}  // namespace

namespace {

// The opener a desktop would run, replaced by a script that writes down how it was started.
std::string RecordingOpener(const std::string& folder) {
  const std::string script = folder + "/opener.sh";
  // Each start appends two lines, the number of arguments and the first argument, to opened.txt
  // beside the script, wherever it is started from. The temporary stream is closed at the end of
  // the statement, so the script is complete before it can be run.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n";
  // The file must be executable to be started as a program, which a newly written one is not.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

TEST(UiScreens, RateNowAndRateUsOpenTheStorePageWithTheOpenerAndQuitClosesTheWindow) {
  const std::string data = TempFolder("ui-links");
  WindowSessionOptions options = PlayerOptions(data);
  options.application = DesktopApplication();
  // Replaced before the session is made, so both links of this test go to the script and no
  // browser is started.
  options.application.opener = RecordingOpener(data);
  enum Stage { Menu, Play, Pause, RateUs, RateNow, Back, Quit, Closed } stage = Menu;
  long long stageFrame = 0;
  std::vector<std::string> links;
  auto next = [&](Stage s, long long f) { stage = s, stageFrame = f; };
  const int status = RunWithScreens(std::move(options), [&](WindowSession& s, UiFrontEnd&, long long f) {
    World& w = s.GetWorld();
    if (f > 3000) {
      ADD_FAILURE() << "stuck at stage " << stage;
      return false;
    }
    const long long in = f - stageFrame;
    switch (stage) {
      case Menu:
        if (f == 5) ClickAt(s, "Canvas/Graphics Selection/LowGraphics");
        if (Shown(w, "Canvas/Main Menu") && in > 10) {
          EXPECT_TRUE(Shown(w, "Canvas/Main Menu/Quit")) << "the window's main menu offers Quit";
          next(Play, f);
        }
        return true;
      case Play:
        if (in == 2) ClickAt(s, "Canvas/Main Menu/Play");
        // The game opens on the house interstitial; its close button comes after a while.
        if (Shown(w, "HouseInterstitial/Close") && in % 10 == 0) ClickAt(s, "HouseInterstitial/Close");
        // The 90 frames matter because "no interstitial shown" is also true before it has come up;
        // leaving earlier would let it cover the pause menu.
        if (in > 90 && w.ActiveSceneIndex() == 1 && Shown(w, "HUD/PlayerControls") && !Shown(w, "HouseInterstitial"))
          next(Pause, f);
        return true;
      case Pause:
        if (in == 2) PressKey(s, SDLK_ESCAPE, true);
        if (in == 3) PressKey(s, SDLK_ESCAPE, false);
        if (in > 3 && Shown(w, "HUD/PauseMenu")) next(RateUs, f);
        return true;
      case RateUs:
        if (in == 2) ClickAt(s, "HUD/PauseMenu/RateUs");
        if (in == 6) next(RateNow, f);
        return true;
      case RateNow:
        if (in == 2) ClickAt(s, "HUD/PauseMenu/RatePanel/RateNow");
        if (in == 6) {
          // Copied out while the session is running, to be compared with the script's record after
          // it has ended.
          links = ApplicationServices::Current().OpenedLinks();
          // Waits for the started scripts to finish, so that opened.txt is complete when it is
          // read below.
          EXPECT_EQ(ApplicationServices::Current().WaitForOpeners(), 0);
          next(Back, f);
        }
        return true;
      case Back:
        if (in == 2) ClickAt(s, "HUD/PauseMenu/GoToMainMenu");
        if (w.ActiveSceneIndex() == 0 && Shown(w, "Canvas/Main Menu") && in > 10) next(Quit, f);
        return true;
      case Quit:
        if (in == 2) ClickAt(s, "Canvas/Main Menu/Quit");
        // The window closes within a few frames of the click; the probe runs no more.
        if (in > 30) {
          ADD_FAILURE() << "Quit did not close the window";
          // Moves off Quit so that the check after the run fails too. In the expected course the
          // stage is still Quit at the end, since the closing window stops the calls.
          stage = Closed;
          return false;
        }
        return true;
      case Closed: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, Quit) << "the session ended before Quit was pressed";
  // Asserted, not just expected, because the elements are indexed below; the same holds for the
  // four lines, two for each link.
  ASSERT_EQ(links.size(), 2u);
  std::ifstream in(std::filesystem::path(data) / "opened.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Each link reached the opener as its one argument, the encoded address as it was asked for.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "1");
  EXPECT_EQ(lines[1], links[0]);
  EXPECT_EQ(lines[2], "1");
  EXPECT_EQ(lines[3], links[1]);
  for (const std::string& link : links) EXPECT_TRUE(link.starts_with("https://")) << link << " opens nothing on a desktop";
}

}  // namespace

namespace {

// The four numbers a graphics choice stores, compared as a whole by the defaulted equality.
struct StoredGraphics {
  int level, vehicles, humans, viewDistance;
  bool operator==(const StoredGraphics&) const = default;
};
StoredGraphics ReadStoredGraphics() {
  // The fallback of -1 marks a key that was not stored, so a choice that leaves one out differs
  // from a choice that stores it.
  return {Prefs::GetInt(SaveKeys::Graphics, -1), Prefs::GetInt(SaveKeys::VehicleCount, -1),
          Prefs::GetInt(SaveKeys::HumanCount, -1), Prefs::GetInt(SaveKeys::ViewDistance, -1)};
}

TEST(UiScreens, TheSettingsGraphicsLevelStoresWhatTheFirstLaunchChoiceStoresAndTheNextLoadAppliesIt) {
  // Each row names one level three ways: the stored number, the first launch's button and the
  // preset that must be active. Low is no case here because the second run starts from it, so a
  // change to it could not be seen.
  const struct {
    int level;
    const char* firstLaunchButton;
    const char* preset;
  } cases[] = {{3, "UltraGraphics", "UltraQuality"}, {1, "MediumGraphics", "MediumQuality"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    // What the first launch stores for the level.
    StoredGraphics firstLaunch{};
    // A folder of its own, since the selection has to come up as on a first launch. What it stores
    // is the measure for the settings run below.
    RunWithScreens(PlayerOptions(TempFolder("ui-graphics-first")), [&](WindowSession& s, UiFrontEnd&, long long f) {
      if (f == 5) ClickAt(s, std::string("Canvas/Graphics Selection/") + c.firstLaunchButton);
      if (f > 5 && Shown(s.GetWorld(), "Canvas/Main Menu")) {
        firstLaunch = ReadStoredGraphics();
        return false;
      }
      // Gives up after 600 frames. firstLaunch then keeps its zeros, and the assertion on the
      // level fails because the cases use 3 and 1.
      return f < 600;
    });
    ASSERT_EQ(firstLaunch.level, c.level);
    // Low at the first launch, then the level from the settings screen.
    int stage = 0;
    long long at = 0;
    RunWithScreens(PlayerOptions(TempFolder("ui-graphics-settings")), [&](WindowSession& s, UiFrontEnd&, long long f) {
      World& w = s.GetWorld();
      if (f > 1500) {
        ADD_FAILURE() << "stuck at stage " << stage;
        return false;
      }
      if (stage == 0 && f == 5) ClickAt(s, "Canvas/Graphics Selection/LowGraphics"), stage = 1;
      if (stage == 1 && Shown(w, "Canvas/Main Menu")) ClickAt(s, "Canvas/Main Menu/Settings"), stage = 2;
      if (stage == 2 && Shown(w, "Canvas/SettingsScreen")) {
        SettingsScreen::ChooseGraphics(c.level);  // as the Graphics box does
        EXPECT_EQ(ReadStoredGraphics(), firstLaunch) << "the settings store other numbers than the first launch";
        // Choosing a level only stores it. The preset picked at the first launch must stay active
        // until a scene is loaded.
        EXPECT_EQ(Application::ActiveQualityPreset()->name, "LowQuality") << "the level applies before the next load";
        PressKey(s, SDLK_ESCAPE, true);
        stage = 3, at = f;
      }
      if (stage == 3 && f == at + 1) PressKey(s, SDLK_ESCAPE, false);
      // Play is clicked only once the settings screen is gone, so that the click reaches the menu.
      // It loads the next scene, which is the moment the stored level should take effect.
      if (stage == 3 && f > at + 3 && !Shown(w, "Canvas/SettingsScreen")) ClickAt(s, "Canvas/Main Menu/Play"), stage = 4;
      if (stage == 4 && w.ActiveSceneIndex() == 1) {
        EXPECT_EQ(Application::ActiveQualityPreset()->name, c.preset) << "the next scene load did not apply the level";
        stage = 5;
        return false;
      }
      return true;
    });
    EXPECT_EQ(stage, 5);
  }
}

}  // namespace

namespace {

// Takes SDL's own window pixels, with y running down from the top, unlike Finger, which takes
// shares from the bottom left. The relative movement is used for motions only, and those report
// the left button as held, as in a drag.
void Mouse(WindowSession& s, Uint32 type, Vec2 at, Vec2 rel = {}) {
  SDL_Event e{};
  e.type = type;
  const Uint32 id = SDL_GetWindowID(s.Window().Handle());
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = id;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = static_cast<int>(at.x), e.motion.y = static_cast<int>(at.y);
    e.motion.xrel = static_cast<int>(rel.x), e.motion.yrel = static_cast<int>(rel.y);
  } else {
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<int>(at.x), e.button.y = static_cast<int>(at.y);
  }
  SDL_PushEvent(&e);
}

// Stages as in the tests above, for input that lasts over several frames: a mouse drag on the map
// and a finger walking while the shop is open.
TEST(UiScreens, TheBigMapFollowsALeftButtonDragAndATouchOnlyPlayerWalksBesideTheShopAndClosesIt) {
  enum Stage { Menu, Play, Keys, OpenMap, Drag, CloseMap, Walk, Close, Done } stage = Menu;
  long long stageFrame = 0;
  Vec3 mapFrom, walkFrom;
  auto next = [&](Stage st, long long f) { stage = st, stageFrame = f; };
  const int status = RunWithScreens(PlayerOptions(TempFolder("ui-drag")), [&](WindowSession& s, UiFrontEnd&, long long f) {
    World& w = s.GetWorld();
    if (f > 3000) {
      ADD_FAILURE() << "stuck at stage " << stage;
      return false;
    }
    const long long in = f - stageFrame;
    const Vec2 window = WindowSizeOf(s);
    switch (stage) {
      case Menu:
        if (f == 5) ClickAt(s, "Canvas/Graphics Selection/LowGraphics");
        if (Shown(w, "Canvas/Main Menu") && f > 10) next(Play, f);
        return true;
      case Play:
        if (in == 2) ClickAt(s, "Canvas/Main Menu/Play");
        if (Shown(w, "HouseInterstitial/Close") && in % 10 == 0) ClickAt(s, "HouseInterstitial/Close");
        if (in > 90 && w.ActiveSceneIndex() == 1 && Shown(w, "HUD/PlayerControls") && !Shown(w, "HouseInterstitial"))
          next(Keys, f);
        return true;
      case Keys: {
        // A game key hides the touch-only controls (Fire's label goes); the first touch brings
        // them back. The controls a key works carry its name (the Weapons button: "V").
        auto pixels = [&](const std::string& path, float r, float g, float b) {
          // Takes a new picture on every call, so it counts what is on the screen in the frame in
          // which it is used.
          Picture p = ReadScreen(s);
          Rect rect = UiLayout::Resolve(*ByPath(w, path), {static_cast<float>(p.width), static_cast<float>(p.height)});
          int n = 0;
          for (int y = std::max(0, static_cast<int>(rect.y)); y < std::min(p.height, static_cast<int>(rect.y + rect.height)); ++y)
            for (int x = std::max(0, static_cast<int>(rect.x)); x < std::min(p.width, static_cast<int>(rect.x + rect.width)); ++x)
              if (p.Near(x, y, r, g, b, 40)) ++n;
          return n;
        };
        if (in == 2) PressKey(s, SDLK_w, true);
        if (in == 3) PressKey(s, SDLK_w, false);
        if (in == 8) {
          SaveScreenshot(ReadScreen(s), "ui_game_keys_in_use");
          // Allows a few white pixels of the scene behind. The same count must exceed 12 after the
          // touch, so the two limits leave a gap between hidden and shown.
          EXPECT_LT(pixels("HUD/PlayerControls/Fire", 1, 1, 1), 8) << "Fire is drawn while the player uses the keys";
          EXPECT_GT(pixels("HUD/Weapons", 1, 0.9f, 0.45f), 6) << "the Weapons control does not show its key";
          // The two counts are added, so a key cap on either of the two controls is enough.
          EXPECT_GT(pixels("HUD/PlayerControls/Jump", 1, 0.9f, 0.45f) + pixels("HUD/PlayerControls/Rope", 1, 0.9f, 0.45f), 0)
              << "hidden controls' keys are drawn, or Rope shows none";
          // A short tap at a spot in the upper part of the window; what matters is only that a
          // finger was used at all.
          Finger(SDL_FINGERDOWN, {0.62f, 0.8f});
        }
        if (in == 9) Finger(SDL_FINGERUP, {0.62f, 0.8f});
        if (in == 14) {
          SaveScreenshot(ReadScreen(s), "ui_game_after_touch");
          EXPECT_GT(pixels("HUD/PlayerControls/Fire", 1, 1, 1), 12) << "Fire did not come back with the first touch";
          next(OpenMap, f);
        }
        return true;
      }
      case OpenMap:
        if (in == 1) PressKey(s, SDLK_m, true);
        if (in == 2) PressKey(s, SDLK_m, false);
        if (in == 8) {
          EXPECT_TRUE(Shown(w, "HUD/BigMapPanel"));
          // The map camera's place before the drag; following the drag shows as a move of this
          // camera.
          mapFrom = ByPath(w, "BigMap Camera")->transform().GetPosition();
          next(Drag, f);
        }
        return true;
      case Drag: {
        // A drag to the right across the map's middle, away from its buttons (SDL's y runs down).
        const Vec2 start{window.x * 0.4f, window.y * 0.5f};
        if (in == 1) Mouse(s, SDL_MOUSEBUTTONDOWN, start);
        // Ten motions of 20 px each, in frames 2 to 11, ending 200 px right of the start, where
        // the button is released. In a window 1280 wide that is from x = 512 to 712. Position and
        // relative movement agree at each step.
        if (in > 1 && in <= 11) Mouse(s, SDL_MOUSEMOTION, {start.x + 20.0f * static_cast<float>(in - 1), start.y}, {20, 0});
        if (in == 12) Mouse(s, SDL_MOUSEBUTTONUP, {start.x + 200, start.y});
        if (in == 16) {
          const Vec3 now = ByPath(w, "BigMap Camera")->transform().GetPosition();
          EXPECT_GT(std::hypot(now.x - mapFrom.x, now.z - mapFrom.z), 1.0f) << "the big map did not follow the drag";
          next(CloseMap, f);
        }
        return true;
      }
      case CloseMap:
        if (in == 2) ClickAt(s, "HUD/BigMapPanel/CloseMap");
        if (in == 6) {
          EXPECT_FALSE(Shown(w, "HUD/BigMapPanel"));
          ByPath(w, "HUD/ShopMenu")->SetActive(true);  // as walking into the shop entrance does
          next(Walk, f);
        }
        return true;
      case Walk:
        // A thumb in the lower left, beside the shop's panel, walks.
        if (in == 2) Finger(SDL_FINGERDOWN, {0.12f, 0.3f});
        // The same upward drag as in the touch test, ending at 0.46, but at 0.12 of the width
        // instead of 0.22 to stay clear of the shop's panel.
        if (in > 2 && in <= 10) Finger(SDL_FINGERMOTION, {0.12f, 0.3f + 0.02f * static_cast<float>(in - 2)});
        if (in == 11) walkFrom = PlayerCharacter::Instance()->GetPosition();
        if (in == 80) {
          EXPECT_GT(FlatDistance(PlayerCharacter::Instance()->GetPosition(), walkFrom), 1.0f)
              << "the stick does not walk while the shop is up";
          Finger(SDL_FINGERUP, {0.12f, 0.46f});
          // Puts the shop up whatever the walk did to it, so that the Close stage has something to
          // close.
          ByPath(w, "HUD/ShopMenu")->SetActive(true);  // still in the entrance
          next(Close, f);
        }
        return true;
      case Close:
        if (in == 2) TouchAt(s, "HUD/ShopMenu/CloseShop", true);
        if (in == 3) TouchAt(s, "HUD/ShopMenu/CloseShop", false);
        if (in == 8) {
          EXPECT_FALSE(Shown(w, "HUD/ShopMenu")) << "the shop's Close control did not close it";
          // Time must run at its normal rate once the shop is closed.
          EXPECT_EQ(w.TimeScale(), 1.0f);
          next(Done, f);
        }
        return true;
      case Done: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, Done);
}

}  // namespace

namespace {

// Strongly red pixels inside a rectangle of the picture (x, y from the bottom left).
int RedPixels(const Picture& p, Rect r) {
  int n = 0;
  for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(p.height, static_cast<int>(r.y + r.height)); ++y)
    for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(p.width, static_cast<int>(r.x + r.width)); ++x) {
      const uint8_t* c = p.At(x, y);
      // Red has to be strong by itself and stand out from green. (200, 60, 60) counts, while (150,
      // 85, 85) does not, because 150 is not above 85 + 80 = 165.
      if (c[0] > 140 && c[1] < 90 && c[2] < 90 && c[0] > c[1] + 80) ++n;
    }
  return n;
}

TEST(UiScreens, AHitOnThePlayerFlashesTheEdgesAndPointsToWhereItCameFrom) {
  const struct {
    const char* side;
    float rightOfCamera;  // metres along the camera's right
  } cases[] = {{"right", 12}, {"left", -12}};
  // A full session for each side, so the flash of the first hit cannot show in the picture of the
  // second.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    int stage = 0;
    long long at = 0;
    int edgeBefore = 0;
    RunWithScreens(PlayerOptions(TempFolder("ui-hurt")), [&](WindowSession& s, UiFrontEnd&, long long f) {
      World& w = s.GetWorld();
      if (f > 2000) {
        ADD_FAILURE() << "stuck at stage " << stage;
        return false;
      }
      if (stage == 0 && f == 5) ClickAt(s, "Canvas/Graphics Selection/LowGraphics"), stage = 1;
      if (stage == 1 && Shown(w, "Canvas/Main Menu")) ClickAt(s, "Canvas/Main Menu/Play"), stage = 2, at = f;
      if (stage == 2) {
        if (Shown(w, "HouseInterstitial/Close") && (f - at) % 10 == 0) ClickAt(s, "HouseInterstitial/Close");
        if (f - at > 90 && w.ActiveSceneIndex() == 1 && Shown(w, "HUD/PlayerControls") && !Shown(w, "HouseInterstitial"))
          stage = 3, at = f;
        return true;
      }
      const Picture p = ReadScreen(s);
      const float wpx = static_cast<float>(p.width), hpx = static_cast<float>(p.height);
      // The uppermost 20 rows, as the pictures count y from the bottom.
      const Rect top{0, hpx - 20, wpx, 20};
      if (stage == 3 && f == at + 2) {
        // Red already in the strip before the hit, so that scenery of that colour is not taken for
        // the flash.
        edgeBefore = RedPixels(p, top);
        // A hit from a point beside the camera.
        GameObject* sender = ByPath(w, "SpawnPoints/Spawn0");
        const Transform& view = Camera::Main()->gameObject().transform();
        // Twelve metres to the side and two ahead as seen from the camera, so the hit comes
        // clearly from the right or the left whichever way the player faces.
        sender->transform().SetPosition(view.GetPosition() + view.Right() * c.rightOfCamera + view.Forward() * 2);
        DamageInfo hit;
        hit.value = 5;
        hit.sender = &sender->transform();
        PlayerCharacter::Instance()->TakeDamage(hit);
        // The hit is dealt in this frame and judged in the next, when the picture read contains a
        // frame drawn after it.
        stage = 4, at = f;
      }
      if (stage == 4 && f == at + 1) {
        SaveScreenshot(p, std::string("ui_game_hurt_from_") + c.side);
        // Five pixels more per column of the 20 rows, a quarter of the strip: 6400 of 25600 pixels
        // in a window 1280 wide.
        EXPECT_GT(RedPixels(p, top), edgeBefore + static_cast<int>(wpx) * 5) << "the edges did not flash";
        // Two mirrored fields at middle height. In a 1280x720 picture they span x from 128 to 448
        // and from 832 to 1152, with y from 216 to 504. The outer tenth on each side is left out,
        // so the flashing edges weigh less in the comparison.
        const Rect leftSide{wpx * 0.1f, hpx * 0.3f, wpx * 0.25f, hpx * 0.4f};
        const Rect rightSide{wpx * 0.65f, hpx * 0.3f, wpx * 0.25f, hpx * 0.4f};
        const int towards = RedPixels(p, c.rightOfCamera > 0 ? rightSide : leftSide);
        const int away = RedPixels(p, c.rightOfCamera > 0 ? leftSide : rightSide);
        EXPECT_GT(towards, away + 100) << "no pointer towards the hit (" << towards << " against " << away << ")";
        stage = 5;
        return false;
      }
      return true;
    });
    EXPECT_EQ(stage, 5);
  }
}

}  // namespace

namespace {

TEST(UiScreens, AWindowSizeLargerThanTheDisplayIsClampedToItsUsableArea) {
  WindowSessionOptions options = PlayerOptions(TempFolder("ui-clamp"));
  // Has to be larger than the virtual display in both directions, or nothing would need clamping.
  options.width = 4000;
  options.height = 3000;
  SDL_Rect usable{};
  int width = 0, height = 0, drawnWidth = 0, drawnHeight = 0;
  RunWithScreens(std::move(options), [&](WindowSession& s, UiFrontEnd&, long long f) {
    // Lets a few frames pass, so that the window has its final size and has been drawn at it
    // before anything is measured.
    if (f < 3) return true;
    SDL_GetDisplayUsableBounds(0, &usable);
    s.Window().WindowSize(width, height);
    const Picture p = ReadScreen(s);
    drawnWidth = p.width, drawnHeight = p.height;
    return false;
  });
  // Shows that the step got as far as measuring. Without it, a run that ended early would leave
  // zeros everywhere and satisfy all the comparisons below.
  ASSERT_GT(usable.w, 0);
  EXPECT_LE(width, usable.w);
  EXPECT_LE(height, usable.h);
  // The screens are laid out for the size the window has.
  EXPECT_EQ(drawnWidth, width);
  EXPECT_EQ(drawnHeight, height);
}

}  // namespace
