// The follow camera as a player sees it in the window: mouse motion and the gamepad's right
// stick pitch the view the way the settings say (a marker fixed in the street moves down the
// screen as the view tilts up, the other way with Invert Y), the player stays in sight beside
// the crosshair at every pitch and at a building's corner, and the maps' arrow points where the
// player faces, the minimap north up as the big map. Screenshots: build/dev/screens/camera_*.png.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/Gamepad.h"
#include "app/UiFrontEnd.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/render/ModelRenderer.h"
#include "platform/render/Render.h"
#include "platform/traffic/TrafficCameras.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiLayout.h"
#include "presentation/GameUI.h"
#include "runtime/render/SceneRenderer.h"
#include "tests/window/VirtualDisplay.h"
#include "tests/window/VirtualPad.h"
#include "tests/window/WindowHarness.h"

namespace {

constexpr int kCity = 1;

void MoveMouse(WindowSession& s, int xrel, int yrel) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(s.Window().Handle());
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  SDL_PushEvent(&e);
}

/// Mean row (from the bottom) of the pixels near a colour; -1 when there are none.
float RowOf(const Picture& p, Color c, int* count = nullptr) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.Near(x, y, c.r, c.g, c.b, 30)) sum += y, ++n;
  if (count) *count = n;
  return n ? static_cast<float>(sum / n) : -1.0f;
}

/// The middle of a rect, `half` pixels each way (where a map centred on the player draws its arrow).
Rect Middle(const Rect& r, float half) { return {r.x + r.width / 2 - half, r.y + r.height / 2 - half, 2 * half, 2 * half}; }

/// The player's arrow as drawn within a rect of the screen: where it points (unit vector, up
/// positive) and how many of its fill and dark edge pixels there are.
struct DrawnArrow {
  Vec2 points;
  int fill = 0, edge = 0;
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};
DrawnArrow ArrowIn(const Picture& p, const Rect& r, Color fill) {
  DrawnArrow a;
  const int x0 = static_cast<int>(r.x), y0 = static_cast<int>(r.y);
  for (int y = y0; y < y0 + static_cast<int>(r.height); ++y)
    for (int x = x0; x < x0 + static_cast<int>(r.width); ++x)
      if (p.Near(x, y, fill.r, fill.g, fill.b, 40)) {
        ++a.fill;
        a.minX = std::min(a.minX, x), a.maxX = std::max(a.maxX, x), a.minY = std::min(a.minY, y), a.maxY = std::max(a.maxY, y);
      }
  if (a.fill == 0) return a;
  // A chevron narrows to its tip and spreads to its two tail prongs: of the box's four edges,
  // the one whose outer fifth holds the narrowest run of fill is the one it points at.
  float narrowest = 1e9f;
  for (Vec2 u : {Vec2{0, 1}, Vec2{1, 0}, Vec2{0, -1}, Vec2{-1, 0}}) {
    const float lo = u.x != 0 ? a.minX : a.minY, hi = u.x != 0 ? a.maxX : a.maxY;
    const float edge = u.x + u.y > 0 ? hi - (hi - lo) * 0.2f : lo + (hi - lo) * 0.2f;
    float from = 1e9f, to = -1e9f;
    for (int y = a.minY; y <= a.maxY; ++y)
      for (int x = a.minX; x <= a.maxX; ++x) {
        const float along = u.x != 0 ? x : y, across = u.x != 0 ? y : x;
        if ((u.x + u.y > 0 ? along >= edge : along <= edge) && p.Near(x, y, fill.r, fill.g, fill.b, 40))
          from = std::min(from, across), to = std::max(to, across);
      }
    if (to >= from && to - from < narrowest) narrowest = to - from, a.points = u;
  }
  const int pad = 4;
  for (int y = std::max(0, a.minY - pad); y <= std::min(p.height - 1, a.maxY + pad); ++y)
    for (int x = std::max(0, a.minX - pad); x <= std::min(p.width - 1, a.maxX + pad); ++x)
      if (p.Near(x, y, 0.04f, 0.05f, 0.08f, 30)) ++a.edge;
  return a;
}

PlayerCamera& follow(Camera& cam) { return *cam.gameObject().GetComponent<PlayerCamera>(); }

/// A player's session from the menu into the city (graphics picked, the house ad closed); `inCity`
/// runs every frame from then on with the frames since, until it returns false.
int PlayIntoTheCity(const std::string& dataDir, const std::function<bool(WindowSession&, UiFrontEnd&, int)>& inCity) {
  VirtualDisplay& display = VirtualDisplay::Shared();
  if (display.Name().empty()) {
    ADD_FAILURE() << "no virtual display: " << display.Error();
    return -1;
  }
  WindowSessionOptions o = TestWindowOptions(dataDir);
  o.autopilot = false;
  WindowSession session(std::move(o));
  UiFrontEnd screens(session, kUiFont);
  long long frame = 0, played = -1, city = -1;
  session.SetFrameProbe([&](WindowSession& s) {
    ++frame;
    World& w = s.GetWorld();
    if (frame > 3000) {
      ADD_FAILURE() << "never got into the city";
      return false;
    }
    if (w.ActiveSceneIndex() != kCity) {
      if (frame == 5) ClickAt(s, "Canvas/Graphics Selection/HighGraphics");
      if (played < 0 && Shown(w, "Canvas/Main Menu/Play") && frame > 10) {
        ClickAt(s, "Canvas/Main Menu/Play");
        played = frame;
      }
      return true;
    }
    if (Shown(w, "HouseInterstitial")) {
      if (Shown(w, "HouseInterstitial/Close") && frame % 10 == 0) ClickAt(s, "HouseInterstitial/Close");
      return true;
    }
    // The first visit opens on the swing bubbles' introduction, seen from its own camera.
    const Camera* main = Camera::Main();
    if (!main || !main->gameObject().GetComponent<PlayerCamera>() || Shown(w, "HUD/BubbleTutorial")) {
      city = -1;
      return true;
    }
    if (city < 0) city = frame;
    return inCity(s, screens, static_cast<int>(frame - city));
  });
  return session.Run();
}

TEST(PlayCameraWindow, TheMouseAndTheRightStickPitchTheViewAsTheSettingsSay) {
  struct Case {
    const char* what;
    bool invertY;
    float mouseSensitivity, stickSensitivity;
    int direction;  // the marker's way on the screen as the mouse or the stick goes up: -1 down, +1 up
  };
  const Case cases[] = {{"plain", false, 1, 0.5f, -1}, {"inverted, the mouse quicker, the stick quicker still", true, 2, 1.5f, +1}};
  // Each case looks up with the mouse, then with the right stick of a pad plugged in meanwhile.
  enum Device { Mouse, Stick };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = c.invertY ? "inverted" : "plain";
    const std::string dir = TempFolder("camera-pitch-" + tag);
    std::ofstream(std::filesystem::path(dir) / "settings.json")
        << "{\"invertY\": " << (c.invertY ? "true" : "false") << ", \"mouseSensitivity\": " << c.mouseSensitivity
        << ", \"stickSensitivity\": " << c.stickSensitivity << "}\n";
    const Color magenta{1, 0, 1, 1};
    VirtualPad pad;
    int device = Mouse;
    float restRow = -1, restPitch = 0;
    int moved = -1, looked = 0;
    GameObject* marker = nullptr;
    const int status = PlayIntoTheCity(dir, [&](WindowSession& s, UiFrontEnd& ui, int f) {
      World& w = s.GetWorld();
      PlayerCharacter* pc = PlayerCharacter::Instance();
      Camera* cam = Camera::Main();
      if (f == 1) {
        EXPECT_TRUE(pad.Plug()) << SDL_GetError();
      }
      if (f < 30 || !pc || !cam) return f < 600;
      const std::string shot = tag + (device == Mouse ? "_mouse" : "_stick");
      if (moved < 0) {
        EXPECT_TRUE(ui.MouseLook()) << "the mouse does not turn the camera on foot";
        EXPECT_TRUE(ui.Pad().Connected()) << "the pad plugged in was not taken up";
        // Capturing the mouse on the way into the city warps the cursor; that is no look.
        if (device == Mouse) {
          EXPECT_NEAR(pc->aimPitch, -3.5f, 0.01f) << "the camera turned before the mouse moved";
        }
        pc->aimPitch = -3.5f;
        follow(*cam).Snap();
        // A marker on the centre ray, 10 m out: at the middle row of the screen.
        const Ray ray = cam->ViewportPointToRay({0.5f, 0.5f, 0});
        if (!marker) {
          marker = w.CreateObject("PitchMarker");
          auto* r = marker->AddComponent<MeshRenderer>();
          r->shape = MeshShape::Sphere;
          r->size = Vec3::One() * 0.8f;
          r->SetMaterial(AddFlatMaterial(w, "test_pitch_marker", magenta));
        }
        marker->transform().SetPosition(ray.origin + ray.direction.Normalized() * 10.0f);
        restPitch = pc->aimPitch;
        moved = f;
        return true;
      }
      if (f == moved + 3) {
        const Picture p = ReadScreen(s);
        SaveScreenshot(p, "camera_pitch_rest_" + shot);
        restRow = RowOf(p, magenta);
        EXPECT_NEAR(restRow, p.height / 2.0f, p.height * 0.05f) << "the marker is not at the middle row";
      }
      // The mouse goes up 40 pixels over four frames, or the stick is pushed all the way up
      // (away from the player) for four frames.
      if (device == Mouse && f > moved + 3 && f <= moved + 7) MoveMouse(s, 0, -10);
      if (device == Stick && f == moved + 3) pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, -1);
      if (device == Stick && f == moved + 7) pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
      if (f == moved + 12) {
        const Picture p = ReadScreen(s);
        SaveScreenshot(p, "camera_pitch_up_" + shot);
        const float row = RowOf(p, magenta);
        EXPECT_GE(row, 0) << shot << ": the marker left the screen";
        EXPECT_GT((row - restRow) * static_cast<float>(c.direction), p.height * 0.08f)
            << shot << ": the marker moved from row " << restRow << " to " << row;
        // Pointer units: the mouse's pixels, or the stick's rate over four frames of game time.
        const float units = device == Mouse ? 40 * c.mouseSensitivity
                                            : 4 * Gamepad::kTurnRate * c.stickSensitivity * (1.0f / 30.0f);
        const float expected = units * 0.1f * pc->turnRate * (c.invertY ? -1.0f : 1.0f);
        EXPECT_NEAR(pc->aimPitch - restPitch, expected, 0.1f) << shot;
        ++looked;
        if (device == Stick) return false;
        device = Stick, moved = -1;
      }
      return true;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(looked, 2) << "the view was not pitched by both";
  }
}

TEST(PlayCameraWindow, ThePlayerStaysInSightBesideTheCrosshairAtEveryPitchAndAtABuildingsCorner) {
  const Color green{0, 1, 0, 1};
  struct Shot {
    const char* name;
    float pitch;
    bool corner;
    float east = 0, north = 0, yaw = 0;  // from the building's south-east corner
  };
  const Shot shots[] = {{"down", -45, false},
                        {"rest", -3.5f, false},
                        {"up", 30, false},
                        // Just past the corner, looking away from it diagonally.
                        {"corner", -3.5f, true, 0.8f, -0.8f, 135},
                        // Touching the south face, walking to the corner, then just past it with
                        // the shoulder over it.
                        {"corner_touching", -3.5f, true, -0.5f, -0.31f, 90},
                        {"corner_shoulder", 30, true, 0.31f, -0.35f, 180}};
  size_t next = 0;
  int placedAt = -1;
  Vec3 start;
  const int status = PlayIntoTheCity(TempFolder("camera-sight"), [&](WindowSession& s, UiFrontEnd&, int f) {
    World& w = s.GetWorld();
    PlayerCharacter* pc = PlayerCharacter::Instance();
    if (f < 30 || !pc) return f < 600;
    if (placedAt < 0 && next == 0) {
      // The player's clothes in one flat colour, to be told from the street.
      auto* clothes = static_cast<Material*>(w.FindAsset(Material::AssetKind, "player_body"));
      EXPECT_NE(clothes, nullptr);
      if (!clothes) return false;
      clothes->color = green;
      clothes->emission = 1;
      // The figure resolves its slots' colours once: paint all of it in that material.
      std::vector<ModelRenderer*> figure;
      pc->gameObject().GetComponentsInChildren(figure);
      EXPECT_FALSE(figure.empty());
      for (ModelRenderer* m : figure) m->materialOverride = clothes;
      start = pc->GetPosition();
    }
    if (placedAt < 0) {
      const Shot& shot = shots[next];
      Vec3 at = start;
      float yaw = 0;
      if (shot.corner) {
        // The nearest big building: just past its corner, looking away from it diagonally.
        std::vector<BoxCollider*> boxes;
        w.FindAll(boxes);
        BoxCollider* best = nullptr;
        for (BoxCollider* b : boxes)
          if (b->gameObject().name.starts_with("Building_") && b->size.x > 12 && b->size.z > 12 && b->size.y > 8 &&
              (!best || Vec3::Distance(b->transform().GetPosition(), start) < Vec3::Distance(best->transform().GetPosition(), start)))
            best = b;
        EXPECT_NE(best, nullptr);
        if (!best) return false;
        const Vec3 c = best->transform().TransformPoint(best->center);
        at = {c.x + best->size.x / 2 + shot.east, 0, c.z - best->size.z / 2 + shot.north};
        yaw = shot.yaw;
      }
      pc->transform().SetPositionAndRotation(at, Quat::Euler(0, yaw, 0));
      if (Rigidbody* rb = pc->Body()) rb->SetVelocity(Vec3::Zero());
      pc->aimPitch = shot.pitch;
      placedAt = f;
      return true;
    }
    // At a corner the camera may change shoulders, which it does gently: let it settle.
    if (f < placedAt + (shots[next].corner ? 45 : 8)) return true;
    const Picture p = ReadScreen(s);
    SaveScreenshot(p, std::string("camera_sight_") + shots[next].name);
    int seen = 0;
    RowOf(p, green, &seen);
    EXPECT_GT(seen, p.width * p.height / 400) << shots[next].name << ": the player is out of sight";
    // The crosshair's pixel and its neighbours show what lies beyond, not the player.
    for (int dx : {-6, 0, 6})
      for (int dy : {-6, 0, 6})
        EXPECT_FALSE(p.Near(p.width / 2 + dx, p.height / 2 + dy, 0, 1, 0, 30)) << shots[next].name << ": the player covers the crosshair";
    placedAt = -1;
    return ++next < std::size(shots);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(next, std::size(shots));
}

}  // namespace

namespace {

TEST(PlayCameraWindow, TheMapsArrowPointsWhereThePlayerFacesOnTheTurningMinimapAndTheBigMap) {
  // Headings a quarter turn apart, each seen on the minimap and then on the big map. The
  // minimap turns with the view (what lies ahead of the camera is up); the big map keeps its
  // way up and its arrow turns with the player.
  const float yaws[] = {180, 270, 0, 90};
  struct Seen {
    Vec2 mini, big;
    float cameraYaw = 0;
  };
  std::vector<Seen> seen;
  Rect miniRect;
  int placedAt = -1, stage = 0;
  const int settle = 4 * kMapTextureEveryFrames;
  const int status = PlayIntoTheCity(TempFolder("camera-map-arrow"), [&](WindowSession& s, UiFrontEnd&, int f) {
    World& w = s.GetWorld();
    PlayerCharacter* pc = PlayerCharacter::Instance();
    std::vector<GameUI*> uis;
    w.FindAll(uis);
    auto* arrow = static_cast<Material*>(w.FindAsset(Material::AssetKind, "marker_player"));
    if (f < 30 || !pc || uis.empty() || !arrow) return f < 600;
    GameUI& ui = *uis.front();
    const size_t heading = seen.size() - (stage == 1 ? 1 : 0);
    if (placedAt < 0) {
      pc->transform().SetRotation(Quat::Euler(0, yaws[heading], 0));
      if (Rigidbody* rb = pc->Body()) rb->SetVelocity(Vec3::Zero());
      placedAt = f;
      return true;
    }
    if (f < placedAt + settle) return true;
    int ww = 0, wh = 0;
    s.Window().WindowSize(ww, wh);
    const Vec2 size{static_cast<float>(ww), static_cast<float>(wh)};
    const std::string name = "camera_map_arrow_" + std::to_string(static_cast<int>(yaws[heading]));
    if (stage == 0) {
      const Picture p = ReadScreen(s);
      SaveScreenshot(p, name + "_mini");
      miniRect = UiLayout::Resolve(*ByPath(w, "HUD/MiniMapPanel"), size);
      const DrawnArrow a = ArrowIn(p, Middle(miniRect, 40), arrow->color);
      EXPECT_GT(a.fill, 80) << name << ": the arrow on the minimap is too small to read";
      EXPECT_GT(a.edge, a.fill / 3) << name << ": the arrow on the minimap has no dark edge";
      seen.push_back({a.points, {}, ui.camera->GetEulerAngles().y});
      ui.ShowBigMap(true);
      stage = 1;
      placedAt = f;
      return true;
    }
    const Picture p = ReadScreen(s);
    SaveScreenshot(p, name + "_big");
    // Opening, the big map centres on the player.
    const DrawnArrow a = ArrowIn(p, Middle(UiLayout::Resolve(*ByPath(w, "HUD/BigMapPanel"), size), 80), arrow->color);
    EXPECT_GT(a.fill, 80) << name << ": no arrow on the big map";
    seen.back().big = a.points;
    ui.ShowBigMap(false);
    stage = 0;
    placedAt = -1;
    return seen.size() < std::size(yaws);
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(seen.size(), std::size(yaws));
  auto angle = [](Vec2 v) { return std::atan2(v.y, v.x) * Mathf::Rad2Deg; };
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("heading " + std::to_string(yaws[i]));
    // Clockwise from up on the minimap: the player's heading less the view's.
    EXPECT_NEAR(Mathf::WrapAngle(90 - angle(seen[i].mini) - (yaws[i] - seen[i].cameraYaw)), 0, 20.0f)
        << "the minimap's arrow does not point where the player faces as the view sees it";
    // Yaw grows turning right: seen from above, the big map's arrow turns clockwise by as much.
    if (i > 0) {
      EXPECT_NEAR(Mathf::WrapAngle(angle(seen[i - 1].big) - angle(seen[i].big)), Mathf::WrapAngle(yaws[i] - yaws[i - 1]), 20.0f)
          << "the big map's arrow did not turn with the player";
    }
  }
}

}  // namespace
